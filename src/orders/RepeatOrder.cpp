#include "orders/OrderOps.h"
#include "orders/OrdersLog.h"

#include "data/Cart.h"
#include "data/PriceCatalog.h"
#include "data/Prompts.h"
#include "data/TableWalk.h"
#include "data/UserData.h"
#include "data/ViewsSuspended.h"

namespace {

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
        const QVariant count = details.valueAt(row, countField);
        lines.append({details.valueAt(row, idField), details.valueAt(row, nameField).toString(),
                      count.isValid() ? count.toInt() : 0});
    }
    return lines;
}

// Adds `count` units of the item in row `itemRow` of Items, the way the add button
// does for one: onto the item's cart line, or as a new line at the item's price of
// today. Items is read by row and not moved, so the price grid keeps its place.
void addToCart(MemTable &cart, const MemTable &items, int itemId, int itemRow, int count)
{
    const int present = cart.findRow(CartField::ItemId, itemId);
    if (present >= 0) {
        cart.setCurrentRow(present);
        cart.edit();
        const QVariant was = cart.value(CartField::Count);
        cart.setValue(CartField::Count, (was.isValid() ? was.toInt() : 0) + count);
        cart.post();
        return;
    }
    cart.append();
    try {
        cart.setValue(CartField::ItemId, itemId);
        cart.setValue(CartField::Count, count);
        cart.setValue(CartField::ItemName, items.valueAt(itemRow, ItemsField::Name).toString());
        cart.setValue(CartField::ItemPrice, items.valueAt(itemRow, ItemsField::Price));
        const QVariant currency = items.valueAt(itemRow, ItemsField::CurrencyId);
        cart.setValue(CartField::CurrencyId, currency.isValid() ? currency.toInt() : 0);
        cart.post();
    } catch (...) {
        // No half-made line stays behind.
        cart.cancel();
        throw;
    }
}

} // namespace

QStringList repeatOrder(const UserData &user, const PriceCatalog &price, Cart &cartData, Prompts &prompts)
{
    const QList<OrderLine> lines = linesOfCurrentOrder(user);
    const MemTable &items = price.items();
    QStringList missing;
    {
        MemTable &cart = cartData.table();
        if (cart.isEditing())
            cart.post();
        ViewsSuspended suspended(cart);
        for (const OrderLine &line : lines) {
            const int itemRow = line.itemId.isValid() ? items.findRow(ItemsField::Id, line.itemId) : -1;
            if (itemRow < 0) {
                missing.append(line.name.isEmpty() ? line.itemId.toString() : line.name);
                continue;
            }
            // A line without a count orders nothing.
            if (line.count <= 0)
                continue;
            addToCart(cart, items, line.itemId.toInt(), itemRow, line.count);
        }
    }
    if (!missing.isEmpty()) {
        qCInfo(lcOrders).noquote() << "repeated order without" << missing.size() << "item(s) gone from the price list";
        prompts.messageBox(QStringLiteral("Эти товары больше не продаются и не добавлены: ") +
                               missing.join(QStringLiteral(", ")),
                           QString(), Prompts::Icon::Warning, Prompts::Buttons::Ok);
    }
    return missing;
}
