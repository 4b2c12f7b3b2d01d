#include "data/ItemMatcher.h"

#include <algorithm>
#include <bit>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The texts are short and many, so a generic substring search spends most of its
// time setting itself up for each of them, and the first letter of a Russian word
// is too common to skip ahead by. Instead the first two letters are looked for
// eight positions at a time, and only where both fit is the rest compared.
bool containsWord(QStringView hay, QStringView word)
{
    const qsizetype n = word.size();
    if (n == 0)
        return true;
    const char16_t *h = hay.utf16();
    const char16_t *w = word.utf16();
    const qsizetype last = hay.size() - n; // the last position a match can start at
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(short(w[0]));
    if (n == 1) {
        for (; i + 7 <= last; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, first)) != 0)
                return true;
        }
    } else {
        // h[i + 8] is read: i + 7 <= last leaves n - 1 >= 1 characters after it.
        const __m128i second = _mm_set1_epi16(short(w[1]));
        for (; i + 7 <= last; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + 1));
            unsigned mask =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, second))));
            while (mask != 0) {
                const int bit = std::countr_zero(mask);
                if (std::char_traits<char16_t>::compare(h + i + bit / 2 + 2, w + 2, size_t(n - 2)) == 0)
                    return true;
                mask &= ~(3u << bit);
            }
        }
    }
#endif
    if (n == 1) {
        for (; i <= last; ++i) {
            if (h[i] == w[0])
                return true;
        }
        return false;
    }
    for (; i <= last; ++i) {
        if (h[i] == w[0] && h[i + 1] == w[1] &&
            std::char_traits<char16_t>::compare(h + i + 2, w + 2, size_t(n - 2)) == 0)
            return true;
    }
    return false;
}

// Folded text only: а-я, a-z and 0-5 have a bit each, other characters none.
inline quint64 letterBit(char16_t c)
{
    if (c >= 0x430 && c <= 0x44F)
        return quint64(1) << (c - 0x430);
    if (c >= u'a' && c <= u'z')
        return quint64(1) << (32 + (c - u'a'));
    if (c >= u'0' && c <= u'5')
        return quint64(1) << (58 + (c - u'0'));
    return 0;
}

// The query is cut into words at the same characters as the indexed texts.
bool isWordBreak(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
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

    qsizetype at = 0;
    while (at < trimmed.size()) {
        while (at < trimmed.size() && isWordBreak(trimmed[at].unicode()))
            ++at;
        qsizetype end = at;
        while (end < trimmed.size() && !isWordBreak(trimmed[end].unicode()))
            ++end;
        qsizetype b = at;
        qsizetype e = end;
        while (b < e && !isWordChar(trimmed[b]))
            ++b;
        while (e > b && !isWordChar(trimmed[e - 1]))
            --e;
        if (b < e)
            m_words.append(fold(trimmed.sliced(b, e - b)));
        at = end;
    }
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

ItemMatcher ItemMatcher::remainder(const ItemMatcher &wider) const
{
    // An ID match need not hold the wider query's words: every word is checked.
    if (wider.m_id >= 0 || m_id >= 0)
        return *this;
    ItemMatcher rest;
    for (const QString &w : m_words) {
        const bool implied = std::any_of(wider.m_words.cbegin(), wider.m_words.cend(),
                                         [&w](const QString &theirs) { return theirs.contains(w); });
        if (!implied)
            rest.m_words.append(w);
    }
    return rest;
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

void ItemSearchIndex::clear()
{
    m_words.clear();
    m_numberOf.clear();
    m_itemWords.clear();
    m_itemStart.assign(1, 0);
    m_letters.clear();
    m_ids.clear();
}

void ItemSearchIndex::append(QStringView foldedText, qint64 id)
{
    const size_t first = m_itemWords.size();
    if (m_numberOf.empty())
        m_numberOf.reserve(4096);
    quint64 letters = 0;
    const char16_t *p = foldedText.utf16();
    const char16_t *end = p + foldedText.size();
    while (p != end) {
        while (p != end && isWordBreak(*p))
            ++p;
        const char16_t *word = p;
        while (p != end && !isWordBreak(*p)) {
            letters |= letterBit(*p);
            ++p;
        }
        if (word == p)
            break;
        const std::u16string_view key(word, size_t(p - word));
        auto it = m_numberOf.find(key);
        if (it == m_numberOf.end()) {
            m_words.push_back(QString(reinterpret_cast<const QChar *>(word), qsizetype(key.size())));
            const QString &kept = m_words.back();
            it = m_numberOf
                     .emplace(std::u16string_view(reinterpret_cast<const char16_t *>(kept.utf16()), key.size()),
                              quint32(m_words.size() - 1))
                     .first;
        }
        // A word repeated in one item is kept once.
        const quint32 n = it->second;
        if (std::find(m_itemWords.begin() + qsizetype(first), m_itemWords.end(), n) == m_itemWords.end())
            m_itemWords.push_back(n);
    }
    m_itemStart.push_back(quint32(m_itemWords.size()));
    m_letters.push_back(letters);
    m_ids.push_back(id);
}

ItemSearchIndex::Lookup ItemSearchIndex::lookup(const ItemMatcher &matcher) const
{
    Lookup l;
    l.m_index = this;
    l.m_id = matcher.m_id;
    if (matcher.m_words.isEmpty()) {
        // Nothing to look for: every item, or an ID alone.
        l.m_none = matcher.m_id >= 0;
        return l;
    }
    for (const QString &w : matcher.m_words) {
        if (w.size() == 1 && letterBit(w[0].unicode()) != 0) {
            l.m_letters |= letterBit(w[0].unicode());
            continue;
        }
        std::vector<quint64> found((m_words.size() + 63) / 64, 0);
        bool any = false;
        for (size_t i = 0; i < m_words.size(); ++i) {
            if (m_words[i].size() >= w.size() && containsWord(m_words[i], w)) {
                found[i >> 6] |= quint64(1) << (i & 63);
                any = true;
            }
        }
        if (!any) {
            l.m_none = true;
            l.m_found.clear();
            return l;
        }
        l.m_found.push_back(std::move(found));
    }
    return l;
}
