/*
 * Exercises the cart held by AppData against a small in-memory price list of two currencies and
 * four items. The tests drive Cart through addItem, grid-style edits on its MemTable, discount
 * storage in the user tables and noted price-list snapshots. They then check the resulting lines,
 * the computed amounts and the signals. init deletes the user data file and builds a fresh
 * AppData, so no lines or remembered discounts carry over between tests. The helpers render the
 * cart or discount table as space-separated "id:value" text, so one comparison covers every row in
 * order.
 */
#include "data/AppData.h"
#include "data/MemTable.h"
#include "support/data/TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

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
    void additionsStopAtTheMostALineHolds_data();
    void additionsStopAtTheMostALineHolds();
    void withdrawnLinesAreMarkedAndCostNothing();
    void eachChangeIsAnnouncedOnce_data();
    void eachChangeIsAnnouncedOnce();

private:
    std::unique_ptr<TestDataHome> m_home;
    // Rebuilt by init and dropped by cleanup around every test function and every data row, while
    // m_home lives from initTestCase to the end of the run.
    std::unique_ptr<AppData> m_data;
};

namespace {

// Currency 1 is flagged as the main one. The rate is what amounts are converted by: as
// calculatedAmounts shows, one unit of an item priced 10 in currency 2 counts as 300 when currency
// 1 is shown.
void addCurrency(AppData &d, int id, double rate)
{
    d.price().currencies().append();
    d.price().currencies().setValue(u"ID", id);
    d.price().currencies().setValue(u"IS_MAIN", id == 1);
    d.price().currencies().setValue(u"RATE", rate);
    d.price().currencies().post();
}

// Takes QVariant values so that item 10 can be stored with a null name, price and currency, which
// newLineCopiesTheCurrentItem depends on.
void addItem(AppData &d, int id, const QVariant &name, const QVariant &price, const QVariant &currency)
{
    d.price().items().append();
    d.price().items().setValue(u"ID", id);
    d.price().items().setValue(u"NAME", name);
    d.price().items().setValue(u"PRICE", price);
    d.price().items().setValue(u"CURRENCY_ID", currency);
    d.price().items().post();
}

// Makes the item current, as the price grid's add button does, and adds it.
void addToCart(AppData &d, int itemId)
{
    // If locate fails, QVERIFY records the failure and returns from this helper only, so the
    // calling test goes on with its own checks.
    QVERIFY(d.price().items().locate(u"ID", itemId));
    d.cart().addItem(itemId);
}

// Reads stored records by row rather than the edit buffer, so a value typed but not yet posted
// does not show. An invalid value prints as null, which tells a null price apart from an empty
// name.
QString cartLines(const AppData &d, QStringView field)
{
    QStringList lines;
    for (int r = 0; r < d.cart().table().recordCount(); ++r) {
        const QVariant v = d.cart().table().valueAt(r, field);
        lines << d.cart().table().valueAt(r, u"ItemID").toString() + u':' + (v.isValid() ? v.toString() : u"null"_qs);
    }
    return lines.join(u' ');
}

// Lists remembered discounts in table row order, so the expected strings also pin down where new
// records are placed.
QString discounts(const AppData &d)
{
    QStringList rows;
    for (int r = 0; r < d.user().discounts().recordCount(); ++r) {
        const QVariant v = d.user().discounts().valueAt(r, u"DISCOUNT");
        rows << d.user().discounts().valueAt(r, u"ID").toString() + u':' + (v.isValid() ? v.toString() : u"null"_qs);
    }
    return rows.join(u' ');
}

// Moves the current row as a side effect, which is why callers that check the current row set it
// again afterwards.
void setDiscount(AppData &d, int row, const QVariant &discount)
{
    d.cart().table().setCurrentRow(row);
    d.cart().table().edit();
    d.cart().table().setValue(u"Discount", discount);
    d.cart().table().post();
}

} // namespace

void TestCart::initTestCase()
{
    m_home = std::make_unique<TestDataHome>();
}

void TestCart::init()
{
    // Removing the file first gives every test an empty discount table. It also lets the storing
    // tests check that the file is written anew.
    QFile::remove(UserData::userDataFileName());
    m_data = std::make_unique<AppData>();
    AppData &d = *m_data;
    d.user().openTables(UserData::tableNames());
    d.price().currencies().open();
    d.price().items().open();
    addCurrency(d, 1, 1.0);
    addCurrency(d, 2, 30.0);
    // Leaves currency 1 current. Amounts are shown in the current currency, as calculatedAmounts
    // shows by locating one before it reads subtotals.
    d.price().currencies().first();
    // Item 7 is the only item in currency 2. Item 8 costs 0, and item 10 has no name, price or
    // currency, which covers the zero and null cases.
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
    AppData &d = *m_data;
    // Adding 7, 9, 7, 7 gives two lines, not four: a repeated add raises the count of the existing
    // line, and lines keep the order of their first addition.
    addToCart(d, 7);
    addToCart(d, 9);
    addToCart(d, 7);
    addToCart(d, 7);
    QCOMPARE(cartLines(d, u"Count"), QStringLiteral("7:3 9:1"));
    // The changed line is the current one.
    QCOMPARE(d.cart().table().asInteger(u"ItemID"), 7);

    d.cart().clear();
    QCOMPARE(d.cart().table().recordCount(), 0);
    addToCart(d, 9);
    QCOMPARE(cartLines(d, u"Count"), QStringLiteral("9:1"));
    // After clear, the first new line has record id 1 again, so numbering does not carry over from
    // the emptied cart.
    QCOMPARE(d.cart().table().recId(), 1);
}

void TestCart::addingPostsThePendingEdit_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("counts");
    // Both rows start with item 7 and a typed but unposted count of 5. Adding item 9 posts the 5
    // and appends a new line, while adding item 7 posts the 5 and then counts it up to 6.
    QTest::newRow("another item") << 9 << "7:5 9:1";
    QTest::newRow("the edited item") << 7 << "7:6";
}

void TestCart::addingPostsThePendingEdit()
{
    QFETCH(int, added);
    AppData &d = *m_data;
    addToCart(d, 7);
    d.cart().table().edit();
    d.cart().table().setValue(u"Count", 5); // typed into the grid, not yet posted
    addToCart(d, added);
    // addItem must leave the table browsing, not editing, whichever item it added.
    QCOMPARE(d.cart().table().state(), MemTable::State::Browse);
    QTEST(cartLines(d, u"Count"), "counts");
}

void TestCart::newLineCopiesTheCurrentItem()
{
    AppData &d = *m_data;
    addToCart(d, 7);
    addToCart(d, 10); // name, price and currency null
    QCOMPARE(cartLines(d, u"ItemName"), QStringLiteral("7:Вакцина 10:"));
    QCOMPARE(cartLines(d, u"ItemPrice"), QStringLiteral("7:10 10:null"));
    // A null currency becomes 0 on the line while a null price stays null, and every new line
    // starts without a discount.
    QCOMPARE(cartLines(d, u"CurrId"), QStringLiteral("7:2 10:0"));
    QCOMPARE(cartLines(d, u"Discount"), QStringLiteral("7:null 10:null"));

    // A later price change does not reach the line.
    QVERIFY(d.price().items().locate(u"ID", 7));
    // The price-list edit must not reach the cart line, which keeps the price of 10 it copied when
    // it was added.
    d.price().items().edit();
    d.price().items().setValue(u"PRICE", 11.0);
    d.price().items().post();
    QCOMPARE(d.cart().table().valueAt(0, u"ItemPrice").toDouble(), 10.0);
}

void TestCart::calculatedAmounts_data()
{
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<int>("display"); // id of the current currency
    QTest::addColumn<QVariant>("discount");
    // Expected values follow price × count × 30 ÷ rate of the shown currency, then × (1 − discount
    // ÷ 100). For example, 10 × 2 × 30 = 600 and 600 × 0.85 = 510. With currency 2 shown it is 10
    // × 2 × 30 ÷ 30 = 20, and half of that is 10.
    QTest::addColumn<double>("subTotal");
    QTest::addColumn<double>("discounted");

    // Item in currency 2 (rate 30), count 2.
    QTest::newRow("15 % off") << QVariant(10.0) << 1 << QVariant(15.0) << 600.0 << 510.0;
    QTest::newRow("no discount") << QVariant(10.0) << 1 << QVariant() << 600.0 << 600.0;
    QTest::newRow("100 %") << QVariant(10.0) << 1 << QVariant(100.0) << 600.0 << 0.0;
    QTest::newRow("negative discount raises") << QVariant(10.0) << 1 << QVariant(-10.0) << 600.0 << 660.0;
    // The discount is not held to 0..100: 150 % gives 600 × (1 − 1.5) = −300, and −10 % gives 600
    // × 1.1 = 660.
    QTest::newRow("above 100 % goes negative") << QVariant(10.0) << 1 << QVariant(150.0) << 600.0 << -300.0;
    QTest::newRow("in the item's currency") << QVariant(10.0) << 2 << QVariant(50.0) << 20.0 << 10.0;
    QTest::newRow("by agreement") << QVariant(0.0) << 1 << QVariant(15.0) << 0.0 << 0.0;
    // A null price computes as 0 rather than leaving the amounts null.
    QTest::newRow("null price reads 0") << QVariant() << 1 << QVariant() << 0.0 << 0.0;
}

void TestCart::calculatedAmounts()
{
    QFETCH(QVariant, price);
    QFETCH(int, display);
    QFETCH(QVariant, discount);
    AppData &d = *m_data;
    // The display currency has to be current before the line is built, since the subtotal is
    // converted into it.
    QVERIFY(d.price().currencies().locate(u"ID", display));
    // The line is built by hand instead of through addItem, so that price and discount can take
    // any value, null included.
    d.cart().table().append();
    d.cart().table().setValue(u"ItemID", 7);
    d.cart().table().setValue(u"ItemPrice", price);
    d.cart().table().setValue(u"Count", 2);
    d.cart().table().setValue(u"CurrId", 2);
    d.cart().table().setValue(u"Discount", discount);
    // The edit buffer computes as well as the stored record.
    QTEST(d.cart().table().value(u"ItemSubTotal").toDouble(), "subTotal");
    d.cart().table().post();
    QTEST(d.cart().table().valueAt(0, u"ItemSubTotal").toDouble(), "subTotal");
    QTEST(d.cart().table().valueAt(0, u"ItemSubTotalDiscount").toDouble(), "discounted");
}

void TestCart::storeThenApplyDiscounts()
{
    AppData &d = *m_data;
    // Remembered before: item 9 had 3 %, item 11 (not in the cart) 4 %.
    for (auto [id, discount] : {std::pair{9, 3.0}, std::pair{11, 4.0}}) {
        d.user().discounts().append();
        d.user().discounts().setValue(u"ID", id);
        d.user().discounts().setValue(u"DISCOUNT", discount);
        d.user().discounts().post();
    }
    addToCart(d, 7);
    addToCart(d, 9);
    // Item 7's line gets 5 % and item 9's line has none. Storing then turns item 9's earlier 3 %
    // into null.
    setDiscount(d, 0, 5.0);
    d.cart().table().setCurrentRow(1);

    // Records that already exist are updated in place and new items are appended, which is why 9
    // keeps its place before 11 and 7 comes last. Storing must also keep the current row, leave
    // controls enabled and leave both tables browsing.
    d.cart().storeDiscounts();
    QVERIFY(QFile::exists(UserData::userDataFileName()));
    // Every line leaves a record; a line without discount overwrites with null.
    QCOMPARE(discounts(d), QStringLiteral("9:null 11:4 7:5"));
    QCOMPARE(d.cart().table().currentRow(), 1);
    QVERIFY(!d.cart().table().controlsDisabled());
    QCOMPARE(d.cart().table().state(), MemTable::State::Browse);
    QCOMPARE(d.user().discounts().state(), MemTable::State::Browse);

    // Clearing the cart leaves the remembered discounts as they were.
    d.cart().clear();
    QCOMPARE(discounts(d), QStringLiteral("9:null 11:4 7:5"));

    addToCart(d, 9);
    addToCart(d, 8);
    addToCart(d, 7);
    setDiscount(d, 0, 1.0);
    setDiscount(d, 1, 2.0);
    d.cart().table().setCurrentRow(1);
    // Each stored discount is copied onto the matching line, a stored null included: item 9's 1 %
    // becomes null and item 7's missing discount becomes 5 %.
    d.cart().applyStoredDiscounts();
    // Item 8 has no record and keeps its discount.
    QCOMPARE(cartLines(d, u"Discount"), QStringLiteral("9:null 8:2 7:5"));
    QCOMPARE(d.cart().table().currentRow(), 1);
    QVERIFY(!d.cart().table().controlsDisabled());
}

void TestCart::emptyCartStoresNothingButSaves()
{
    AppData &d = *m_data;
    d.user().discounts().append();
    d.user().discounts().setValue(u"ID", 9);
    d.user().discounts().setValue(u"DISCOUNT", 3.0);
    d.user().discounts().post();

    // Applying to an empty cart adds no lines and leaves item 9's record as it was, and storing
    // then has no line to record.
    d.cart().applyStoredDiscounts();
    QCOMPARE(d.cart().table().recordCount(), 0);
    d.cart().storeDiscounts();
    // Nothing to remember, but the user data file is written all the same.
    QVERIFY(QFile::exists(UserData::userDataFileName()));
    QCOMPARE(discounts(d), QStringLiteral("9:3"));
    QVERIFY(!d.cart().table().controlsDisabled());
}

void TestCart::additionsStopAtTheMostALineHolds_data()
{
    QTest::addColumn<int>("first"); // the line's count before, 0 for no line
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("capped");

    // 99999 is the most one line holds. Larger requests, for a new line or on top of an existing
    // count, keep 99999 and emit countCapped once, while reaching exactly 99999 emits nothing.
    QTest::newRow("new line within") << 0 << 99999 << 99999 << false;
    QTest::newRow("new line beyond") << 0 << 999999999 << 99999 << true;
    QTest::newRow("onto a line, within") << 99998 << 1 << 99999 << false;
    QTest::newRow("onto a line, one beyond") << 99999 << 1 << 99999 << true;
    // 5 + 2147483647 is beyond the int range, and the line must still end at exactly 99999 with
    // one signal.
    QTest::newRow("onto a line, far beyond") << 5 << 2147483647 << 99999 << true;
}

void TestCart::additionsStopAtTheMostALineHolds()
{
    QFETCH(int, first);
    QFETCH(int, added);
    QFETCH(int, expected);
    QFETCH(bool, capped);
    AppData &d = *m_data;
    // The first add happens before the spy exists, so only a cap caused by the second add is
    // counted.
    if (first > 0)
        QVERIFY(d.cart().addItem(9, first));
    QSignalSpy spy(&d.cart(), &Cart::countCapped);
    QVERIFY(d.cart().addItem(9, added));
    QCOMPARE(cartLines(d, u"Count"), u"9:%1"_s.arg(expected));
    // countCapped carries the item's name as its first argument.
    QCOMPARE(spy.size(), capped ? 1 : 0);
    if (capped)
        QCOMPARE(spy.first().first().toString(), u"Капли"_s);
    // The amount is that of the count kept, never of the one asked for.
    QCOMPARE(d.cart().table().valueAt(0, u"ItemSubTotal").toDouble(), 2.5 * expected);
}

void TestCart::withdrawnLinesAreMarkedAndCostNothing()
{
    AppData &d = *m_data;
    d.cart().addItem(7, 2); // 10 at rate 30: 600
    d.cart().addItem(9, 4); // 10
    // Totals come back as formatted text, so the expected 600 + 10 = 610 is formatted with the
    // same formatAmount instead of being compared as a number.
    QCOMPARE(d.cart().totalsFor(u"ItemSubTotal").sumText, d.price().formatAmount(1, 610.0));
    // Two lists noted, the second without item 7: the import keeps its record, the
    // cart its line.
    PriceSnapshot before{u"1"_s, {}};
    for (int id : {7, 8, 9, 10})
        before.items.insert(id, PriceEntry{1, 1.0, {}});
    // The first noted list withdraws nothing. Only the second, which lacks item 7, marks that
    // line.
    d.price().notePriceList(before);
    QVERIFY(d.cart().withdrawnNames().isEmpty());
    PriceSnapshot after = before;
    after.date = u"2"_s;
    after.items.remove(7);
    d.price().notePriceList(after);

    QVERIFY(d.cart().isWithdrawnRow(0));
    QVERIFY(!d.cart().isWithdrawnRow(1));
    QCOMPARE(d.cart().withdrawnNames(), QStringList{u"Вакцина"_s});
    // A withdrawn line's amounts become null rather than 0, and both totals leave it out, so only
    // item 9's 10 remains.
    QVERIFY(!d.cart().table().valueAt(0, u"ItemSubTotal").isValid());
    QVERIFY(!d.cart().table().valueAt(0, u"ItemSubTotalDiscount").isValid());
    QCOMPARE(d.cart().totalsFor(u"ItemSubTotal").sumText, d.price().formatAmount(1, 10.0));
    QCOMPARE(d.cart().totalsFor(u"ItemSubTotalDiscount").sumText, d.price().formatAmount(1, 10.0));

    // Only the marked line is dropped, so item 9 stays with its count of 4.
    d.cart().removeWithdrawn();
    QCOMPARE(cartLines(d, u"Count"), u"9:4"_s);
}

void TestCart::eachChangeIsAnnouncedOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("why"); // CartChange
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("after");

    QTest::newRow("add onto a line") << u"add 7"_s << int(CartChange::Add) << u"Вакцина"_s << u"7:2 9:1"_s;
    QTest::newRow("add a new line") << u"add 8"_s << int(CartChange::Add) << u"Шампунь"_s << u"7:1 9:1 8:1"_s;
    QTest::newRow("count typed in a grid") << u"edit"_s << int(CartChange::Edit) << u"Капли"_s << u"7:1 9:5"_s;
    QTest::newRow("line deleted in a grid") << u"remove"_s << int(CartChange::Remove) << u"Капли"_s << u"7:1"_s;
    QTest::newRow("emptied") << u"clear"_s << int(CartChange::Clear) << QString() << QString();
    QTest::newRow("emptied into an order") << u"saved"_s << int(CartChange::OrderSaved) << QString() << QString();
    // Within one ChangeScope, two adds give a single Repeat signal instead of two Add signals, and
    // item 7 goes from 1 to 3.
    QTest::newRow("several lines at once") << u"scope"_s << int(CartChange::Repeat) << QString() << u"7:3 9:1 8:1"_s;
    // All current lines are replaced by the one given line, so only 8:4 remains.
    QTest::newRow("lines put back") << u"replace"_s << int(CartChange::Replaced) << QString() << u"8:4"_s;
}

void TestCart::eachChangeIsAnnouncedOnce()
{
    QFETCH(QString, change);
    QFETCH(int, why);
    QFETCH(QString, what);
    QFETCH(QString, after);
    AppData &d = *m_data;
    Cart &cart = d.cart();
    cart.addItem(7);
    cart.addItem(9);
    // The spy is created after the two setup adds, so only the change under test is counted.
    QSignalSpy spy(&cart, &Cart::changed);
    if (change == u"add 7")
        cart.addItem(7);
    else if (change == u"add 8")
        cart.addItem(8);
    else if (change == u"edit" || change == u"remove") {
        cart.table().setCurrentRow(1);
        if (change == u"remove") {
            cart.table().remove();
        } else {
            cart.table().edit();
            cart.table().setValue(u"Count", 5);
            cart.table().post();
        }
    } else if (change == u"clear")
        cart.clear();
    else if (change == u"saved")
        cart.clear(CartChange::OrderSaved);
    else if (change == u"scope") {
        // The scope lives only until the end of this block, so the signal count below is taken
        // after it has ended.
        Cart::ChangeScope scope(cart, CartChange::Repeat);
        cart.addItem(7, 2);
        cart.addItem(8);
    } else if (change == u"replace")
        cart.replaceLines({CartLine{8, u"Шампунь"_s, 0.0, 1, 4, {}}}, CartChange::Replaced);
    QCOMPARE(spy.size(), 1);
    // The signal carries the kind of change first and the item name second.
    QCOMPARE(spy.first().at(0).value<CartChange>(), CartChange(why));
    QCOMPARE(spy.first().at(1).toString(), what);
    QCOMPARE(cartLines(d, u"Count"), after);
}

QTEST_GUILESS_MAIN(TestCart)
#include "tst_cart.moc"
