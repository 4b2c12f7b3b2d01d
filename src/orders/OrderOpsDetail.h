#pragma once

// Helpers shared by the order operations' sources.

#include "data/AppError.h"
#include "data/PriceCatalog.h"
#include "data/Prompts.h"
#include "data/UserData.h"

#include <QVariant>

#include <exception>

namespace orderops {

// What the program's standard error report shows: error icon, the program's title.
inline void showError(Prompts &prompts, const std::exception &e)
{
    prompts.messageBox(errorText(e), QString(), Prompts::Icon::Error, Prompts::Buttons::Ok);
}

// One line of the current order as the exports read it.
struct OrderLine
{
    int row = 0; // in OrderDetails
    QVariant price;
    QVariant count;
    QVariant discount;
    int currencyId = 0;
    // The line's amount in the main currency at today's rates (not the texts stored with
    // the order), the discount taken off.
    double amount = 0.0;
};

// Calls visit(const OrderLine &) for each line of the current order, in table order, and
// returns the order's total. Rows are read in place: the table's cursor and its views stay
// as they are.
template<typename Visit>
double forEachLineOfOrder(const UserData &user, const PriceCatalog &price, int mainCurrency, Visit &&visit)
{
    const MemTable &details = user.orderDetails();
    const int orderId = user.orders().recId();
    const int orderIdField = details.fieldIndex(OrderDetailsField::OrderId);
    double total = 0.0;
    for (int row = 0; row < details.recordCount(); ++row) {
        const QVariant lineOrder = details.valueAt(row, orderIdField);
        if (!lineOrder.isValid() || lineOrder.toInt() != orderId)
            continue;
        OrderLine line;
        line.row = row;
        line.price = details.valueAt(row, OrderDetailsField::ItemPrice);
        line.count = details.valueAt(row, OrderDetailsField::Count);
        line.discount = details.valueAt(row, OrderDetailsField::Discount);
        const QVariant currency = details.valueAt(row, OrderDetailsField::ItemCurrency);
        line.currencyId = currency.isValid() ? currency.toInt() : 0;
        line.amount = price.convertAmount(line.currencyId, mainCurrency,
                                          line.price.toDouble() * (line.count.isValid() ? line.count.toInt() : 0));
        if (line.discount.isValid())
            line.amount *= 1.0 - line.discount.toDouble() / 100.0;
        total += line.amount;
        visit(line);
    }
    return total;
}

} // namespace orderops
