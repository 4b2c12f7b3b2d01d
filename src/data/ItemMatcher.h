#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>
#include <unordered_map>
#include <vector>

// The rule that decides whether a price item matches what the user typed in the
// search field. Every word of the query has to occur somewhere in the item's texts
// (name, description, units), in any order, at the start of a word or inside it,
// without regard to case and with "ё" read as "е". A query that is a whole number
// also finds the item with that ID.
class ItemMatcher
{
public:
    struct Range
    {
        int start;
        int length;
        friend bool operator==(const Range &, const Range &) = default;
    };

    ItemMatcher() = default;
    explicit ItemMatcher(QStringView query);

    // True when the query has nothing to look for (empty, spaces, punctuation alone):
    // every item is shown.
    bool isEmpty() const { return m_words.isEmpty() && m_id < 0; }
    // The query's words as they are compared (folded, edge punctuation cut off).
    const QStringList &words() const { return m_words; }
    // The ID a whole-number query names; -1 otherwise.
    qint64 id() const { return m_id; }

    // Lower case with "ё" as "е", one character for one, so positions in the folded
    // text are positions in the original.
    static QString fold(QStringView text);
    static void foldInto(QStringView text, QString &out);
    // The folded texts of an item, joined so that no word spans two of them.
    static QString itemText(QStringView name, QStringView description, QStringView units);

    // Whether an item with this ID and these folded texts (see itemText) matches.
    bool matchesText(QStringView foldedText, qint64 itemId) const;
    bool matches(qint64 itemId, QStringView name, QStringView description, QStringView units) const;
    // True when every item this query matches is also matched by `wider`, so a
    // search can look only among the items `wider` found.
    bool narrows(const ItemMatcher &wider) const;
    // For a query that narrows `wider`: the words an item `wider` found still has to
    // be checked for. A word inside one of `wider`'s words is there already, so
    // typing on at the end of a query checks only the word being typed.
    ItemMatcher remainder(const ItemMatcher &wider) const;
    // The parts of `text` that any word of the query covers, in order, overlaps merged.
    QList<Range> ranges(QStringView text) const;

private:
    friend class ItemSearchIndex;

    QStringList m_words;
    qint64 m_id = -1;
};

// The folded texts of many items (ItemMatcher::itemText), cut at white space into
// words, each distinct word kept once. A query word can only occur inside one word
// of a text (it holds no space), so it is looked for once per distinct word instead
// of once per item; deciding an item then reads a few word numbers. The result is
// the same as ItemMatcher::matchesText on each item's text.
class ItemSearchIndex
{
public:
    void clear();
    // Adds the next item (numbered from 0 in the order added) with its ID (-1: none).
    void append(QStringView foldedText, qint64 id);
    int size() const { return int(m_letters.size()); }
    int distinctWords() const { return int(m_words.size()); }

    // A query looked up in the distinct words once; then asked item by item.
    class Lookup
    {
    public:
        bool matches(int item) const
        {
            if (m_id >= 0 && m_index->m_ids[size_t(item)] == m_id)
                return true;
            if (m_none)
                return false;
            if ((m_index->m_letters[size_t(item)] & m_letters) != m_letters)
                return false;
            const quint32 *b = m_index->m_itemWords.data() + m_index->m_itemStart[size_t(item)];
            const quint32 *e = m_index->m_itemWords.data() + m_index->m_itemStart[size_t(item) + 1];
            for (const std::vector<quint64> &found : m_found) {
                const quint32 *w = b;
                while (w != e && !(found[*w >> 6] >> (*w & 63) & 1))
                    ++w;
                if (w == e)
                    return false;
            }
            return true;
        }

    private:
        friend class ItemSearchIndex;
        const ItemSearchIndex *m_index = nullptr;
        qint64 m_id = -1;
        bool m_none = false; // a word no item has: only the ID can match
        quint64 m_letters = 0; // one-letter words
        std::vector<std::vector<quint64>> m_found; // per longer word: a bit per distinct word holding it
    };
    Lookup lookup(const ItemMatcher &matcher) const;

private:
    struct WordHash
    {
        size_t operator()(std::u16string_view w) const noexcept
        {
            quint64 h = 14695981039346656037ull;
            for (char16_t c : w)
                h = (h ^ c) * 1099511628211ull;
            return size_t(h ^ (h >> 29));
        }
    };
    std::vector<QString> m_words; // distinct, in the order first seen
    std::unordered_map<std::u16string_view, quint32, WordHash> m_numberOf; // views into m_words
    std::vector<quint32> m_itemWords; // per item its distinct words' numbers, one item after another
    std::vector<quint32> m_itemStart{0}; // per item, and the end
    std::vector<quint64> m_letters; // per item: a bit per Russian and Latin letter and digit 0-5 it holds
    std::vector<qint64> m_ids; // per item
};
