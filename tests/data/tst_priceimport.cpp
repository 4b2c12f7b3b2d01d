/*
 * Tests the price list import through AppData's price catalog: fixture files or inline XML are
 * written to the price file, loadPriceList is run, and the currency, category and item tables are
 * dumped as "a|b|c" rows for comparison. The cases separate records that are only dropped from
 * errors that stop the import, show a reload merged into existing records by id, and show a file
 * that cannot be read leaving the tables untouched. Others check which currency and item row is
 * current afterwards, that names are matched exactly, the lookup fields, and the number, integer
 * and boolean parsers. init gives each test a fresh AppData and no price file, while one
 * TestDataHome serves the whole run.
 */
#include "data/AppData.h"
#include "data/AppError.h"
#include "data/MemTable.h"
#include "data/PriceList.h"
#include "support/data/TestEnv.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Price list import: merging by id, value formats, per-record and whole-import
// failures, the position of the current currency and of Items afterwards.
class TestPriceImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importsFixture_data();
    void importsFixture();
    void reloadMergesById_data();
    void reloadMergesById();
    void brokenFileChangesNothing_data();
    void brokenFileChangesNothing();
    void currentCurrencyAfterImport_data();
    void currentCurrencyAfterImport();
    void itemsViewsSuspendedAndFirstItemCurrent_data();
    void itemsViewsSuspendedAndFirstItemCurrent();
    void firstItemCurrentAfterEveryImport_data();
    void firstItemCurrentAfterEveryImport();
    void namesAreExact_data();
    void namesAreExact();
    void lookupsFollowReloadedTables();
    void valueFormats_data();
    void valueFormats();

private:
    void putPriceFile(const QByteArray &bytes);
    void putFixture(const QString &name);
    // Runs loadPriceList; returns the error text, or a null string when it succeeded.
    QString load();

    // Created once in initTestCase and kept for the whole run.
    std::unique_ptr<TestDataHome> m_home;
    // Replaced before each test, so every test starts with unopened tables.
    std::unique_ptr<AppData> m_data;
};

namespace {

// Invalid values print as "null". Doubles are printed with up to 15 significant digits by
// QString::number, which ignores the Russian default locale, so 125.5 stays "125.5".
QString cell(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// The table's rows in order, "a|b|c; a|b|c"; "closed" for a closed table.
QString dump(const MemTable *t, const QList<QStringView> &fields)
{
    // An open but empty table dumps as "", which is why empty sections expect an empty string.
    if (!t->isOpen())
        return QStringLiteral("closed");
    QStringList rows;
    for (int r = 0; r < t->recordCount(); ++r) {
        QStringList cells;
        for (QStringView f : fields)
            cells << cell(t->valueAt(r, f));
        rows << cells.join(u'|');
    }
    return rows.join(QStringLiteral("; "));
}

QString currencies(const AppData &d)
{
    return dump(&d.price().currencies(), {u"ID", u"IS_MAIN", u"PREFIX", u"POSTFIX", u"RATE", u"FRIENDLYNAME"});
}

QString categories(const AppData &d)
{
    return dump(&d.price().categories(), {u"ID", u"NAME"});
}

QString items(const AppData &d)
{
    return dump(&d.price().items(),
                {u"ID", u"CATEGORY_ID", u"NAME", u"DESCRIPTION", u"UNITS", u"PRICE", u"CURRENCY_ID"});
}

QByteArray fixture(const QString &name)
{
    QFile f(testDataPath(QStringLiteral("price/") + name));
    // A missing fixture aborts the whole test run instead of comparing against empty data.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

} // namespace

void TestPriceImport::initTestCase()
{
    // Numbers in the price list use "." whatever the user's decimal separator is.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_home = std::make_unique<TestDataHome>();
}

void TestPriceImport::init()
{
    // Tests that want a price file write it themselves.
    QFile::remove(UserData::priceFileName());
    m_data = std::make_unique<AppData>();
}

void TestPriceImport::cleanup()
{
    // Ends the data before the next init creates new data.
    m_data.reset();
}

void TestPriceImport::putPriceFile(const QByteArray &bytes)
{
    QFile f(UserData::priceFileName());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void TestPriceImport::putFixture(const QString &name)
{
    putPriceFile(fixture(name));
}

QString TestPriceImport::load()
{
    try {
        m_data->price().loadPriceList();
        return QString();
    } catch (const AppError &e) {
        // A null message is turned into an empty but non-null string, so a failure is never
        // mistaken for success.
        return e.message().isNull() ? QStringLiteral("") : e.message();
    }
}

void TestPriceImport::importsFixture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("currencies");
    QTest::addColumn<QString>("categories");
    QTest::addColumn<QString>("items");

    // The currency with a comma in its rate is dropped and the other one is kept; the fixture's
    // categories and items come out empty.
    QTest::newRow("rate with a comma cancels its currency")
        << "rate_with_comma.xml" << false << "2|false|$|null|1.5|Доллар"
        << ""
        << "";
    QTest::newRow("blanks around numbers")
        << "numbers_with_blanks.xml" << false << "1|true|null|null|2.25|null; 3|false|null|null|-5|null"
        << ""
        << "10|7|null|null|null|10.5|1";
    QTest::newRow("is_main missing, words, numbers, junk")
        << "currency_is_main_values.xml" << false
        << "1|null||руб.|1|null; 2|true|null|null|2|null; 4|true|null|null|4|null; 5|false|null|null|5|null"
        << ""
        << "";
    QTest::newRow("missing, empty or bad price drops the item") << "item_price_missing_or_empty.xml" << false << ""
                                                                << ""
                                                                << "1|1|Один новый|null|null|100|1";
    QTest::newRow("empty elements are null, text taken as delivered")
        << "item_empty_texts.xml" << false << ""
        << ""
        << "1|null|null|null|шт.|0|null; 2|3|  с пробелами  |null|<кг> & л|-1|2";
    QTest::newRow("mixed content drops the record")
        << "item_mixed_content.xml" << false << ""
        << "1|Корма; 3|null"
        << "4|null|Четыре|null|null|4|null; 6|null|Шесть <b>|null|null|6|null";
    QTest::newRow("sections out of order, first of each name")
        << "sections_out_of_order.xml" << false << "1|true|null|руб.|1|null; 2|false|$|null|30|null"
        << "2|Вакцины"
        << "1|2|Вакцина|null|null|10|2";
    // A failing import keeps the records read before the error, as do the next three rows.
    QTest::newRow("third currency without id stops the import")
        << "third_currency_without_id.xml" << true << "1|true|null|null|1|null; 2|false|null|null|30|null"
        << ""
        << "";
    QTest::newRow("comment among items stops there") << "comment_among_items.xml" << true << ""
                                                     << "1|Корма"
                                                     << "1|1|Один|null|null|1|null";
    QTest::newRow("text among categories stops there") << "text_among_categories.xml" << true << ""
                                                       << "1|Корма"
                                                       << "";
    QTest::newRow("item id that is no integer stops there")
        << "item_id_not_integer.xml" << true << ""
        << ""
        << "1|null|Один|null|null|1|null; 2|null|Два|null|null|2|null";
    QTest::newRow("empty sections") << "empty_sections.xml" << false << ""
                                    << ""
                                    << "";

    // Both encodings must give the same rows, so the declared encoding is honoured.
    const QString cyrCurrency = QStringLiteral("1|true||руб.|1|Российский рубль");
    const QString cyrCategory = QStringLiteral("1|Ветеринарные препараты «Ё»");
    const QString cyrItem = QStringLiteral("1|1|Шампунь для щенков №1|Мягкое очищение — без слёз|фл.|125.5|1");
    QTest::newRow("windows-1251 file") << "cyrillic_cp1251.xml" << false << cyrCurrency << cyrCategory << cyrItem;
    QTest::newRow("UTF-8 file") << "cyrillic_utf8.xml" << false << cyrCurrency << cyrCategory << cyrItem;
}

void TestPriceImport::importsFixture()
{
    QFETCH(QString, file);
    QFETCH(bool, fails);
    putFixture(file);

    const QString error = load();
    // A null error means loadPriceList did not throw.
    QCOMPARE(!error.isNull(), fails);
    QTEST(currencies(*m_data), "currencies");
    QTEST(categories(*m_data), "categories");
    QTEST(items(*m_data), "items");
}

void TestPriceImport::reloadMergesById_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("items");

    // Item 1, which is only in the first file, keeps its values; 2 and 3 are updated; 4 is added
    // at the end.
    QTest::newRow("1-2-3 then 2-3-4")
        << "merge_items_123.xml"
        << "merge_items_234.xml"
        << "1|1|Один|null|шт.|1|1; 2|2|Два новое|null|уп.|20|2; 3|1|Три|null|null|3|1; 4|2|Четыре|null|null|44|1";
    // The second file updates item 1, and its dropped records for 2 and 3 leave their old values
    // in place.
    QTest::newRow("failed update keeps the old values")
        << "merge_items_123.xml"
        << "item_price_missing_or_empty.xml"
        << "1|1|Один новый|null|null|100|1; 2|1|Два|null|шт.|2|1; 3|1|Три|null|шт.|3|1";
}

void TestPriceImport::reloadMergesById()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    putFixture(first);
    QVERIFY(load().isNull());
    putFixture(second);
    QVERIFY(load().isNull());

    QTEST(items(*m_data), "items");
    // Updated records keep their place and record id; new ones come at the end.
    for (int r = 0; r < m_data->price().items().recordCount(); ++r)
        QCOMPARE(m_data->price().items().recIdAt(r), r + 1);
}

void TestPriceImport::brokenFileChangesNothing_data()
{
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<QByteArray>("bytes"); // null: no file

    // The first 300 bytes of a good file make a document that is cut short.
    const QByteArray truncated = fixture(QStringLiteral("cyrillic_cp1251.xml")).left(300);
    for (bool before : {false, true}) {
        const char *when = before ? "after a good import" : "first import";
        // A null QByteArray means the file is removed, whereas QByteArray("") writes an empty
        // file.
        QTest::addRow("missing file, %s", when) << before << QByteArray();
        QTest::addRow("not well-formed, %s", when) << before << fixture(QStringLiteral("not_well_formed.xml"));
        QTest::addRow("empty file, %s", when) << before << QByteArray("");
        QTest::addRow("cut short, %s", when) << before << truncated;
        QTest::addRow("unknown encoding, %s", when)
            << before << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such\"?><p><items/></p>");
        QTest::addRow("two document elements, %s", when)
            << before << QByteArray("<p><items><item id=\"9\"><price>1</price></item></items></p><p/>");
    }
}

void TestPriceImport::brokenFileChangesNothing()
{
    QFETCH(bool, loadedBefore);
    QFETCH(QByteArray, bytes);

    // With no earlier import, the tables must stay closed.
    QString before[3] = {QStringLiteral("closed"), QStringLiteral("closed"), QStringLiteral("closed")};
    if (loadedBefore) {
        putFixture(QStringLiteral("sections_out_of_order.xml"));
        QVERIFY(load().isNull());
        before[0] = currencies(*m_data);
        before[1] = categories(*m_data);
        before[2] = items(*m_data);
    }
    if (bytes.isNull())
        QFile::remove(UserData::priceFileName());
    else
        putPriceFile(bytes);

    const QString error = load();
    QVERIFY(!error.isNull());
    // The message names the file so the user can find it.
    QVERIFY2(error.contains(QDir::toNativeSeparators(UserData::priceFileName())), qPrintable(error));
    QCOMPARE(currencies(*m_data), before[0]);
    QCOMPARE(categories(*m_data), before[1]);
    QCOMPARE(items(*m_data), before[2]);
}

void TestPriceImport::currentCurrencyAfterImport_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("currentBefore"); // 0: first import into closed tables
    QTest::addColumn<int>("currentAfter");

    // 0 means no currency is made current before the import; the main one, 1, becomes current.
    QTest::newRow("first import: main currency, not the last") << "sections_out_of_order.xml" << 0 << 1;
    QTest::newRow("reload keeps the main currency") << "sections_out_of_order.xml" << 1 << 1;
    QTest::newRow("reload keeps another currency") << "sections_out_of_order.xml" << 2 << 2;
    // The import stops with an error, yet currency 2 is current again afterwards.
    QTest::newRow("import stopped by an error still restores") << "third_currency_without_id.xml" << 2 << 2;
    // With neither a main currency nor an earlier choice, the row the import ended on stays
    // current, here id 3.
    QTest::newRow("no main and none current: where the import left it") << "currencies_without_main.xml" << 0 << 3;
    QTest::newRow("no main: reload keeps the current one") << "currencies_without_main.xml" << 1 << 1;
}

void TestPriceImport::currentCurrencyAfterImport()
{
    QFETCH(QString, file);
    QFETCH(int, currentBefore);
    putFixture(file);
    if (currentBefore) {
        // The first load opens the tables so that a currency can be made current before the second
        // load of the same file.
        load();
        QVERIFY(m_data->price().currencies().locate(u"ID", currentBefore));
    }
    load();
    QTEST(m_data->price().currentCurrencyId(), "currentAfter");
}

void TestPriceImport::itemsViewsSuspendedAndFirstItemCurrent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fails");
    QTest::newRow("import") << "merge_items_123.xml" << false;
    QTest::newRow("import stopped by a bad id") << "item_id_not_integer.xml" << true;
}

void TestPriceImport::itemsViewsSuspendedAndFirstItemCurrent()
{
    QFETCH(QString, file);
    QFETCH(bool, fails);
    // Start from the last item so that moving to the first one shows.
    putFixture(QStringLiteral("merge_items_234.xml"));
    QVERIFY(load().isNull());
    // Moves to the last item so that a later move back to row 0 can be seen.
    m_data->price().items().last();

    QSignalSpy inserted(&m_data->price().items(), &MemTable::rowInserted);
    QSignalSpy changed(&m_data->price().items(), &MemTable::rowChanged);
    QSignalSpy reset(&m_data->price().items(), &MemTable::modelReset);
    putFixture(file);
    QCOMPARE(!load().isNull(), fails);

    // The import sends no per-row signals, only one model reset, even when it fails.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(reset.count(), 1);
    // After the import the controls are enabled again, the table is browsing and the first item is
    // current.
    QVERIFY(!m_data->price().items().controlsDisabled());
    QCOMPARE(m_data->price().items().state(), MemTable::State::Browse);
    QCOMPARE(m_data->price().items().currentRow(), 0);
}

// Also when the file has no items section to suspend and resume, or the import
// stops before reaching it.
void TestPriceImport::firstItemCurrentAfterEveryImport_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("fails");

    // Records inside sections are named c and i here; only the section and field names are
    // matched.
    QTest::newRow("no items section") << QByteArray("<p><categories><c id='1'>A</c></categories></p>") << false;
    QTest::newRow("no section at all") << QByteArray("<p/>") << false;
    QTest::newRow("empty items section") << QByteArray("<p><items/></p>") << false;
    QTest::newRow("a prefixed items section only")
        << QByteArray("<p xmlns:x='urn:x'><x:items><i id='1'><price>1</price></i></x:items></p>") << false;
    // The currency without an id stops the import before the items.
    QTest::newRow("stopped among the currencies")
        << QByteArray("<p><currencies><c rate='1'/></currencies><items><i id='9'><price>1</price></i></items></p>")
        << true;
}

void TestPriceImport::firstItemCurrentAfterEveryImport()
{
    QFETCH(QByteArray, xml);
    putFixture(QStringLiteral("merge_items_234.xml"));
    QVERIFY(load().isNull());
    m_data->price().items().last();
    QCOMPARE(m_data->price().items().currentRow(), 2);

    putPriceFile(xml);
    QTEST(!load().isNull(), "fails");
    // Item 1 and item 9 are not added.
    QCOMPARE(m_data->price().items().recordCount(), 3); // nothing added
    QCOMPARE(m_data->price().items().currentRow(), 0);
    QCOMPARE(m_data->price().items().state(), MemTable::State::Browse);
    QVERIFY(!m_data->price().items().controlsDisabled());
}

// Sections and item fields are found by their exact, case-sensitive names: a
// prefixed name is another name, while a default namespace changes no name.
void TestPriceImport::namesAreExact_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("currencies");
    QTest::addColumn<QString>("categories");
    QTest::addColumn<QString>("items");

    // The prefixed sections are skipped, and only id 2 comes from each real section.
    QTest::newRow("prefixed sections before the real ones")
        << QByteArray("<p xmlns:x='urn:x'>"
                      "<x:currencies><c id='1' rate='1'/></x:currencies><currencies><c id='2' rate='2'/></currencies>"
                      "<x:categories><c id='1'>X</c></x:categories><categories><c id='2'>Two</c></categories>"
                      "<x:items><i id='1'><price>1</price></i></x:items><items><i id='2'><price>2</price></i></items>"
                      "</p>")
        << "2|null|null|null|2|null"
        << "2|Two"
        << "2|null|null|null|null|2|null";
    // The prefix itself is "currencies", and the sections are still not found.
    QTest::newRow("prefixed sections only")
        << QByteArray("<p xmlns:currencies='urn:c'><currencies:currencies><c id='1' rate='1'/></currencies:currencies>"
                      "<currencies:items><i id='1'><price>1</price></i></currencies:items></p>")
        << ""
        << ""
        << "";
    QTest::newRow("other letter case")
        << QByteArray("<p><Currencies><c id='1' rate='1'/></Currencies><CATEGORIES><c id='1'>A</c></CATEGORIES>"
                      "<Items><i id='1'><price>1</price></i></Items></p>")
        << ""
        << ""
        << "";
    // Only the unprefixed price 7, units шт. and currencyId 3 are used; <Name> differs in case, so
    // the name stays null.
    QTest::newRow("prefixed item fields are other fields")
        << QByteArray("<p xmlns:x='urn:x'><items><i id='1'>"
                      "<x:price>5</x:price><price>7</price><x:name>X</x:name><Name>Y</Name><x:units>u</x:units>"
                      "<units>шт.</units><currencyId>3</currencyId><x:currencyId>4</x:currencyId>"
                      "</i></items></p>")
        << ""
        << ""
        << "1|null|null|null|шт.|7|3";
    // With only a prefixed price, the item has no price and is dropped.
    QTest::newRow("a prefixed item field only: as if absent")
        << QByteArray("<p xmlns:x='urn:x'><items><i id='1'><x:price>5</x:price></i></items></p>") << ""
        << ""
        << "";
    QTest::newRow("default namespace: the names stand")
        << QByteArray("<p xmlns='urn:d'><categories><c id='1'>A</c></categories>"
                      "<items><i id='1' categoryId='1'><name>N</name><price>1</price></i></items></p>")
        << ""
        << "1|A"
        << "1|1|N|null|null|1|null";
}

void TestPriceImport::namesAreExact()
{
    QFETCH(QByteArray, xml);
    putPriceFile(xml);
    // A null error means the import succeeded.
    QCOMPARE(load(), QString());
    QTEST(currencies(*m_data), "currencies");
    QTEST(categories(*m_data), "categories");
    QTEST(items(*m_data), "items");
}

void TestPriceImport::lookupsFollowReloadedTables()
{
    // Imports the bytes directly without writing a file, and without catching errors, so these
    // imports must not throw.
    auto import = [this](const char *xml) { PriceList::import(m_data->price(), QByteArray(xml)); };
    import("<p><categories><category id='1'>Old</category></categories>"
           "<items><item id='5' categoryId='1'><price>1</price></item>"
           "<item id='6' categoryId='2'><price>1</price></item></items></p>");
    // Item 5 shows the name of category 1, while item 6 refers to a category that does not exist
    // yet and gets no value.
    QCOMPARE(m_data->price().items().valueAt(0, u"CATEGORY_NAME").toString(), QStringLiteral("Old"));
    QVERIFY(!m_data->price().items().valueAt(1, u"CATEGORY_NAME").isValid());
    QVERIFY(!m_data->price().items().valueAt(0, u"DISCOUNT").isValid());

    import("<p><categories><category id='1'>New</category><category id='2'>Two</category></categories></p>");
    // A discount for id 6 added to the user data shows up on item 6 in row 1 without another
    // import.
    m_data->user().discounts().append();
    m_data->user().discounts().setValue(u"ID", 6);
    m_data->user().discounts().setValue(u"DISCOUNT", 7.5);
    m_data->user().discounts().post();

    QCOMPARE(m_data->price().items().valueAt(0, u"CATEGORY_NAME").toString(), QStringLiteral("New"));
    QCOMPARE(m_data->price().items().valueAt(1, u"CATEGORY_NAME").toString(), QStringLiteral("Two"));
    QCOMPARE(m_data->price().items().valueAt(1, u"DISCOUNT").toDouble(), 7.5);
}

void TestPriceImport::valueFormats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QVariant>("integer");
    QTest::addColumn<QVariant>("boolean");
    // An invalid QVariant means the parser must reject the text.
    const QVariant no;

    QTest::newRow("point") << "1.5" << QVariant(1.5) << no << QVariant(true);
    QTest::newRow("comma") << "1,5" << no << no << no;
    QTest::newRow("blanks around") << " \t2.25\n " << QVariant(2.25) << no << QVariant(true);
    QTest::newRow("integer") << " -7 " << QVariant(-7.0) << QVariant(-7) << QVariant(true);
    QTest::newRow("plus sign") << "+3" << QVariant(3.0) << QVariant(3) << QVariant(true);
    // Zero reads as false and any other number as true.
    QTest::newRow("zero") << "0" << QVariant(0.0) << QVariant(0) << QVariant(false);
    QTest::newRow("exponent") << "-.5E-1" << QVariant(-0.05) << no << QVariant(true);
    // "5." is accepted, while "." alone is not.
    QTest::newRow("trailing point") << "5." << QVariant(5.0) << no << QVariant(true);
    QTest::newRow("point alone") << "." << no << no << no;
    QTest::newRow("empty") << "" << no << no << no;
    QTest::newRow("blank") << "   " << no << no << no;
    QTest::newRow("grouping") << "1 000" << no << no << no;
    QTest::newRow("exponent without digits") << "1e" << no << no << no;
    QTest::newRow("hex") << "0x10" << no << no << no;
    QTest::newRow("inf") << "inf" << no << no << no;
    QTest::newRow("nan") << "NaN" << no << no << no;
    QTest::newRow("overflow") << "1e999" << no << no << no;
    // 2147483648 is a valid number but exceeds int, so it is no integer; −2147483648 still fits.
    QTest::newRow("beyond 32 bits") << "2147483648" << QVariant(2147483648.0) << no << QVariant(true);
    QTest::newRow("32-bit minimum") << "-2147483648" << QVariant(-2147483648.0) << QVariant(int(-2147483648LL))
                                    << QVariant(true);
    // The words true and false are matched in any letter case, but "yes" is not.
    QTest::newRow("true any case") << "TrUe" << no << no << QVariant(true);
    QTest::newRow("false") << "False" << no << no << QVariant(false);
    QTest::newRow("yes") << "yes" << no << no << no;
    // Only ASCII digits and the blanks above are accepted; a full-width digit or a no-break space
    // fails.
    QTest::newRow("full-width digit") << "１" << no << no << no;
    QTest::newRow("no-break space") << QStringLiteral("12\u00a0") << no << no << no;
}

void TestPriceImport::valueFormats()
{
    QFETCH(QString, text);
    QFETCH(QVariant, number);
    QFETCH(QVariant, integer);
    QFETCH(QVariant, boolean);

    // Each parser is checked for whether it gives a value and, if it does, for that value.
    const std::optional<double> n = PriceList::toNumber(text);
    QCOMPARE(n.has_value(), number.isValid());
    if (n)
        QCOMPARE(*n, number.toDouble());
    const std::optional<int> i = PriceList::toInteger(text);
    QCOMPARE(i.has_value(), integer.isValid());
    if (i)
        QCOMPARE(*i, integer.toInt());
    const std::optional<bool> b = PriceList::toBoolean(text);
    QCOMPARE(b.has_value(), boolean.isValid());
    if (b)
        QCOMPARE(*b, boolean.toBool());
}

QTEST_GUILESS_MAIN(TestPriceImport)
#include "tst_priceimport.moc"
