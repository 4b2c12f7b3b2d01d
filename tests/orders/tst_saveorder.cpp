/*
 * Checks saveOrder, which turns the cart into a new order row with detail rows in the user data,
 * copies a chosen requisites row into the order, stores the notes and saves the user data file.
 * Each test builds a fixture::World, fills the cart from the CartLine constants, calls saveOrder
 * and then inspects the order and detail tables. The fifth argument picks a 1-based requisites row
 * (0 keeps the current one), and the sixth is the notes text.
 */
#include "OrderFixture.h"
#include "orders/OrderOps.h"

#include <QFileInfo>
#include <QTest>

using fixture::Rub;
using fixture::Usd;

// Expected texts of one stored line.
struct StoredLine
{
    QString price;
    QString priceDiscount;
    double discount = 0;
};
// Lets QList<StoredLine> serve as a QTest data column.
Q_DECLARE_METATYPE(StoredLine)

class TestSaveOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixture::useRussianLocale(); }
    void storesLinesAndTotal_data();
    void storesLinesAndTotal();
    void copiesChosenRequisites_data();
    void copiesChosenRequisites();
    void keepsNotes_data();
    void keepsNotes();
    void failureKeepsPostedRowsAndStillSaves();
};

// Fields in use: item ID, name, unit price, currency, count and discount. A null discount is
// expected to be stored as 0.
static const fixture::CartLine bandage{101, QStringLiteral("Бинт стерильный"), 10.0, Rub, 2, QVariant()};
static const fixture::CartLine vaccine10{102, QStringLiteral("Вакцина"), 2.0, Usd, 1, 10.0};
static const fixture::CartLine syringe50{104, QStringLiteral("Шприц"), 5.5, Rub, 3, 50.0};
// A zero price makes the line store 0,00 and turns the order's total into a text in place of a
// sum.
static const fixture::CartLine byAgreement{103, QStringLiteral("Корм лечебный"), 0.0, Rub, 4, QVariant()};

void TestSaveOrder::storesLinesAndTotal_data()
{
    QTest::addColumn<int>("displayCurrency");
    QTest::addColumn<QList<fixture::CartLine>>("cart");
    QTest::addColumn<QList<StoredLine>>("stored");
    QTest::addColumn<QString>("total");

    // Bandage 10 × 2 = 20; vaccine 2 dollars = 60 roubles less 10 % = 54; syringe 5.5 × 3 = 16.50
    // less 50 % = 8.25. The total is 20 + 54 + 8.25 = 82.25.
    const QList<StoredLine> threePriced{{QStringLiteral("20,00 руб."), QStringLiteral("20,00 руб."), 0},
                                        {QStringLiteral("60,00 руб."), QStringLiteral("54,00 руб."), 10},
                                        {QStringLiteral("16,50 руб."), QStringLiteral("8,25 руб."), 50}};
    QTest::newRow("three priced lines") << Rub << QList<fixture::CartLine>{bandage, vaccine10, syringe50} << threePriced
                                        << QStringLiteral("82,25 руб.");
    // The stored texts are in the main currency whatever the display shows.
    QTest::newRow("shown in another currency") << Usd << QList<fixture::CartLine>{bandage, vaccine10, syringe50}
                                               << threePriced << QStringLiteral("82,25 руб.");
    QTest::newRow("contract price in the middle")
        << Rub << QList<fixture::CartLine>{bandage, byAgreement, vaccine10}
        << QList<StoredLine>{{QStringLiteral("20,00 руб."), QStringLiteral("20,00 руб."), 0},
                             {QStringLiteral("0,00 руб."), QStringLiteral("0,00 руб."), 0},
                             {QStringLiteral("60,00 руб."), QStringLiteral("54,00 руб."), 10}}
        << QStringLiteral("дог.");
    fixture::CartLine free = bandage;
    free.discount = 100.0;
    // 10 × 2 = 20 less 100 % is 0,00, so the total is only the vaccine's 54.
    QTest::newRow("100 % discount adds nothing")
        << Rub << QList<fixture::CartLine>{free, vaccine10}
        << QList<StoredLine>{{QStringLiteral("20,00 руб."), QStringLiteral("0,00 руб."), 100},
                             {QStringLiteral("60,00 руб."), QStringLiteral("54,00 руб."), 10}}
        << QStringLiteral("54,00 руб.");
    // An empty cart still saves an order, with no lines and a total of 0,00.
    QTest::newRow("empty cart") << Rub << QList<fixture::CartLine>{} << QList<StoredLine>{}
                                << QStringLiteral("0,00 руб.");
}

void TestSaveOrder::storesLinesAndTotal()
{
    QFETCH(int, displayCurrency);
    QFETCH(QList<fixture::CartLine>, cart);
    QFETCH(QList<StoredLine>, stored);
    QFETCH(QString, total);

    fixture::World w;
    AppData &d = w.data;
    // Changes the displayed currency, which must be the same again after saving.
    d.price().currencies().locate(u"ID", displayCurrency);
    // An earlier order, so the new one's lines are told apart by ORDER_ID.
    const int earlier = w.addOrder(QStringLiteral("1"), QDateTime::currentDateTime());
    w.addDetail(earlier, QStringLiteral("Старая строка"), 1.0, Rub, 1, 0.0, QStringLiteral("1,00 руб."));
    for (const fixture::CartLine &line : cart)
        w.addToCart(line);
    // Moves the price grid to row 3 so the test can check that saveOrder puts it back.
    d.price().items().setRecNo(3);

    const QDateTime before = QDateTime::currentDateTime();
    saveOrder(d.user(), d.price(), d.cart(), d.prompts(), 1, QStringLiteral("Срочно"));
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY2(w.messages().isEmpty(), qPrintable(w.messages().value(0).text));
    MemTable &orders = d.user().orders();
    QCOMPARE(orders.recordCount(), 2);
    // The new order is the second row (1-based), is left current and gets record id 2.
    QCOMPARE(orders.recNo(), 2);
    const int orderId = orders.recId();
    QCOMPARE(orderId, 2);
    QCOMPARE(orders.value(u"PosCount").toInt(), int(cart.size()));
    QCOMPARE(orders.value(u"Price").toString(), total);
    // A freshly saved order has neither a number nor a user note.
    QVERIFY(orders.isNull(u"NUMBER"));
    QVERIFY(orders.isNull(u"USER_NOTE"));
    QCOMPARE(orders.value(u"NOTES").toString(), QStringLiteral("Срочно"));
    const QDateTime stamp = orders.value(u"DATETIME").toDateTime();
    // The timestamp is the moment of saving, between before and after.
    QVERIFY(before <= stamp && stamp <= after);

    MemTable &details = d.user().orderDetails();
    // Detail row 0 is the earlier order's line, so the new lines start at row 1 in cart order.
    QCOMPARE(details.recordCount(), 1 + int(cart.size()));
    for (int i = 0; i < cart.size(); ++i) {
        const int row = i + 1;
        const fixture::CartLine &line = cart.at(i);
        QCOMPARE(details.valueAt(row, u"ORDER_ID").toInt(), orderId);
        QCOMPARE(details.valueAt(row, u"ID").toInt(), line.itemId);
        QCOMPARE(details.valueAt(row, u"NAME").toString(), line.name);
        QCOMPARE(details.valueAt(row, u"COUNT").toInt(), line.count);
        // ItemPrice and ItemCurrency keep the item's own currency, while the PRICE texts are in
        // roubles.
        QCOMPARE(details.valueAt(row, u"ItemPrice").toDouble(), line.price.toDouble());
        QCOMPARE(details.valueAt(row, u"ItemCurrency").toInt(), line.currency);
        QVERIFY(details.valueAt(row, u"Discount").isValid());
        QCOMPARE(details.valueAt(row, u"Discount").toDouble(), stored.at(i).discount);
        QCOMPARE(details.valueAt(row, u"PRICE").toString(), stored.at(i).price);
        QCOMPARE(details.valueAt(row, u"PriceDiscount").toString(), stored.at(i).priceDiscount);
        // UNITS and DESCRIPTION are copied from the price item with the same ID.
        const int itemRow = d.price().items().findRow(u"ID", line.itemId);
        QCOMPARE(details.valueAt(row, u"UNITS").toString(), d.price().items().valueAt(itemRow, u"UNITS").toString());
        QCOMPARE(details.valueAt(row, u"DESCRIPTION").toString(),
                 d.price().items().valueAt(itemRow, u"DESCRIPTION").toString());
    }

    // The cart ends empty with its controls enabled, and the grid row, the display currency and
    // the saved file are checked afterwards.
    QVERIFY(d.cart().table().isEmpty());
    QVERIFY(!d.cart().table().controlsDisabled());
    QCOMPARE(d.price().items().recNo(), 3);
    QCOMPARE(d.price().currentCurrencyId(), displayCurrency);
    QVERIFY(QFileInfo::exists(UserData::userDataFileName()));
}

void TestSaveOrder::copiesChosenRequisites_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("currentBefore");
    QTest::addColumn<int>("copiedRow");

    // position is the chosen 1-based requisites row and 0 means no choice. copiedRow is the row
    // expected to be current afterwards and to be copied into the order.
    QTest::newRow("first chosen while second current") << 1 << 2 << 1;
    QTest::newRow("second chosen") << 2 << 1 << 2;
    QTest::newRow("no choice keeps the current row") << 0 << 2 << 2;
}

void TestSaveOrder::copiesChosenRequisites()
{
    QFETCH(int, position);
    QFETCH(int, currentBefore);
    QFETCH(int, copiedRow);

    fixture::World w;
    AppData &d = w.data;
    w.addToCart(bandage);
    d.user().requisites().setRecNo(currentBefore);

    saveOrder(d.user(), d.price(), d.cart(), d.prompts(), position, QString());

    QCOMPARE(d.user().requisites().recNo(), copiedRow);
    for (QStringView name : {u"ID", u"NAME", u"ADDR_YUR", u"ADDR_POST", u"INN", u"KPP", u"PHONE", u"EMAIL"}) {
        // valueAt takes 0-based rows, hence copiedRow - 1. Validity is compared as well, so a null
        // requisite must stay null in the order.
        const QVariant expected = d.user().requisites().valueAt(copiedRow - 1, name);
        QCOMPARE(d.user().orders().value(name).isValid(), expected.isValid());
        QCOMPARE(d.user().orders().value(name), expected);
    }
}

void TestSaveOrder::keepsNotes_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("stored");

    QTest::newRow("CR LF lines") << QStringLiteral("Первая строка\r\nВторая\r\n")
                                 << QStringLiteral("Первая строка\r\nВторая\r\n");
    // Bare LFs become CR LF, while existing CR LF pairs are not doubled.
    QTest::newRow("editor line feeds become CR LF")
        << QStringLiteral("раз\nдва\n\nтри") << QStringLiteral("раз\r\nдва\r\n\r\nтри");
    // 9000 characters are cut to the 8192 the field holds.
    QTest::newRow("cut to the field size") << QString(9000, u'я') << QString(8192, u'я');
}

void TestSaveOrder::keepsNotes()
{
    QFETCH(QString, notes);
    QFETCH(QString, stored);

    fixture::World w;
    w.addToCart(bandage);
    saveOrder(w.data.user(), w.data.price(), w.data.cart(), w.data.prompts(), 1, notes);
    QCOMPARE(w.data.user().orders().value(u"NOTES").toString(), stored);
}

void TestSaveOrder::failureKeepsPostedRowsAndStillSaves()
{
    fixture::World w;
    AppData &d = w.data;
    w.addToCart(bandage);
    w.addToCart(vaccine10);
    // Closing the detail table makes adding the first detail line fail.
    d.user().orderDetails().close();

    saveOrder(d.user(), d.price(), d.cart(), d.prompts(), 1, QString());

    // The order row stays; the walk stopped at the first line.
    QCOMPARE(d.user().orders().recordCount(), 1);
    // The failure re-enables the cart controls and leaves the order table out of edit mode.
    QVERIFY(!d.cart().table().controlsDisabled());
    QVERIFY(!d.user().orders().isEditing());
    const auto messages = w.messages();
    QCOMPARE(messages.size(), 1);
    // One error, with no caption, whose text names the closed dataset; the user data file is
    // written all the same.
    QVERIFY2(messages.first().text.contains(u"closed dataset"), qPrintable(messages.first().text));
    QCOMPARE(messages.first().icon, Prompts::Icon::Error);
    QVERIFY(messages.first().caption.isEmpty());
    QVERIFY(QFileInfo::exists(UserData::userDataFileName()));
}

QTEST_GUILESS_MAIN(TestSaveOrder)
#include "tst_saveorder.moc"
