/*
 * Tests how the price catalog compares a newly loaded price list with the one seen before and
 * marks items as new, dearer, cheaper or removed. The pure comparison cases run comparePrices on
 * snapshots built from compact "id:price:currency" strings. The history cases write price.xml into
 * a test data home, load it through AppData, and check which marks survive further loads and
 * restarts, which rely on the previous-prices file. Further cases damage that file, round-trip
 * PriceHistory bytes, check the tooltip and summary texts under a Russian locale, the snapshot
 * taken from parsed XML, and the list-age line.
 */
#include "data/AppData.h"
#include "data/PriceChanges.h"
#include "data/PriceList.h"
#include "support/data/LogCapture.h"
#include "support/data/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPriceChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void comparison_data();
    void comparison();
    void historyOverLoads_data();
    void historyOverLoads();
    void unusableFileMeansNoMarks_data();
    void unusableFileMeansNoMarks();
    void fileRoundTrips();
    void texts_data();
    void texts();
    void snapshotFollowsWhatTheImportStores();
    void listAgeLine_data();
    void listAgeLine();
};

// ---- helpers ---------------------------------------------------------------

// "id:price:currency" entries, blank-separated; "-" for no price, an optional
// ":name" at the end.
static PriceSnapshot snap(const QString &entries, const QString &date = QString())
{
    // Missing fields read as empty strings, so "5:1" gets currency 0 and no name; "2:-:2:Два"
    // gives id 2, no price, currency 2, name Два. Inserting an id that is already there replaces
    // the earlier entry.
    PriceSnapshot s;
    s.date = date;
    for (const QString &e : entries.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList f = e.split(u':');
        PriceEntry entry;
        // Only "-" leaves the optional price empty; any other text, including one that fails to
        // parse, becomes a number.
        if (f.value(1) != u"-")
            entry.price = f.value(1).toDouble();
        entry.currencyId = f.value(2).toInt();
        entry.name = f.value(3);
        s.items.insert(f.value(0).toInt(), entry);
    }
    return s;
}

// "id=mark" of the changed items in ID order, then "-id" of the removed ones.
static QString render(const PriceChanges &c)
{
    // Keys are sorted so the string does not depend on the container's order; changed {5:new,
    // 2:down, 3:up} with removed [4] renders "2=down 3=up 5=new -4".
    QList<int> ids = c.changed.keys();
    std::sort(ids.begin(), ids.end());
    QStringList out;
    for (int id : ids) {
        // Anything that is neither New nor Up is written as "down".
        const PriceMark m = c.markOf(id);
        out.append(QString::number(id) + u'=' +
                   (m == PriceMark::New      ? u"new"_s
                        : m == PriceMark::Up ? u"up"_s
                                             : u"down"_s));
    }
    // Removed items follow in the order comparePrices stored them.
    for (const RemovedItem &r : c.removed)
        out.append(u'-' + QString::number(r.id));
    return out.join(u' ');
}

// Roubles at 1, dollars at 90; currency 3 has no rate.
static std::optional<double> testRate(int id)
{
    // The comparison converts prices with these rates: 1.5 in currency 2 is 1.5 × 90 = 135, which
    // is dearer than 100 roubles; an id without a rate gives nullopt.
    if (id == 1)
        return 1.0;
    if (id == 2)
        return 90.0;
    return std::nullopt;
}

// A price list document with a date and items "id:price:currency:name".
static QByteArray priceXml(const QString &date, const QString &items)
{
    QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pricelist"_s;
    // A null date leaves the attribute out altogether, whereas an empty but non-null date would
    // write date="".
    if (!date.isNull())
        xml += u" date=\""_s + date + u'"';
    xml += u">\n<currencies>"
           u"<currency id=\"1\" is_main=\"1\" prefix=\"\" postfix=\"руб.\" rate=\"1\" friendlyname=\"Рубли\"/>"
           u"<currency id=\"2\" is_main=\"0\" prefix=\"$\" postfix=\"\" rate=\"90\" friendlyname=\"Доллары\"/>"
           u"</currencies>\n<categories><category id=\"1\">Антибиотики</category></categories>\n<items>\n"_s;
    // Each item goes into category 1 and gets the name "Товар <id>" unless a fourth field is
    // given; a missing price or currency field writes an empty element.
    for (const QString &e : items.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList f = e.split(u':');
        xml +=
            u"<item id=\"%1\" categoryId=\"1\"><name>%4</name><price>%2</price><currencyId>%3</currencyId></item>\n"_s
                .arg(f.value(0), f.value(1), f.value(2), f.value(3, u"Товар "_s + f.value(0)));
    }
    xml += u"</items>\n</pricelist>\n"_s;
    return xml.toUtf8();
}

// A failing QVERIFY or QCOMPARE here records the failure and returns from this helper only.
static void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array; the size check in the damage test then
    // fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes price.xml and loads it, as start-up or the update worker's reload does.
static void loadList(AppData &data, const QString &date, const QString &items)
{
    // The list always goes to the fixed price file path inside the current test data home.
    writeFile(UserData::priceFileName(), priceXml(date, items));
    data.price().loadPriceList();
}

// ---- tests -----------------------------------------------------------------

void TestPriceChanges::initTestCase()
{
    // The expected texts such as "120,00 руб." and "12.12.2026" depend on the Russian decimal
    // comma and date format.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestPriceChanges::cleanupTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void TestPriceChanges::comparison_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");

    // Each row gives the previous and current lists and the expected render() output; an empty
    // expectation means no marks at all.
    QTest::newRow("new item") << u"1:100:1"_s << u"1:100:1 2:50:1"_s << u"2=new"_s;
    QTest::newRow("price up") << u"1:100:1"_s << u"1:100.01:1"_s << u"1=up"_s;
    QTest::newRow("price down") << u"1:100:1"_s << u"1:99.99:1"_s << u"1=down"_s;
    QTest::newRow("same price") << u"1:100:1 2:3.5:2"_s << u"1:100:1 2:3.5:2"_s << QString();
    QTest::newRow("currency changed, dearer at today's rates") << u"1:100:1"_s << u"1:1.5:2"_s << u"1=up"_s;
    QTest::newRow("currency changed, cheaper at today's rates") << u"1:9000:1"_s << u"1:99:2"_s << u"1=down"_s;
    // 1 dollar × 90 equals the old 90 roubles exactly, so there is no mark; in the next row
    // 1.00004 × 90 = 90.0036 differs by less than a kopeck and is ignored too.
    QTest::newRow("currency changed, the same amount") << u"1:90:1"_s << u"1:1:2"_s << QString();
    QTest::newRow("currency changed, less than a kopeck") << u"1:90:1"_s << u"1:1.00004:2"_s << QString();
    QTest::newRow("currency without a rate is not compared") << u"1:100:1"_s << u"1:1:3"_s << QString();
    QTest::newRow("removed item") << u"1:100:1 2:5:1 7:1:1"_s << u"1:100:1"_s << u"-2 -7"_s;
    // A missing price counts as cheaper than any price, and a price of 0 counts as cheaper than
    // 10.
    QTest::newRow("contract price became a price") << u"1:-:1"_s << u"1:10:1"_s << u"1=up"_s;
    QTest::newRow("price became the contract price") << u"1:10:1"_s << u"1:0:1"_s << u"1=down"_s;
    // Item 1 is unchanged, 2 goes 10→9, 3 goes 10→11, 4 is gone and 5 appears; the input order of
    // the current list does not matter.
    QTest::newRow("everything at once") << u"1:10:1 2:10:1 3:10:1 4:10:1"_s << u"5:1:1 3:11:1 2:9:1 1:10:1"_s
                                        << u"2=down 3=up 5=new -4"_s;
}

void TestPriceChanges::comparison()
{
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(QString, expected);
    // The dates "1" and "2" are only there to check that they are copied into previousDate and
    // currentDate.
    const PriceChanges c = comparePrices(snap(previous, u"1"_s), snap(current, u"2"_s), testRate);
    QVERIFY(c.known);
    QCOMPARE(render(c), expected);
    // The counts are derived from the expected string, so every row checks them without needing
    // extra columns.
    QCOMPARE(c.newCount, int(expected.count(u"=new"_s)));
    QCOMPARE(c.upCount, int(expected.count(u"=up"_s)));
    QCOMPARE(c.downCount, int(expected.count(u"=down"_s)));
    QCOMPARE(c.previousDate, u"1"_s);
    QCOMPARE(c.currentDate, u"2"_s);
}

void TestPriceChanges::historyOverLoads_data()
{
    // Each step loads a price.xml ("date|items"; a step starting with "restart"
    // makes new data on the same folder first) and expects the marks.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("first run: no previous list, no marks")
        << QStringList{u"100|1:10:1 2:20:1"_s} << QStringList{u"unknown"_s};
    QTest::newRow("the same list again keeps no marks")
        << QStringList{u"100|1:10:1"_s, u"restart 100|1:10:1"_s} << QStringList{u"unknown"_s, u"unknown"_s};
    QTest::newRow("a new list marks against the one before")
        << QStringList{u"100|1:10:1 2:20:1 3:5:1"_s, u"200|1:12:1 2:19:1 4:1:1"_s}
        << QStringList{u"unknown"_s, u"1=up 2=down 4=new -3"_s};
    QTest::newRow("the marks last until the next change, also after a restart")
        << QStringList{u"100|1:10:1 2:20:1"_s, u"200|1:12:1 2:20:1"_s, u"restart 200|1:12:1 2:20:1"_s,
                       u"300|1:12:1 2:21:1"_s}
        << QStringList{u"unknown"_s, u"1=up"_s, u"1=up"_s, u"2=up"_s};
    // The second run has never seen list 200, so it compares with list 100 kept on disk from the
    // run before.
    QTest::newRow("a change at start-up compares with the list seen last")
        << QStringList{u"100|1:10:1"_s, u"restart 200|1:9:1"_s} << QStringList{u"unknown"_s, u"1=down"_s};
    QTest::newRow("a list without a date after one with a date is a change")
        << QStringList{u"100|1:10:1"_s, u"|1:11:1"_s} << QStringList{u"unknown"_s, u"1=up"_s};
}

void TestPriceChanges::historyOverLoads()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    // The home lives for the whole row, so a restart reuses the same folder and its history file.
    TestDataHome home;
    auto data = std::make_unique<AppData>();
    for (int i = 0; i < steps.size(); ++i) {
        QString step = steps.at(i);
        if (step.startsWith(u"restart "_s)) {
            // A new AppData stands for a program restart; only what was written to disk carries
            // over.
            data = std::make_unique<AppData>();
            // Strips the 8 characters of "restart ".
            step = step.mid(8);
        }
        // The spy is made after a possible restart so that it watches the catalog in use; every
        // load must emit exactly one update, even when the marks stay unknown.
        QSignalSpy updated(&data->price(), &PriceCatalog::priceChangesUpdated);
        const QString date = step.section(u'|', 0, 0);
        // An empty date section becomes a null string, so priceXml writes no date attribute.
        loadList(*data, date.isEmpty() ? QString() : date, step.section(u'|', 1));
        QCOMPARE(updated.size(), 1);
        const PriceChanges &c = data->price().priceChanges();
        // "unknown" stands for a comparison that is not available, as on a first run.
        QCOMPARE(c.known ? render(c) : u"unknown"_s, expected.at(i));
    }
    // The history file must exist after every row, including a first run that has no marks.
    QVERIFY(QFile::exists(UserData::previousPricesFileName()));
}

void TestPriceChanges::unusableFileMeansNoMarks_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("empty file") << u"empty"_s;
    QTest::newRow("another file's bytes") << u"garbage"_s;
    QTest::newRow("cut short") << u"truncate"_s;
    QTest::newRow("one byte flipped") << u"flip"_s;
    QTest::newRow("newer format version") << u"version"_s;
    QTest::newRow("a folder in its place") << u"folder"_s;
}

void TestPriceChanges::unusableFileMeansNoMarks()
{
    QFETCH(QString, damage);
    TestDataHome home;
    const QString path = UserData::previousPricesFileName();
    {
        // The block ends the first AppData before the file is damaged, so the next AppData reads
        // it as a fresh start would.
        AppData data;
        loadList(data, u"100"_s, u"1:10:1 2:20:1"_s);
        loadList(data, u"200"_s, u"1:12:1 2:20:1"_s);
        QCOMPARE(render(data.price().priceChanges()), u"1=up"_s);
    }
    QByteArray bytes = readFile(path);
    // More than 40 bytes keeps the cut of 5 bytes, the flip at size - 3 and the write at byte 8
    // inside the data.
    QVERIFY(bytes.size() > 40);
    if (damage == u"empty")
        bytes.clear();
    else if (damage == u"garbage")
        bytes = readFile(testDataPath(u"userdata/not_zlib.dat"_s));
    else if (damage == u"truncate")
        bytes.chop(5);
    else if (damage == u"flip")
        bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x10);
    else if (damage == u"version")
        bytes[8] = 9;
    if (damage == u"folder") {
        // Replacing the file with a directory of the same name means it can be neither read nor
        // replaced.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    } else {
        writeFile(path, bytes);
    }

    // A restart with a newer list: no marks, no error, a warning in the log.
    AppData data;
    {
        // The capture covers this load only, so the warning must come from reading the damaged
        // file.
        LogCapture log;
        loadList(data, u"300"_s, u"1:13:1 2:20:1"_s);
        QVERIFY(!data.price().priceChanges().known);
        QVERIFY(data.price().priceChangesSummary().isEmpty());
        bool warned = false;
        for (const LogLine &l : LogCapture::lines())
            warned |=
                l.category == u"dravolin.data"_s && l.type == QtWarningMsg && l.text.contains(u"prevprices.dat"_s);
        QVERIFY(warned);
    }
    if (damage == u"folder")
        return; // nothing can be written there; the program goes on without marks
    // The history starts afresh from the list in use.
    loadList(data, u"400"_s, u"1:13:1 2:25:1"_s);
    QCOMPARE(render(data.price().priceChanges()), u"2=up"_s);
}

void TestPriceChanges::fileRoundTrips()
{
    PriceHistory h;
    // Extremes for the encoding: no price, the largest int id, 1e300, a negative currency and
    // Cyrillic names.
    h.seen = snap(u"1:10:1:Один 2:-:2:Два 2147483647:1e300:-5:Ёлка"_s, u"200"_s);
    h.previous = snap(u"1:9:1 3:5:1:Снятый"_s, u"100"_s);
    const QByteArray bytes = h.toBytes();
    const PriceHistory back = PriceHistory::fromBytes(bytes);
    // Encoding the decoded history gives the same bytes, so nothing is lost or reordered on the
    // way.
    QCOMPARE(back.toBytes(), bytes);
    QCOMPARE(back.seen.date, u"200"_s);
    QCOMPARE(back.seen.items.size(), 3);
    QVERIFY(!back.seen.items.value(2).price);
    QCOMPARE(back.seen.items.value(2147483647).price, std::optional<double>(1e300));
    QCOMPARE(back.seen.items.value(2147483647).currencyId, -5);
    QCOMPARE(back.seen.items.value(2147483647).name, u"Ёлка"_s);
    QVERIFY(back.previous);
    QCOMPARE(back.previous->items.value(3).name, u"Снятый"_s);

    // Advancing keeps names only for the items the new list lacks.
    PriceHistory next = back;
    // Advancing moves the seen list (date 200) into previous; item 1 is in the new list and loses
    // its name, while item 2147483647 is absent and keeps "Ёлка".
    QVERIFY(next.advance(snap(u"1:11:1:Один 2:5:2:Два"_s, u"300"_s)));
    QCOMPARE(next.previous->date, u"200"_s);
    QCOMPARE(next.previous->items.value(1).name, QString());
    QCOMPARE(next.previous->items.value(2147483647).name, u"Ёлка"_s);
    // A second snapshot with the same date 300 is refused, although it lacks item 2.
    QVERIFY(!next.advance(snap(u"1:11:1"_s, u"300"_s)));
}

void TestPriceChanges::texts_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("tooltip");

    // 135.5 / 120 = 1.129…, shown as +12,9%; the next row gives 150 / 200 − 1 = −25,0%.
    QTest::newRow("dearer") << u"1:120:1"_s << u"1:135.5:1"_s << u"было 120,00 руб., стало 135,50 руб. (+12,9%)"_s;
    QTest::newRow("cheaper") << u"1:200:1"_s << u"1:150:1"_s << u"было 200,00 руб., стало 150,00 руб. (-25,0%)"_s;
    // $1.50 at a rate of 90 is 135 roubles against 100, so +35,0%.
    QTest::newRow("currency changed") << u"1:100:1"_s << u"1:1.5:2"_s << u"было 100,00 руб., стало $1,50 (+35,0%)"_s;
    QTest::newRow("from the contract price") << u"1:0:1"_s << u"1:10:1"_s << u"было дог., стало 10,00 руб."_s;
    // The previous list has only item 2, so item 1 is new.
    QTest::newRow("new") << u"2:1:1"_s << u"1:10:1"_s << u"новая позиция"_s;
    QTest::newRow("unchanged") << u"1:10:1"_s << u"1:10:1"_s << QString();
}

void TestPriceChanges::texts()
{
    QFETCH(QString, previous);
    QFETCH(QString, current);
    QFETCH(QString, tooltip);
    TestDataHome home;
    AppData data;
    // Dates are given as seconds since the epoch; the summary shows the date of the earlier list.
    loadList(data, u"1765500000"_s, previous);
    loadList(data, u"1765900000"_s, current);
    // The tooltip is asked for with the row's current PRICE and CURRENCY_ID.
    const int row = data.price().items().findRow(u"ID", 1);
    QVERIFY(row >= 0);
    QCOMPARE(data.price().priceChangeText(1, data.price().items().valueAt(row, u"PRICE"),
                                          data.price().items().valueAt(row, u"CURRENCY_ID").toInt()),
             tooltip);
    const QString date = QLocale().toString(QDateTime::fromSecsSinceEpoch(1765500000).date(), QLocale::ShortFormat);
    QVERIFY(data.price().priceChangesSummary().startsWith(u"Изменения от "_s + date + u": новых "_s));
}

void TestPriceChanges::snapshotFollowsWhatTheImportStores()
{
    // Records the import refuses are not in the list's prices; a later record of
    // an ID overwrites an earlier one.
    const QByteArray xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><pricelist date=\"42\"><items>"
                           u"<item id=\"1\"><price>5</price><currencyId>1</currencyId></item>"
                           u"<item id=\"2\"><price>abc</price><currencyId>1</currencyId></item>"
                           u"<item id=\"3\"><currencyId>1</currencyId></item>"
                           u"<item id=\"4\" categoryId=\"x\"><price>1</price></item>"
                           u"<item id=\"1\"><price>7.25</price><currencyId>2</currencyId><name>Б</name></item>"
                           u"</items></pricelist>"_s.toUtf8();
    // Item 2 (price "abc"), item 3 (no price) and item 4 (category "x") are refused, and the
    // second record of id 1 replaces the first.
    const PriceSnapshot s = PriceList::snapshot(PriceList::parse(xml));
    QCOMPARE(s.date, u"42"_s);
    QCOMPARE(s.items.keys(), QList<int>{1});
    QCOMPARE(s.items.value(1).price, std::optional<double>(7.25));
    QCOMPARE(s.items.value(1).currencyId, 2);
    QCOMPARE(s.items.value(1).name, u"Б"_s);

    TestDataHome home;
    AppData data;
    writeFile(UserData::priceFileName(), xml);
    data.price().loadPriceList();
    // The import keeps the same single record that the snapshot has.
    QCOMPARE(data.price().items().recordCount(), 1);
}

// The line under the price grid: the list's date and when the server last confirmed it.
void TestPriceChanges::listAgeLine_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QDateTime>("checked");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QString>("line");

    // The list date is passed as a seconds-since-epoch string, as in the price file.
    const QString stamp = QString::number(QDateTime(QDate(2026, 12, 12), QTime(9, 0)).toSecsSinceEpoch());
    const QDateTime today(QDate(2026, 12, 12), QTime(16, 50));
    QTest::newRow("checked today") << stamp << today << false
                                   << QStringLiteral("Прайс-лист от 12.12.2026, проверено сегодня в 16:50");
    QTest::newRow("checked yesterday") << stamp << today.addDays(-1) << false
                                       << QStringLiteral("Прайс-лист от 12.12.2026, проверено вчера в 16:50");
    // Five days before the check shows a plain date, 07.12.2026, instead of "today" or
    // "yesterday".
    QTest::newRow("checked days ago") << stamp << today.addDays(-5) << false
                                      << QStringLiteral("Прайс-лист от 12.12.2026, проверено 07.12.2026 в 16:50");
    QTest::newRow("never checked") << stamp << QDateTime() << false << QStringLiteral("Прайс-лист от 12.12.2026");
    // A date that is not a number is left out of the line, while the check time is still shown.
    QTest::newRow("date no number: left out")
        << QStringLiteral("12 декабря") << today << false << QStringLiteral("Прайс-лист, проверено сегодня в 16:50");
    // A sample list that the server has never confirmed gets its own text; once it is checked, it
    // reads like any other list.
    QTest::newRow("sample, never confirmed")
        << stamp << QDateTime() << true << QStringLiteral("Образец прайс-листа: с сервера ещё не загружен");
    QTest::newRow("sample the server confirmed")
        << stamp << today << true << QStringLiteral("Прайс-лист от 12.12.2026, проверено сегодня в 16:50");
}

void TestPriceChanges::listAgeLine()
{
    QFETCH(QString, stamp);
    QFETCH(QDateTime, checked);
    QFETCH(bool, sample);
    // "now" is fixed, so "today" and "yesterday" do not depend on when the test runs.
    const QDateTime now(QDate(2026, 12, 12), QTime(18, 5));
    // An invalid QDateTime stands for a list that was never checked and is passed through
    // unchanged.
    QTEST(PriceCatalog::listAgeText(stamp, checked.isValid() ? checked.toUTC() : checked, sample, now), "line");
}

// The test runs without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestPriceChanges)
#include "tst_pricechanges.moc"
