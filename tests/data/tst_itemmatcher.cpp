/*
 * Tests ItemMatcher, which takes a typed query and decides whether an item's ID and three text
 * fields answer it, and ItemSearchIndex, which holds prepared item texts with their IDs and
 * answers a matcher for every item at once. Most match cases are run three ways: on the raw
 * fields, on the text itemText prepares, and through an index lookup, and all three must agree.
 * Other slots cover empty queries, the highlight ranges, whether a longer query narrows a shorter
 * one, the remainder query that carries on from the shorter one's result, and fold keeping one
 * character per character.
 */
#include "data/ItemMatcher.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Ranges = QList<ItemMatcher::Range>;
// Registers the list of ranges with the meta-type system so ranges_data can use it as a column
// type and QFETCH can read it back.
Q_DECLARE_METATYPE(Ranges)

class TestItemMatcher : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void emptyQueries_data();
    void emptyQueries();
    void ranges_data();
    void ranges();
    void narrows_data();
    void narrows();
    void remainder_data();
    void remainder();
    void indexOverManyItems();
    void foldKeepsPositions();
    void wordAtEveryPosition_data();
    void wordAtEveryPosition();
};

// One item: ID 4217, "Ёршик-щётка ДЛЯ собак", description "Против блох, клещей (5 мл)", units "шт.".
void TestItemMatcher::matches_data()
{
    // Each row is a query against the single item described above and whether that item must
    // match.
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("expected");

    QTest::newRow("a word's start") << u"щет"_s << true;
    QTest::newRow("inside a word") << u"лещ"_s << true;
    QTest::newRow("Cyrillic upper case in the query") << u"СОБАК"_s << true;
    QTest::newRow("upper case in the text") << u"для"_s << true;
    // These rows show ё and е treated as the same letter in both directions and in upper case.
    QTest::newRow("ё in the text, е typed") << u"ершик"_s << true;
    QTest::newRow("ё typed, е in the text") << u"клёщей"_s << true;
    QTest::newRow("Ё typed") << u"ЁРШ"_s << true;
    QTest::newRow("several words, any order") << u"блох собак"_s << true;
    QTest::newRow("words in different fields") << u"щётка шт"_s << true;
    QTest::newRow("one word missing") << u"собак кошек"_s << false;
    QTest::newRow("extra spaces and a tab") << u"  собак \t блох  "_s << true;
    // Guillemets and a trailing comma are stripped from the query word, but a hyphen inside a word
    // stays part of it, so the next row fails where the text has no dot.
    QTest::newRow("punctuation around a word") << u"«блох,»"_s << true;
    QTest::newRow("punctuation inside a word stays") << u"ершик-щетка"_s << true;
    QTest::newRow("punctuation inside that the text lacks") << u"ершик.щетка"_s << false;
    // A lone number matches the ID exactly, so 4218 and 421 fail, or is searched in the texts, as
    // 5 is. Once it stands among words it is searched as text only, and the texts hold no 4217.
    QTest::newRow("the ID") << u"4217"_s << true;
    QTest::newRow("the ID with spaces") << u" 4217 "_s << true;
    QTest::newRow("another ID") << u"4218"_s << false;
    QTest::newRow("a number found in the texts") << u"5"_s << true;
    QTest::newRow("an ID part is no ID") << u"421"_s << false;
    QTest::newRow("a number among words is text") << u"4217 собак"_s << false;
    // The fields are not run together: the end of the name and the start of the description do not
    // form one word.
    QTest::newRow("no word spans two fields") << u"собакпротив"_s << false;
    QTest::newRow("Latin letters are not Cyrillic") << u"shetka"_s << false;
    // One-letter words, as the first keystroke gives them.
    QTest::newRow("one letter present") << u"х"_s << true;
    // With one-letter queries the result depends on the letter alone, including an ID digit that
    // is not the whole ID and a Latin letter that never matches Cyrillic.
    QTest::newRow("one upper-case letter present") << u"Щ"_s << true;
    QTest::newRow("one letter absent") << u"ф"_s << false;
    QTest::newRow("ё alone finds е") << u"ё"_s << true;
    QTest::newRow("one Latin letter absent") << u"s"_s << false;
    QTest::newRow("a digit of the ID only") << u"7"_s << false;
    QTest::newRow("one letter of several absent") << u"с ъ"_s << false;
    QTest::newRow("several letters present") << u"ш б м"_s << true;
    QTest::newRow("a letter and a word") << u"я блох"_s << true;
}

void TestItemMatcher::matches()
{
    QFETCH(QString, query);
    QFETCH(bool, expected);
    const ItemMatcher m(query);
    // None of these queries reduces to nothing; emptyQueries covers those.
    QVERIFY(!m.isEmpty());
    QCOMPARE(m.matches(4217, u"Ёршик-щётка ДЛЯ собак", u"Против блох, клещей (5 мл)", u"шт."), expected);
    // The same through the prepared text the grid keeps per item.
    const QString text = ItemMatcher::itemText(u"Ёршик-щётка ДЛЯ собак", u"Против блох, клещей (5 мл)", u"шт.");
    QCOMPARE(m.matchesText(text, 4217), expected);
    // And through the index the grid searches with, the item among others.
    ItemSearchIndex index;
    index.append(ItemMatcher::itemText(u"Шампунь", u"Для кошек", u"фл."), 1);
    index.append(text, 4217);
    index.append(QString(), -1);
    QCOMPARE(index.lookup(m).matches(1), expected);
}

void TestItemMatcher::emptyQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << u"   "_s;
    QTest::newRow("tabs and spaces") << u" \t "_s;
    QTest::newRow("punctuation alone") << u" , - «» "_s;
}

void TestItemMatcher::emptyQueries()
{
    // Nothing to look for: every item is shown, also one without any text.
    QFETCH(QString, query);
    // Blank space, tabs and lone punctuation all leave no words, so the matcher counts as empty.
    const ItemMatcher m(query);
    QVERIFY(m.isEmpty());
    QVERIFY(m.words().isEmpty());
    QVERIFY(m.matches(1, u"Шампунь", QString(), QString()));
    QVERIFY(m.matches(2, QString(), QString(), QString()));
}

void TestItemMatcher::ranges_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ranges>("expected");

    // Ranges are start and length in the text. ЩЕТ sits in Ёршик-щётка from position 6 (щ) for 3
    // characters, found through case and ё folding.
    QTest::newRow("one word, case and ё") << u"ЩЕТ"_s << u"Ёршик-щётка"_s << Ranges{{6, 3}};
    QTest::newRow("every occurrence") << u"ка"_s << u"Капли, капсулы"_s << Ranges{{0, 2}, {7, 2}};
    // Ranges come out in text order, not query order: гель at 0, then мазь at 7.
    QTest::newRow("two words, in text order") << u"мазь гель"_s << u"Гель и мазь"_s << Ranges{{0, 4}, {7, 4}};
    // In раствор, раств covers 0–4 and створ covers 2–6; overlapping or touching parts are merged
    // into one range {0, 7}.
    QTest::newRow("overlaps merge") << u"раств створ"_s << u"раствор"_s << Ranges{{0, 7}};
    QTest::newRow("touching parts merge") << u"рас твор"_s << u"раствор"_s << Ranges{{0, 7}};
    QTest::newRow("nothing found") << u"мазь"_s << u"Гель"_s << Ranges{};
    // ranges takes no ID, so a numeric query marks only where it appears in the text.
    QTest::newRow("an ID marks nothing it is not in") << u"42"_s << u"Гель"_s << Ranges{};
    QTest::newRow("an empty query marks nothing") << u" "_s << u"Гель"_s << Ranges{};
}

void TestItemMatcher::ranges()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(Ranges, expected);
    QCOMPARE(ItemMatcher(query).ranges(text), expected);
}

void TestItemMatcher::narrows_data()
{
    QTest::addColumn<QString>("wider");
    QTest::addColumn<QString>("narrower");
    QTest::addColumn<bool>("expected");

    // narrows is true when every item the narrower query matches was already matched by the wider
    // one. 12 to 123 fails because the lone 12 can match ID 12 exactly, which 123 no longer
    // accepts.
    QTest::newRow("a letter more") << u"шам"_s << u"шамп"_s << true;
    QTest::newRow("a word more") << u"шамп"_s << u"шамп соб"_s << true;
    QTest::newRow("a letter fewer") << u"шамп"_s << u"шам"_s << false;
    QTest::newRow("a letter changed") << u"шамп"_s << u"шамк"_s << false;
    QTest::newRow("from nothing") << u""_s << u"ш"_s << true;
    QTest::newRow("a number grows into another ID") << u"12"_s << u"123"_s << false;
    QTest::newRow("a word after an ID") << u"12"_s << u"12 мл"_s << true;
}

void TestItemMatcher::narrows()
{
    QFETCH(QString, wider);
    QFETCH(QString, narrower);
    QFETCH(bool, expected);
    QCOMPARE(ItemMatcher(narrower).narrows(ItemMatcher(wider)), expected);
}

void TestItemMatcher::remainder_data()
{
    QTest::addColumn<QString>("wider");
    QTest::addColumn<QString>("narrower");
    QTest::addColumn<QStringList>("rest");

    // rest lists the words the remainder query keeps. A new word that lies inside an old one adds
    // nothing, because any item containing капли contains кап.
    QTest::newRow("a letter more") << u"рас"_s << u"раст"_s << QStringList{u"раст"_s};
    QTest::newRow("a new word") << u"раствор"_s << u"раствор д"_s << QStringList{u"д"_s};
    QTest::newRow("a word inside an old one") << u"капли"_s << u"капли кап"_s << QStringList{};
    QTest::newRow("a number after words is no ID") << u"ушные капли"_s << u"ушные капли 12"_s << QStringList{u"12"_s};
    QTest::newRow("after an ID every word again") << u"12"_s << u"12 мл"_s << QStringList{u"12"_s, u"мл"_s};
}

// What the wider query found and the rest accepts is exactly what the whole query finds.
void TestItemMatcher::remainder()
{
    QFETCH(QString, wider);
    QFETCH(QString, narrower);
    QFETCH(QStringList, rest);
    const ItemMatcher w(wider);
    const ItemMatcher n(narrower);
    QVERIFY(n.narrows(w));
    const ItemMatcher r = n.remainder(w);
    QCOMPARE(r.words(), rest);
    // The remainder takes the narrower query's ID only when the wider query had one; otherwise its
    // ID is -1.
    QCOMPARE(r.id(), w.id() >= 0 ? n.id() : -1);

    const QStringList names = {u"Раствор для собак"_s, u"Ушные капли 5 мл"_s, u"Капли ушные 12 мл"_s,
                               u"Раствор"_s,           u"Раствор 12"_s,       u"Шампунь"_s};
    ItemSearchIndex index;
    for (int i = 0; i < names.size(); ++i)
        index.append(ItemMatcher::itemText(names.at(i), {}, {}), i == 5 ? 12 : i); // the shampoo has ID 12
    const auto whole = index.lookup(n);
    const auto first = index.lookup(w);
    const auto then = index.lookup(r);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(first.matches(i) && then.matches(i), whole.matches(i));
}

// The index decides every item as the matcher does on the item's own text.
void TestItemMatcher::indexOverManyItems()
{
    // The vocabulary mixes a hyphenated number, guillemets, ё and Latin letters so that trimming
    // and folding are exercised inside the index.
    const QStringList vocabulary = {u"раствор"_s, u"для"_s,  u"собак"_s, u"кошек"_s,  u"капли"_s, u"ушные"_s,
                                    u"мазь"_s,    u"5-12"_s, u"мл"_s,    u"«гель»"_s, u"ё"_s,     u"ab"_s};
    QStringList texts;
    ItemSearchIndex index;
    for (int i = 0; i < 300; ++i) {
        QStringList parts[3];
        for (int k = 0; k < 6; ++k)
            parts[(i + k) % 3] << vocabulary.at((i * 7 + k * 5 + k * k * i) % vocabulary.size());
        const QString text = ItemMatcher::itemText(parts[0].join(u' '), parts[1].join(u"\t"_s), parts[2].join(u"  "_s));
        texts << text;
        index.append(text, i);
    }
    // Items share words, so the number of distinct words must stay within the vocabulary's twelve
    // entries.
    QVERIFY(index.distinctWords() <= vocabulary.size());
    // The queries include prefixes, inner parts, absent letters (й, нет, ыы), parts of 5-12, and
    // the numbers 12 and 1, which could also be taken as IDs.
    const QStringList queries = {u"р"_s,   u"ра"_s,   u"твор"_s, u"раствор для"_s, u"ушные кош"_s, u"гель"_s,  u"5-1"_s,
                                 u"е м"_s, u"ab ё"_s, u"нет"_s,  u"12"_s,          u"й"_s,         u"ыы ра"_s, u"1"_s};
    for (const QString &q : queries) {
        const ItemMatcher m(q);
        const auto lookup = index.lookup(m);
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(lookup.matches(i) == m.matchesText(texts.at(i), i), qPrintable(q + u" / "_s + texts.at(i)));
    }
}

void TestItemMatcher::foldKeepsPositions()
{
    // Highlights are placed by positions in the folded text.
    const QString text = u"ЁЖИК Straße İ 😀 Ω"_s;
    const QString folded = ItemMatcher::fold(text);
    // The folded text must keep the original length even for ß and İ, whose full case folding
    // would be longer.
    QCOMPARE(folded.size(), text.size());
    // Only the first nine characters, ежик stra, are compared; what ß becomes is left open as long
    // as it is one character.
    QVERIFY(folded.startsWith(u"ежик strasse"_s.left(9)));
    // The emoji is two UTF-16 units and must come through unchanged at the same index.
    QCOMPARE(folded.sliced(text.indexOf(u"😀"), 2), u"😀"_s);
    QVERIFY(folded.endsWith(u"ω"_s));
}

void TestItemMatcher::wordAtEveryPosition_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("one letter") << u"ж"_s;
    QTest::newRow("two letters") << u"жу"_s;
    QTest::newRow("three letters") << u"жук"_s;
    QTest::newRow("a long word") << u"жужжалка"_s;
}

// The word placed at each position of texts of many lengths, and a near miss that
// differs only in its last letter: no position near a text's start or end is skipped.
void TestItemMatcher::wordAtEveryPosition()
{
    QFETCH(QString, word);
    const ItemMatcher m(word);
    QString miss = word;
    // The miss ends in ы, a letter none of the words contains, and the filler о appears in none of
    // them either. So a match can come only from the placed word.
    miss.back() = u'ы';
    for (int length = int(word.size()); length < 40; ++length) {
        // For жук and length 5, for example, the word is tried at positions 0, 1 and 2, the last
        // ending exactly at the text's end.
        for (int at = 0; at + word.size() <= length; ++at) {
            QString text(length, u'о');
            text.replace(at, word.size(), word);
            QVERIFY2(m.matchesText(text, -1), qPrintable(text));
            text.replace(at, word.size(), miss);
            QVERIFY2(!m.matchesText(text, -1), qPrintable(text));
        }
    }
}

QTEST_GUILESS_MAIN(TestItemMatcher)
#include "tst_itemmatcher.moc"
