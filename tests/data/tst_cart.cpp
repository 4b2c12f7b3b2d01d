#include "data/DataModule.h"
#include "data/MemTable.h"
#include "support/data/TestEnv.h"

#include <QFile>
#include <QTest>

#include <memory>

// The cart: adding items, its calculated amounts, and remembering discounts.
class TestCart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addingCountsUpOneLinePerItem();
    void addingPostsThePendingEdit_data();
    void addingPostsThePendingEdit();
    void newLineCopiesTheCurrentItem();
    void calculatedAmounts_data();
    void calculatedAmounts();
    void storeThenApplyDiscounts();
    void emptyCartStoresNothingButSaves();

private:
    std::unique_ptr<TestDataHome> m_home;
    std::unique_ptr<DataModule> m_data;
};

namespace {

void addCurrency(DataModule &d, int id, double rate)
{
    d.Currencies->append();
    d.Currencies->setValue(u"ID", id);
    d.Currencies->setValue(u"IS_MAIN", id == 1);
    d.Currencies->setValue(u"RATE", rate);
    d.Currencies->post();
}

void addItem(DataModule &d, int id, const QVariant &name, const QVariant &price, const QVariant &currency)
{
    d.Items->append();
    d.Items->setValue(u"ID", id);
    d.Items->setValue(u"NAME", name);
    d.Items->setValue(u"PRICE", price);
    d.Items->setValue(u"CURRENCY_ID", currency);
    d.Items->post();
}

// Makes the item current, as the price grid's add button does, and adds it.
void addToCart(DataModule &d, int itemId)
{
    QVERIFY(d.Items->locate(u"ID", itemId));
    d.addToCart(itemId);
}

QString cartLines(const DataModule &d, QStringView field)
{
    QStringList lines;
    for (int r = 0; r < d.Cart->recordCount(); ++r) {
        const QVariant v = d.Cart->valueAt(r, field);
        lines << d.Cart->valueAt(r, u"ItemID").toString() + u':' + (v.isValid() ? v.toString() : u"null"_qs);
    }
    return lines.join(u' ');
}

QString discounts(const DataModule &d)
{
    QStringList rows;
    for (int r = 0; r < d.Discounts->recordCount(); ++r) {
        const QVariant v = d.Discounts->valueAt(r, u"DISCOUNT");
        rows << d.Discounts->valueAt(r, u"ID").toString() + u':' + (v.isValid() ? v.toString() : u"null"_qs);
    }
    return rows.join(u' ');
}

void setDiscount(DataModule &d, int row, const QVariant &discount)
{
    d.Cart->setCurrentRow(row);
    d.Cart->edit();
    d.Cart->setValue(u"Discount", discount);
    d.Cart->post();
}

} // namespace

void TestCart::initTestCase()
{
    m_home = std::make_unique<TestDataHome>();
}

void TestCart::init()
{
    QFile::remove(DataModule::userDataFileName());
    m_data = std::make_unique<DataModule>();
    DataModule &d = *m_data;
    d.openTables(DataModule::userTables());
    d.Currencies->open();
    d.Items->open();
    addCurrency(d, 1, 1.0);
    addCurrency(d, 2, 30.0);
    d.Currencies->first();
    addItem(d, 7, QStringLiteral("Вакцина"), 10.0, 2);
    addItem(d, 8, QStringLiteral("Шампунь"), 0.0, 1);
    addItem(d, 9, QStringLiteral("Капли"), 2.5, 1);
    addItem(d, 10, QVariant(), QVariant(), QVariant());
}

void TestCart::cleanup()
{
    m_data.reset();
}

void TestCart::addingCountsUpOneLinePerItem()
{
    DataModule &d = *m_data;
    addToCart(d, 7);
    addToCart(d, 9);
    addToCart(d, 7);
    addToCart(d, 7);
    QCOMPARE(cartLines(d, u"Count"), QStringLiteral("7:3 9:1"));
    // The changed line is the current one.
    QCOMPARE(d.Cart->asInteger(u"ItemID"), 7);

    d.emptyCart();
    QCOMPARE(d.Cart->recordCount(), 0);
    addToCart(d, 9);
    QCOMPARE(cartLines(d, u"Count"), QStringLiteral("9:1"));
    QCOMPARE(d.Cart->recId(), 1);
}

void TestCart::addingPostsThePendingEdit_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("counts");
    QTest::newRow("another item") << 9 << "7:5 9:1";
    QTest::newRow("the edited item") << 7 << "7:6";
}

void TestCart::addingPostsThePendingEdit()
{
    QFETCH(int, added);
    DataModule &d = *m_data;
    addToCart(d, 7);
    d.Cart->edit();
    d.Cart->setValue(u"Count", 5); // typed into the grid, not yet posted
    addToCart(d, added);
    QCOMPARE(d.Cart->state(), MemTable::State::Browse);
    QTEST(cartLines(d, u"Count"), "counts");
}

void TestCart::newLineCopiesTheCurrentItem()
{
    DataModule &d = *m_data;
    addToCart(d, 7);
    addToCart(d, 10); // name, price and currency null
    QCOMPARE(cartLines(d, u"ItemName"), QStringLiteral("7:Вакцина 10:"));
    QCOMPARE(cartLines(d, u"ItemPrice"), QStringLiteral("7:10 10:null"));
    QCOMPARE(cartLines(d, u"CurrId"), QStringLiteral("7:2 10:0"));
    QCOMPARE(cartLines(d, u"Discount"), QStringLiteral("7:null 10:null"));

    // A later price change does not reach the line.
    QVERIFY(d.Items->locate(u"ID", 7));
    d.Items->edit();
    d.Items->setValue(u"PRICE", 11.0);
    d.Items->post();
    QCOMPARE(d.Cart->valueAt(0, u"ItemPrice").toDouble(), 10.0);
}

void TestCart::calculatedAmounts_data()
{
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<int>("display"); // id of the current currency
    QTest::addColumn<QVariant>("discount");
    QTest::addColumn<double>("subTotal");
    QTest::addColumn<double>("discounted");

    // Item in currency 2 (rate 30), count 2.
    QTest::newRow("15 % off") << QVariant(10.0) << 1 << QVariant(15.0) << 600.0 << 510.0;
    QTest::newRow("no discount") << QVariant(10.0) << 1 << QVariant() << 600.0 << 600.0;
    QTest::newRow("100 %") << QVariant(10.0) << 1 << QVariant(100.0) << 600.0 << 0.0;
    QTest::newRow("negative discount raises") << QVariant(10.0) << 1 << QVariant(-10.0) << 600.0 << 660.0;
    QTest::newRow("above 100 % goes negative") << QVariant(10.0) << 1 << QVariant(150.0) << 600.0 << -300.0;
    QTest::newRow("in the item's currency") << QVariant(10.0) << 2 << QVariant(50.0) << 20.0 << 10.0;
    QTest::newRow("by agreement") << QVariant(0.0) << 1 << QVariant(15.0) << 0.0 << 0.0;
    QTest::newRow("null price reads 0") << QVariant() << 1 << QVariant() << 0.0 << 0.0;
}

void TestCart::calculatedAmounts()
{
    QFETCH(QVariant, price);
    QFETCH(int, display);
    QFETCH(QVariant, discount);
    DataModule &d = *m_data;
    QVERIFY(d.Currencies->locate(u"ID", display));
    d.Cart->append();
    d.Cart->setValue(u"ItemID", 7);
    d.Cart->setValue(u"ItemPrice", price);
    d.Cart->setValue(u"Count", 2);
    d.Cart->setValue(u"CurrId", 2);
    d.Cart->setValue(u"Discount", discount);
    // The edit buffer computes as well as the stored record.
    QTEST(d.Cart->value(u"ItemSubTotal").toDouble(), "subTotal");
    d.Cart->post();
    QTEST(d.Cart->valueAt(0, u"ItemSubTotal").toDouble(), "subTotal");
    QTEST(d.Cart->valueAt(0, u"ItemSubTotalDiscount").toDouble(), "discounted");
}

void TestCart::storeThenApplyDiscounts()
{
    DataModule &d = *m_data;
    // Remembered before: item 9 had 3 %, item 11 (not in the cart) 4 %.
    for (auto [id, discount] : {std::pair{9, 3.0}, std::pair{11, 4.0}}) {
        d.Discounts->append();
        d.Discounts->setValue(u"ID", id);
        d.Discounts->setValue(u"DISCOUNT", discount);
        d.Discounts->post();
    }
    addToCart(d, 7);
    addToCart(d, 9);
    setDiscount(d, 0, 5.0);
    d.Cart->setCurrentRow(1);

    d.storeCartDiscounts();
    QVERIFY(QFile::exists(DataModule::userDataFileName()));
    // Every line leaves a record; a line without discount overwrites with null.
    QCOMPARE(discounts(d), QStringLiteral("9:null 11:4 7:5"));
    QCOMPARE(d.Cart->currentRow(), 1);
    QVERIFY(!d.Cart->controlsDisabled());
    QCOMPARE(d.Cart->state(), MemTable::State::Browse);
    QCOMPARE(d.Discounts->state(), MemTable::State::Browse);

    d.emptyCart();
    QCOMPARE(discounts(d), QStringLiteral("9:null 11:4 7:5"));

    addToCart(d, 9);
    addToCart(d, 8);
    addToCart(d, 7);
    setDiscount(d, 0, 1.0);
    setDiscount(d, 1, 2.0);
    d.Cart->setCurrentRow(1);
    d.applyStoredDiscounts();
    // Item 8 has no record and keeps its discount.
    QCOMPARE(cartLines(d, u"Discount"), QStringLiteral("9:null 8:2 7:5"));
    QCOMPARE(d.Cart->currentRow(), 1);
    QVERIFY(!d.Cart->controlsDisabled());
}

void TestCart::emptyCartStoresNothingButSaves()
{
    DataModule &d = *m_data;
    d.Discounts->append();
    d.Discounts->setValue(u"ID", 9);
    d.Discounts->setValue(u"DISCOUNT", 3.0);
    d.Discounts->post();

    d.applyStoredDiscounts();
    QCOMPARE(d.Cart->recordCount(), 0);
    d.storeCartDiscounts();
    // Nothing to remember, but the user data file is written all the same.
    QVERIFY(QFile::exists(DataModule::userDataFileName()));
    QCOMPARE(discounts(d), QStringLiteral("9:3"));
    QVERIFY(!d.Cart->controlsDisabled());
}

QTEST_GUILESS_MAIN(TestCart)
#include "tst_cart.moc"
