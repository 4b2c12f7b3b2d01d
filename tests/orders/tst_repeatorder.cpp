/*
 * Tests repeatOrder, which copies the lines of the current saved order into the cart and returns
 * the names of lines whose items are no longer in the price list. Each case builds a fixture
 * World, optionally fills the cart, and writes the repeated order plus a second order. It makes
 * the first one current, calls repeatOrder, and checks the cart row by row, the returned names and
 * the single warning. It also checks that the order tables and the price grid position are
 * unchanged. A separate case checks that an unposted cart edit is posted before the merge.
 */
#include "OrderFixture.h"
#include "orders/OrderOps.h"

#include <QTest>

using fixture::Rub;
using fixture::Usd;

namespace {

// A line of a saved order: the item it was for, its name then, its count.
struct Ordered
{
    QVariant itemId;
    QString name;
    // QVariant, so a line can leave its count null.
    QVariant count;
};

// Prefix of the warning about gone items; their names follow, joined by a comma and a space.
const QString kGone = QStringLiteral("Эти товары больше не продаются и не добавлены: ");

} // namespace

// Registered so that QList<Ordered> can be a QTest data column.
Q_DECLARE_METATYPE(Ordered)

class TestRepeatOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixture::useRussianLocale(); }
    void putsTheOrderIntoTheCart_data();
    void putsTheOrderIntoTheCart();
    void postsAPendingCartEditFirst();
};

void TestRepeatOrder::putsTheOrderIntoTheCart_data()
{
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QList<fixture::CartLine>>("cartBefore");
    QTest::addColumn<QList<Ordered>>("ordered");
    QTest::addColumn<QList<fixture::CartLine>>("cartAfter");
    QTest::addColumn<QStringList>("gone");

    const QVariant unsent;
    // The cases mix never-sent orders (null number) and sent ones, and the expected results follow
    // the same rules for either.
    const QVariant sent = QStringLiteral("A-17");
    const fixture::CartLine bandage1{101, QStringLiteral("Бинт стерильный"), 10.0, Rub, 1, {}};
    const fixture::CartLine syringe1{104, QStringLiteral("Шприц"), 5.5, Rub, 1, {}};

    // Lines enter the cart in the order's line order, each with its price-list price and currency
    // and its ordered count.
    QTest::newRow("unsent, into an empty cart")
        << unsent << QList<fixture::CartLine>{}
        << QList<Ordered>{{101, QStringLiteral("Бинт стерильный"), 2}, {104, QStringLiteral("Шприц"), 3}}
        << QList<fixture::CartLine>{{101, QStringLiteral("Бинт стерильный"), 10.0, Rub, 2, {}},
                                    {104, QStringLiteral("Шприц"), 5.5, Rub, 3, {}}}
        << QStringList{};
    // A line already in the cart keeps its own price and discount and only grows.
    QTest::newRow("sent, merged with lines in the cart")
        << sent
        << QList<fixture::CartLine>{{104, QStringLiteral("Шприц"), 4.0, Rub, 1, 5.0},
                                    {102, QStringLiteral("Вакцина"), 2.0, Usd, 2, {}}}
        << QList<Ordered>{{101, QStringLiteral("Бинт стерильный"), 1}, {104, QStringLiteral("Шприц"), 3}}
        << QList<fixture::CartLine>{{104, QStringLiteral("Шприц"), 4.0, Rub, 4, 5.0},
                                    {102, QStringLiteral("Вакцина"), 2.0, Usd, 2, {}},
                                    {101, QStringLiteral("Бинт стерильный"), 10.0, Rub, 1, {}}}
        << QStringList{};
    // The saved name is replaced by today's price-list name, and the price becomes 2.0 in currency
    // 2, not the 1.0 stored on the line.
    QTest::newRow("today's name, price and currency")
        << sent << QList<fixture::CartLine>{} << QList<Ordered>{{102, QStringLiteral("Вакцина (старая серия)"), 4}}
        << QList<fixture::CartLine>{{102, QStringLiteral("Вакцина"), 2.0, Usd, 4, {}}} << QStringList{};
    // Item 103 has price 0 and is still added, at that price.
    QTest::newRow("by agreement, added like any other")
        << unsent << QList<fixture::CartLine>{} << QList<Ordered>{{103, QStringLiteral("Корм лечебный"), 5}}
        << QList<fixture::CartLine>{{103, QStringLiteral("Корм лечебный"), 0.0, Rub, 5, {}}} << QStringList{};
    // Items 998 and 999 are not in the price list, so their saved names come back in line order.
    // Bandage 101 merges with its cart line: 1 + 2 = 3.
    QTest::newRow("items gone from the price list")
        << sent << QList<fixture::CartLine>{bandage1}
        << QList<Ordered>{{998, QStringLiteral("Мазь, 50 г"), 1},
                          {101, QStringLiteral("Бинт стерильный"), 2},
                          {999, QStringLiteral("Старый шприц"), 3}}
        << QList<fixture::CartLine>{{101, QStringLiteral("Бинт стерильный"), 10.0, Rub, 3, {}}}
        << QStringList{QStringLiteral("Мазь, 50 г"), QStringLiteral("Старый шприц")};
    // When nothing can be added, the cart stays as it was and only the warning appears.
    QTest::newRow("only gone items leave the cart as it was")
        << unsent << QList<fixture::CartLine>{syringe1} << QList<Ordered>{{997, QStringLiteral("Пластырь"), 1}}
        << QList<fixture::CartLine>{syringe1} << QStringList{QStringLiteral("Пластырь")};
    // A null count adds no row.
    QTest::newRow("a line without a count orders nothing")
        << unsent << QList<fixture::CartLine>{} << QList<Ordered>{{101, QStringLiteral("Бинт стерильный"), QVariant()}}
        << QList<fixture::CartLine>{} << QStringList{};
    QTest::newRow("an order without lines") << sent << QList<fixture::CartLine>{syringe1} << QList<Ordered>{}
                                            << QList<fixture::CartLine>{syringe1} << QStringList{};
}

void TestRepeatOrder::putsTheOrderIntoTheCart()
{
    QFETCH(QVariant, number);
    QFETCH(QList<fixture::CartLine>, cartBefore);
    QFETCH(QList<Ordered>, ordered);
    QFETCH(QList<fixture::CartLine>, cartAfter);
    QFETCH(QStringList, gone);

    fixture::World w;
    for (const fixture::CartLine &line : cartBefore)
        w.addToCart(line);
    auto addLines = [&w](int orderId, const QList<Ordered> &lines) {
        MemTable &details = w.data.user().orderDetails();
        for (const Ordered &o : lines) {
            details.append();
            details.setValue(u"ORDER_ID", orderId);
            details.setValue(u"ID", o.itemId);
            details.setValue(u"NAME", o.name);
            details.setValue(u"COUNT", o.count);
            // Every saved line stores price 1.0, which differs from each price-list price, so a
            // cart price of 1.0 would show that the stored price was used.
            details.setValue(u"ItemPrice", 1.0);
            details.post();
        }
    };
    const int repeated = w.addOrder(number, QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    addLines(repeated, ordered);
    // Lines of another order, before and after, must stay out of the cart.
    const int other = w.addOrder(QVariant(), QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
    // Fifty syringes: if they leaked into the cart, the count for item 104 would be off by 50.
    addLines(other, {{104, QStringLiteral("Шприц"), 50}});
    // Picks the repeated order by its record ID, since it is not the last order added.
    w.data.user().orders().setCurrentRow(w.data.user().orders().rowOfRecId(repeated));
    // The price grid is put on row 3 so the check after the call can tell whether repeatOrder
    // moved it.
    w.data.price().items().setCurrentRow(3);

    // The returned names come in line order and must match the list in the warning.
    QCOMPARE(repeatOrder(w.data.user(), w.data.price(), w.data.cart(), w.data.prompts()), gone);

    MemTable &cart = w.data.cart().table();
    QCOMPARE(cart.recordCount(), cartAfter.size());
    for (int r = 0; r < cartAfter.size(); ++r) {
        const fixture::CartLine &want = cartAfter.at(r);
        QCOMPARE(cart.valueAt(r, u"ItemID").toInt(), want.itemId);
        QCOMPARE(cart.valueAt(r, u"ItemName").toString(), want.name);
        // Price and discount are compared as QVariant rather than converted, so the stored values
        // must match the expected ones as they are.
        QCOMPARE(cart.valueAt(r, u"ItemPrice"), want.price);
        QCOMPARE(cart.valueAt(r, u"CurrId").toInt(), want.currency);
        QCOMPARE(cart.valueAt(r, u"Count").toInt(), want.count);
        QCOMPARE(cart.valueAt(r, u"Discount"), want.discount);
    }
    // No cart row may be left in edit state.
    QVERIFY(!cart.isEditing());
    // The price grid's current item stays where it was.
    QCOMPARE(w.data.price().items().currentRow(), 3);
    // The order itself is not touched.
    QCOMPARE(w.data.user().orderDetails().recordCount(), ordered.size() + 1);

    const auto messages = w.messages();
    if (gone.isEmpty()) {
        QVERIFY(messages.isEmpty());
    } else {
        // Exactly one warning, with an OK button, when something was gone, and none otherwise.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).text, kGone + gone.join(QStringLiteral(", ")));
        QCOMPARE(messages.at(0).icon, Prompts::Icon::Warning);
        QCOMPARE(messages.at(0).buttons, Prompts::Buttons::Ok);
    }
}

// The cart holds the bandage at count 1, the grid has 7 typed but unposted, and the order adds 2.
// The result must be one row of 9, which happens only if the typed 7 is posted before the ordered
// 2 is added to it, rather than being added to 1 or lost.
void TestRepeatOrder::postsAPendingCartEditFirst()
{
    fixture::World w;
    w.addToCart({101, QStringLiteral("Бинт стерильный"), 10.0, Rub, 1, {}});
    const int id = w.addOrder(QVariant(), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    MemTable &details = w.data.user().orderDetails();
    details.append();
    details.setValue(u"ORDER_ID", id);
    details.setValue(u"ID", 101);
    details.setValue(u"NAME", QStringLiteral("Бинт стерильный"));
    details.setValue(u"COUNT", 2);
    details.post();
    // A count typed into the cart grid and not yet posted.
    w.data.cart().table().first();
    w.data.cart().table().edit();
    w.data.cart().table().setValue(u"Count", 7);

    QVERIFY(repeatOrder(w.data.user(), w.data.price(), w.data.cart(), w.data.prompts()).isEmpty());

    QCOMPARE(w.data.cart().table().recordCount(), 1);
    QCOMPARE(w.data.cart().table().valueAt(0, u"Count").toInt(), 9);
}

QTEST_GUILESS_MAIN(TestRepeatOrder)
#include "tst_repeatorder.moc"
