/*
 * Builds an in-memory program state for the order tests. World opens the user tables and installs
 * scripted prompts that take their answers from its own script and record each prompt shown there.
 * It then fills two currencies, four price-list items and two requisites rows. Tests add cart
 * lines, order rows and order lines through its helpers, call the order operations on data, and
 * then inspect script.shown, usually through messages(). CartLine describes one cart row and is
 * registered as a metatype so that lists of it can be QTest data columns.
 */
#pragma once

// The program's data with two currencies, a small price list, two requisites rows and
// scripted prompts, for the order tests.

#include "data/AppData.h"
#include "support/data/ScriptedPrompts.h"
#include "support/data/TestEnv.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>

#include <memory>
#include <vector>

namespace fixture {

// Currency 1: main, "руб." after the amount, rate 1. Currency 2: "$" before, rate 30.
constexpr int Rub = 1;
constexpr int Usd = 2;

// One cart row, as addToCart writes it and the repeat tests compare it. Price and discount are
// QVariant so a line can leave them null, and a default-built line is one piece in the main
// currency.
struct CartLine
{
    int itemId = 0;
    QString name;
    QVariant price;
    int currency = Rub;
    int count = 1;
    QVariant discount;
};

inline void useRussianLocale()
{
    // Called in initTestCase before any World exists, so code under test formats numbers and dates
    // with the conventions the expected texts assume, such as 05.03.2024.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

class World
{
public:
    World()
    {
        // Tables must be open before any records are replaced or appended below.
        data.user().openTables(UserData::tableNames());
        data.setPrompts(std::make_unique<ScriptedPrompts>(&script));

        std::vector<std::vector<QVariant>> currencies;
        currencies.push_back({Rub, true, QVariant(), QStringLiteral("руб."), 1.0, QStringLiteral("Рубль")});
        currencies.push_back({Usd, false, QStringLiteral("$"), QVariant(), 30.0, QStringLiteral("Доллар")});
        data.price().currencies().replaceRecords(std::move(currencies));
        // Called only after the currency rows exist; currency 1 is the row flagged true.
        data.price().locateMainCurrency();

        // ID, CATEGORY_ID, NAME, DESCRIPTION, UNITS, CURRENCY_ID, PRICE
        std::vector<std::vector<QVariant>> items;
        items.push_back(
            {101, 1, QStringLiteral("Бинт стерильный"), QStringLiteral("Перевязка"), QStringLiteral("шт."), Rub, 10.0});
        items.push_back(
            {102, 1, QStringLiteral("Вакцина"), QStringLiteral("Профилактика"), QStringLiteral("фл."), Usd, 2.0});
        // Item 103 has price 0, the case the repeat tests call by agreement.
        items.push_back({103, 2, QStringLiteral("Корм лечебный"), QVariant(), QStringLiteral("кг"), Rub, 0.0});
        items.push_back({104, 2, QStringLiteral("Шприц"), QStringLiteral("Инъекции"), QStringLiteral("уп."), Rub, 5.5});
        data.price().items().replaceRecords(std::move(items));

        // ID, NAME, ADDR_YUR, ADDR_POST, INN, KPP, PHONE, EMAIL
        std::vector<std::vector<QVariant>> requisites;
        requisites.push_back({7, QStringLiteral("ООО «Ветсервис»"), QStringLiteral("г. Тверь, ул. Советская, 1"),
                              QStringLiteral("170000, г. Тверь, а/я 5"), QStringLiteral("6901234567"),
                              QStringLiteral("690101001"), QStringLiteral("+7 4822 123456"),
                              QStringLiteral("vet@example.ru")});
        // This row leaves ID, postal address, KPP and email null, so an order copied from it
        // carries nulls in those columns.
        requisites.push_back({QVariant(), QStringLiteral("ИП Петров"), QStringLiteral("г. Клин"), QVariant(),
                              QStringLiteral("500100200300"), QVariant(), QStringLiteral("8-800"), QVariant()});
        data.user().requisites().replaceRecords(std::move(requisites));
    }

    // Appends and posts each row at once, so this helper never leaves the cart in edit state; rows
    // keep the order of the calls.
    void addToCart(const CartLine &line)
    {
        MemTable &cart = data.cart().table();
        cart.append();
        cart.setValue(u"ItemID", line.itemId);
        cart.setValue(u"ItemName", line.name);
        cart.setValue(u"ItemPrice", line.price);
        cart.setValue(u"CurrId", line.currency);
        cart.setValue(u"Count", line.count);
        cart.setValue(u"Discount", line.discount);
        cart.post();
    }

    // An order row written directly, for the tests that read orders.
    int addOrder(const QVariant &number, const QVariant &stamp, int requisitesRow = 0)
    {
        MemTable &orders = data.user().orders();
        orders.append();
        // Copies the eight requisites columns of the chosen row into the order under the same
        // names.
        for (const char16_t *name : {u"ID", u"NAME", u"ADDR_YUR", u"ADDR_POST", u"INN", u"KPP", u"PHONE", u"EMAIL"})
            orders.setValue(name, data.user().requisites().valueAt(requisitesRow, name));
        orders.setValue(u"NUMBER", number);
        orders.setValue(u"DATETIME", stamp);
        orders.post();
        // The delete tests use these IDs directly as ORDER_ID, so they expect the first order to
        // get 1, the next 2, and so on.
        return orders.recId();
    }

    // The caller's orderId is the only thing that ties the line to an order; the display fields
    // are stored as given.
    void addDetail(int orderId, const QString &name, const QVariant &price, int currency, const QVariant &count,
                   const QVariant &discount, const QVariant &priceDiscount)
    {
        MemTable &details = data.user().orderDetails();
        details.append();
        details.setValue(u"ORDER_ID", orderId);
        details.setValue(u"NAME", name);
        details.setValue(u"ItemPrice", price);
        details.setValue(u"ItemCurrency", currency);
        details.setValue(u"COUNT", count);
        details.setValue(u"Discount", discount);
        details.setValue(u"PriceDiscount", priceDiscount);
        details.post();
    }

    QList<ScriptedPrompts::Shown> messages() const
    {
        QList<ScriptedPrompts::Shown> out;
        // Keeps only message-kind prompts, so confirm-kind questions are not counted; the delete
        // tests expect the second of their two questions to appear here.
        for (const auto &s : script.shown)
            if (s.kind == u"message")
                out.append(s);
        return out;
    }

    // In this declaration order, home and script are constructed before data and destroyed after
    // it, so the prompts installed in data never outlive script.
    TestDataHome home;
    ScriptedPrompts::Script script;
    AppData data;
};

} // namespace fixture

Q_DECLARE_METATYPE(fixture::CartLine)
