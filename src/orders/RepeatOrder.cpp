/*
 * Refills the cart from the current order. The order's lines are first copied out of OrderDetails,
 * then each line is looked up by item ID in today's price list. Each line found is added through
 * Cart::addItem inside a single cart change. Lines whose item is gone are collected, logged, shown
 * once and returned.
 */
#include "orders/OrderOps.h"
#include "orders/OrdersLog.h"

#include "data/Cart.h"
#include "data/PriceCatalog.h"
#include "data/Prompts.h"
#include "data/TableWalk.h"
#include "data/UserData.h"
#include "data/ViewsSuspended.h"

namespace {

// A copy of one order line. The item ID stays a QVariant so a missing ID can be told apart from ID
// 0.
struct OrderLine
{
    QVariant itemId;
    QString name;
    int count = 0;
};

// The current order's lines in table order, read without moving OrderDetails.
QList<OrderLine> linesOfCurrentOrder(const UserData &user)
{
    QList<OrderLine> lines;
    const MemTable &orders = user.orders();
    // A closed or empty Orders table yields no lines, so repeatOrder changes nothing and reports
    // nothing.
    if (!orders.isOpen() || orders.isEmpty())
        return lines;
    const int orderId = orders.recId();
    const MemTable &details = user.orderDetails();
    const int orderField = details.fieldIndex(OrderDetailsField::OrderId);
    const int idField = details.fieldIndex(OrderDetailsField::Id);
    const int nameField = details.fieldIndex(OrderDetailsField::Name);
    const int countField = details.fieldIndex(OrderDetailsField::Count);
    for (int row = 0; row < details.recordCount(); ++row) {
        const QVariant owner = details.valueAt(row, orderField);
        if (!owner.isValid() || owner.toInt() != orderId)
            continue;
        // A line with no stored count reads as 0, which repeatOrder skips without calling it
        // missing.
        const QVariant count = details.valueAt(row, countField);
        lines.append({details.valueAt(row, idField), details.valueAt(row, nameField).toString(),
                      count.isValid() ? count.toInt() : 0});
    }
    return lines;
}

} // namespace

QStringList repeatOrder(const UserData &user, const PriceCatalog &price, Cart &cartData, Prompts &prompts)
{
    const QList<OrderLine> lines = linesOfCurrentOrder(user);
    const MemTable &items = price.items();
    QStringList missing;
    {
        // One change of the cart, however many lines; the views redraw once.
        Cart::ChangeScope change(cartData, CartChange::Repeat);
        ViewsSuspended suspended(cartData.table());
        for (const OrderLine &line : lines) {
            // A line without an item ID can never match and is reported as missing, like an item
            // no longer in the price list.
            const int itemRow = line.itemId.isValid() ? items.findRow(ItemsField::Id, line.itemId) : -1;
            if (itemRow < 0) {
                // The stored name identifies the line in the message; a nameless line falls back
                // to its item ID as text.
                missing.append(line.name.isEmpty() ? line.itemId.toString() : line.name);
                continue;
            }
            // A line without a count orders nothing.
            if (line.count <= 0)
                continue;
            // The same item on two lines is added twice. The counts add up in the one cart line,
            // capped at Cart::maxCount.
            cartData.addItem(line.itemId.toInt(), line.count);
        }
    }
    // This runs after the change scope has closed, so the cart is already updated and redrawn when
    // the warning appears.
    if (!missing.isEmpty()) {
        // Logged at info level, which the category hides unless it is enabled.
        qCInfo(lcOrders).noquote() << "repeated order without" << missing.size() << "item(s) gone from the price list";
        prompts.messageBox(Cart::goneItemsText(missing), QString(), Prompts::Icon::Warning, Prompts::Buttons::Ok);
    }
    return missing;
}
