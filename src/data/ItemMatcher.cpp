#include "data/ItemMatcher.h"

#include <algorithm>
#include <string>

namespace {

// Letters and digits make a word; what stands around them (quotes, commas, a
// closing bracket typed by habit) should not stop a match.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

char16_t foldChar(char16_t u)
{
    // Latin and Cyrillic capitals without a table lookup: typing must stay instant
    // over a hundred thousand items.
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? char16_t(u + 0x20) : u;
    if (u >= 0x410 && u <= 0x42F)
        return char16_t(u + 0x20);
    if (u == 0x401 || u == 0x451) // Ё ё
        return 0x435;
    if (QChar::isSurrogate(u))
        return u;
    const char32_t lower = QChar::toLower(char32_t(u));
    return lower <= 0xFFFF ? char16_t(lower) : u;
}

// A plain loop over the text: the texts are short and many, so a generic
// substring search spends most of its time setting itself up for each of them,
// and the first letter of a Russian word is too common to skip ahead by.
bool containsWord(QStringView hay, QStringView word)
{
    const qsizetype n = word.size();
    if (n == 0)
        return true;
    const char16_t *h = hay.utf16();
    const char16_t *w = word.utf16();
    const qsizetype last = hay.size() - n; // the last position a match can start at
    if (n == 1) {
        for (qsizetype i = 0; i <= last; ++i) {
            if (h[i] == w[0])
                return true;
        }
        return false;
    }
    for (qsizetype i = 0; i <= last; ++i) {
        if (h[i] == w[0] && h[i + 1] == w[1] &&
            std::char_traits<char16_t>::compare(h + i + 2, w + 2, size_t(n - 2)) == 0)
            return true;
    }
    return false;
}

inline unsigned pairHash(char16_t a, char16_t b)
{
    return ((unsigned(a) * 0x9E3779B1u) ^ (unsigned(b) * 0x85EBCA77u)) >> 24;
}

void addPairs(QStringView text, ItemMatcher::Pairs &p)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const unsigned h = pairHash(text[i].unicode(), text[i + 1].unicode());
        p.bits[h >> 6] |= quint64(1) << (h & 63);
    }
}

} // namespace

ItemMatcher::ItemMatcher(QStringView query)
{
    const QStringView trimmed = query.trimmed();
    bool allDigits = !trimmed.isEmpty() && trimmed.size() <= 18;
    for (QChar c : trimmed)
        allDigits = allDigits && c >= u'0' && c <= u'9';
    if (allDigits)
        m_id = trimmed.toLongLong();

    for (QStringView word : trimmed.split(u' ', Qt::SkipEmptyParts)) {
        for (QStringView part : word.split(u'\t', Qt::SkipEmptyParts)) {
            qsizetype b = 0;
            qsizetype e = part.size();
            while (b < e && !isWordChar(part[b]))
                ++b;
            while (e > b && !isWordChar(part[e - 1]))
                --e;
            if (b < e)
                m_words.append(fold(part.sliced(b, e - b)));
        }
    }
    for (const QString &w : m_words)
        addPairs(w, m_pairs);
}

ItemMatcher::Pairs ItemMatcher::pairsOf(QStringView foldedText)
{
    Pairs p;
    addPairs(foldedText, p);
    return p;
}

bool ItemMatcher::matchesText(QStringView foldedText, const Pairs &pairs, qint64 itemId) const
{
    if (m_id >= 0 && itemId == m_id)
        return true;
    for (int i = 0; i < 4; ++i) {
        if ((pairs.bits[i] & m_pairs.bits[i]) != m_pairs.bits[i])
            return false;
    }
    return matchesText(foldedText, -1);
}

void ItemMatcher::foldInto(QStringView text, QString &out)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data()) + at;
    for (QChar c : text)
        *dst++ = foldChar(c.unicode());
}

QString ItemMatcher::fold(QStringView text)
{
    QString out;
    foldInto(text, out);
    return out;
}

QString ItemMatcher::itemText(QStringView name, QStringView description, QStringView units)
{
    QString out;
    out.reserve(name.size() + description.size() + units.size() + 2);
    foldInto(name, out);
    out.append(u'\n');
    foldInto(description, out);
    out.append(u'\n');
    foldInto(units, out);
    return out;
}

bool ItemMatcher::matchesText(QStringView foldedText, qint64 itemId) const
{
    if (m_id >= 0 && itemId == m_id)
        return true;
    if (m_words.isEmpty())
        return m_id < 0;
    for (const QString &w : m_words) {
        if (!containsWord(foldedText, w))
            return false;
    }
    return true;
}

bool ItemMatcher::matches(qint64 itemId, QStringView name, QStringView description, QStringView units) const
{
    return matchesText(itemText(name, description, units), itemId);
}

bool ItemMatcher::narrows(const ItemMatcher &wider) const
{
    // An ID finds an item whatever its texts, which the wider query may not contain.
    if (m_id >= 0 && m_id != wider.m_id)
        return false;
    if (wider.isEmpty())
        return true;
    // Each word of the wider query lies inside some word of this one.
    for (const QString &w : wider.m_words) {
        const bool covered =
            std::any_of(m_words.cbegin(), m_words.cend(), [&w](const QString &mine) { return mine.contains(w); });
        if (!covered)
            return false;
    }
    return !m_words.isEmpty() || m_id == wider.m_id;
}

QList<ItemMatcher::Range> ItemMatcher::ranges(QStringView text) const
{
    QList<Range> found;
    if (m_words.isEmpty() || text.isEmpty())
        return found;
    const QString folded = fold(text);
    for (const QString &w : m_words) {
        for (qsizetype at = folded.indexOf(w); at >= 0; at = folded.indexOf(w, at + 1))
            found.append({int(at), int(w.size())});
    }
    std::sort(found.begin(), found.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    QList<Range> merged;
    for (const Range &r : found) {
        if (!merged.isEmpty() && r.start <= merged.last().start + merged.last().length) {
            Range &last = merged.last();
            last.length = std::max(last.start + last.length, r.start + r.length) - last.start;
        } else {
            merged.append(r);
        }
    }
    return merged;
}
