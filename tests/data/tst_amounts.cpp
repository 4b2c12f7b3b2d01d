/*
 * Tests currency conversion, amount formatting and cart totals in AppData against a currency table
 * that each test builds. addCurrencies adds a main currency, a rated one, one with rate 0 and one
 * with a null rate. Tests then move the currencies cursor with locate to pick the display currency
 * before they call convertAmount, formatAmount, priceText, subTotalText or Cart::totalsFor. init
 * makes Russian the default locale and cleanup restores C, so the decimal separator follows the
 * locale. The expected texts show two decimals, no digit grouping, a prefix right before the
 * number, and a space before the postfix that stays when the postfix is absent.
 */
#include "data/AppData.h"
#include "data/MemTable.h"

#include <QLocale>
#include <QTest>

#include <cmath>

// Currencies, conversion and the amount texts the windows show.
class TestAmounts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void convertAmount_data();
    void convertAmount();
    void formatAmount_data();
    void formatAmount();
    void mainAndCurrentCurrency_data();
    void mainAndCurrentCurrency();
    void amountTexts_data();
    void amountTexts();
    void cartTotals_data();
    void cartTotals();
};

namespace {

// open() is called on every append. mainAndCurrentCurrency also opens the table beforehand, so
// repeated opens must be tolerated. A null QVariant leaves that field null, which is how currency
// 4 gets no rate.
void addCurrency(AppData &d, const QVariant &id, const QVariant &isMain, const QVariant &rate,
                 const QVariant &prefix = QVariant(), const QVariant &postfix = QVariant())
{
    d.price().currencies().open();
    d.price().currencies().append();
    d.price().currencies().setValue(u"ID", id);
    d.price().currencies().setValue(u"IS_MAIN", isMain);
    d.price().currencies().setValue(u"RATE", rate);
    d.price().currencies().setValue(u"PREFIX", prefix);
    d.price().currencies().setValue(u"POSTFIX", postfix);
    d.price().currencies().post();
}

// 1: roubles (main, rate 1, postfix "руб."); 2: dollars (rate 30, prefix "$");
// 3: rate 0; 4: rate null.
void addCurrencies(AppData &d)
{
    addCurrency(d, 1, true, 1.0, QVariant(), QStringLiteral("руб."));
    addCurrency(d, 2, false, 30.0, QStringLiteral("$"));
    addCurrency(d, 3, false, 0.0);
    addCurrency(d, 4, false, QVariant());
}

// Each cart line carries its price in the currency given by CurrId.
void addCartLine(AppData &d, int itemId, const QVariant &price, int count, int currency)
{
    d.cart().table().append();
    d.cart().table().setValue(u"ItemID", itemId);
    d.cart().table().setValue(u"ItemPrice", price);
    d.cart().table().setValue(u"Count", count);
    d.cart().table().setValue(u"CurrId", currency);
    d.cart().table().post();
}

} // namespace

void TestAmounts::init()
{
    // The Russian locale gives a decimal comma for rows that do not set their own locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestAmounts::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestAmounts::convertAmount_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("expected");

    // 2 dollars at rate 30 become 2 × 30 / 1 = 60 roubles.
    QTest::newRow("dollars to roubles") << 2 << 1 << 2.0 << 60.0;
    // 60 roubles at rate 1 become 60 × 1 / 30 = 2 dollars.
    QTest::newRow("roubles to dollars") << 1 << 2 << 60.0 << 2.0;
    QTest::newRow("same currency") << 2 << 2 << 1.23 << 1.23;
    // An unknown target currency gives 0.
    QTest::newRow("target missing") << 1 << 99 << 5.0 << 0.0;
    QTest::newRow("source missing") << 99 << 2 << 5.0 << -1.0 / 30.0;
    // A zero or null rate on either side gives 0. The isfinite check below makes sure none of
    // these rows ends as infinity or NaN.
    QTest::newRow("target rate 0") << 1 << 3 << 5.0 << 0.0;
    QTest::newRow("target rate null") << 1 << 4 << 5.0 << 0.0;
    QTest::newRow("source rate 0") << 3 << 1 << 5.0 << 0.0;
    QTest::newRow("source missing, target rate 0") << 99 << 3 << 5.0 << 0.0;
}

void TestAmounts::convertAmount()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, amount);
    QFETCH(double, expected);
    AppData d;
    addCurrencies(d);
    // Dollars become the display currency, so the check below shows that convertAmount leaves the
    // cursor where it was.
    QVERIFY(d.price().currencies().locate(u"ID", 2));

    const double result = d.price().convertAmount(from, to, amount);
    QVERIFY(std::isfinite(result));
    QCOMPARE(result, expected);
    // Searching the currencies never moves the display currency.
    QCOMPARE(d.price().currentCurrencyId(), 2);
}

void TestAmounts::formatAmount_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("currency");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale en(QLocale::English, QLocale::UnitedStates);

    QTest::newRow("postfix, comma") << ru << 1 << 1234.5 << "1234,50 руб.";
    // The prefix comes before the minus sign, and the trailing space stays although there is no
    // postfix.
    QTest::newRow("prefix, negative") << ru << 2 << -5.0 << "$-5,00 ";
    QTest::newRow("neither, zero, comma") << ru << 3 << 0.0 << "0,00 ";
    QTest::newRow("neither, zero, point") << en << 3 << 0.0 << "0.00 ";
    // Amounts round to two decimals: 2.004 gives 2,00 and 2.006 gives 2,01.
    QTest::newRow("rounds down") << ru << 1 << 2.004 << "2,00 руб.";
    QTest::newRow("rounds up") << ru << 1 << 2.006 << "2,01 руб.";
    QTest::newRow("no grouping, point") << en << 1 << 1234567.891 << "1234567.89 руб.";
    QTest::newRow("no grouping, comma") << ru << 2 << 1234567.891 << "$1234567,89 ";
    // An unknown currency id gives a fixed marker text instead of a number.
    QTest::newRow("unknown currency") << ru << 99 << 1.0 << "#ОШИБКА";
    QTest::newRow("no main currency") << en << -1 << 1.0 << "#ОШИБКА";
}

void TestAmounts::formatAmount()
{
    QFETCH(QLocale, locale);
    QFETCH(int, currency);
    QFETCH(double, amount);
    // This overrides init's locale for the row, and cleanup resets it afterwards.
    QLocale::setDefault(locale);
    AppData d;
    addCurrencies(d);
    QTEST(d.price().formatAmount(currency, amount), "expected");
}

void TestAmounts::mainAndCurrentCurrency_data()
{
    QTest::addColumn<QVariantList>("isMain"); // one currency per entry, ids 1, 2, ...
    QTest::addColumn<int>("main");

    // The ids are 1 to 4, and the first true is id 3. The later true at id 4 does not win.
    QTest::newRow("first true wins") << QVariantList{QVariant(), false, true, true} << 3;
    QTest::newRow("null never counts") << QVariantList{QVariant(), false} << -1;
    QTest::newRow("no currencies") << QVariantList{} << -1;
}

void TestAmounts::mainAndCurrentCurrency()
{
    QFETCH(QVariantList, isMain);
    AppData d;
    // On a closed table the main id is -1 and the current id is 0.
    QCOMPARE(d.price().mainCurrencyId(), -1); // closed table
    QCOMPARE(d.price().currentCurrencyId(), 0);
    d.price().currencies().open();
    for (int i = 0; i < isMain.size(); ++i)
        addCurrency(d, i + 1, isMain.at(i), 1.0);
    if (!isMain.isEmpty())
        d.price().currencies().first();
    const int currentBefore = d.price().currentCurrencyId();
    QCOMPARE(currentBefore, isMain.isEmpty() ? 0 : 1);

    QTEST(d.price().mainCurrencyId(), "main");
    // Searching for the main currency must not move the cursor.
    QCOMPARE(d.price().currentCurrencyId(), currentBefore);
}

void TestAmounts::amountTexts_data()
{
    QTest::addColumn<bool>("cartCell"); // false: price grid cell
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("currency"); // price grid: the item's own currency
    QTest::addColumn<QString>("expected");

    // A zero price shows a fixed word instead of an amount.
    QTest::newRow("price 0") << false << QVariant(0.0) << 2 << "дог.";
    QTest::newRow("negative price") << false << QVariant(-1.0) << 2 << "$-1,00 ";
    // A price grid cell is shown in the item's own currency, not the display currency.
    QTest::newRow("price in its own currency") << false << QVariant(10.0) << 1 << "10,00 руб.";
    // A null cart value shows as empty text.
    QTest::newRow("cart null") << true << QVariant() << 0 << "";
    QTest::newRow("cart 0") << true << QVariant(0.0) << 0 << "дог.";
    // A cart value is already in the display currency, so 12.5 is printed as dollars without
    // conversion.
    QTest::newRow("cart amount in current currency") << true << QVariant(12.5) << 0 << "$12,50 ";
}

void TestAmounts::amountTexts()
{
    QFETCH(bool, cartCell);
    QFETCH(QVariant, value);
    QFETCH(int, currency);
    AppData d;
    addCurrencies(d);
    QVERIFY(d.price().currencies().locate(u"ID", 2)); // the display currency is not the main one
    const QString text = cartCell ? d.price().subTotalText(value) : d.price().priceText(value, currency);
    QTEST(text, "expected");
}

void TestAmounts::cartTotals_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QVariantList>("prices"); // one line per price: count 2, in dollars
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("sumText");
    QTest::addColumn<QVariant>("note"); // null: leave the note as it was

    // With no lines nothing is shown, and showNote stays empty so the note is left as it was.
    QTest::newRow("empty cart hides all") << 1 << QVariantList{} << false << "" << QVariant();
    // Two lines at count 2 in dollars: (10 + 1) × 2 = 22 dollars, which at rate 30 is 660 roubles.
    QTest::newRow("priced lines") << 1 << QVariantList{10.0, 1.0} << true << "660,00 руб." << QVariant(false);
    // The zero-priced line adds nothing, leaving 10 × 2 × 30 = 600, and it switches the note on.
    QTest::newRow("one by agreement") << 1 << QVariantList{0.0, 10.0} << true << "600,00 руб." << QVariant(true);
    // A display currency with rate 0 makes the sum convert to 0,00, and the note is shown.
    QTest::newRow("display currency rate 0") << 3 << QVariantList{10.0} << true << "0,00 " << QVariant(true);
    QTest::newRow("display currency rate null") << 4 << QVariantList{10.0} << true << "0,00 " << QVariant(true);
}

void TestAmounts::cartTotals()
{
    QFETCH(int, current);
    QFETCH(QVariantList, prices);
    QFETCH(QVariant, note);
    AppData d;
    addCurrencies(d);
    QVERIFY(d.price().currencies().locate(u"ID", current));
    for (int i = 0; i < prices.size(); ++i)
        addCartLine(d, i + 1, prices.at(i), 2, 2);

    const Cart::Totals totals = d.cart().totalsFor(u"ItemSubTotal");
    QTEST(totals.visible, "visible");
    QTEST(totals.sumText, "sumText");
    // An absent showNote means leave the note alone, so it must match a null expected value.
    QCOMPARE(totals.showNote.has_value(), note.isValid());
    if (totals.showNote)
        QCOMPARE(*totals.showNote, note.toBool());
}

QTEST_GUILESS_MAIN(TestAmounts)
#include "tst_amounts.moc"
