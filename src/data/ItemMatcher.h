#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

    // The pairs of neighbouring characters a folded text holds, hashed into 256 bits:
    // an item that lacks a pair of some word cannot match, which rules out most
    // items without reading their texts.
    struct Pairs
    {
        quint64 bits[4] = {0, 0, 0, 0};
        // One bit per Russian and Latin letter and most digits the text holds: a
        // word of one such letter (the first keystroke, over almost every item) is
        // decided by this alone.
        quint64 letters = 0;
    };
    static Pairs pairsOf(QStringView foldedText);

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
    bool matchesText(QStringView foldedText, const Pairs &pairs, qint64 itemId) const;
    bool matches(qint64 itemId, QStringView name, QStringView description, QStringView units) const;
    // True when every item this query matches is also matched by `wider`, so a
    // search can look only among the items `wider` found.
    bool narrows(const ItemMatcher &wider) const;
    // The parts of `text` that any word of the query covers, in order, overlaps merged.
    QList<Range> ranges(QStringView text) const;

private:
    QStringList m_words;
    qint64 m_id = -1;
    Pairs m_pairs; // of all words
    bool m_lettersDecide = false; // every word is one letter that has its own bit
};
