#include "orders/OrderOps.h"
#include "orders/OrdersLog.h"

#include "data/DataModule.h"
#include "data/TableWalk.h"
#include "data/ViewsSuspended.h"

namespace {

struct OrderLine
{
    QVariant itemId;
    QString name;
    int count = 0;
};

// The current order's lines in table order, read without moving OrderDetails.
QList<OrderLine> linesOfCurrentOrder(DataModule &data)
{
    QList<OrderLine> lines;
    MemTable &orders = *data.Orders;
    if (!orders.isOpen() || orders.isEmpty())
        return lines;
    const int orderId = orders.recId();
    const MemTable &details = *data.OrderDetails;
    const int orderField = details.fieldIndex(u"ORDER_ID");
    const int idField = details.fieldIndex(u"ID");
    const int nameField = details.fieldIndex(u"NAME");
    const int countField = details.fieldIndex(u"COUNT");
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
void addToCart(DataModule &data, int itemId, int itemRow, int count)
{
    MemTable &cart = *data.Cart;
    MemTable &items = *data.Items;
    const int present = cart.findRow(u"ItemID", itemId);
    if (present >= 0) {
        cart.setCurrentRow(present);
        cart.edit();
        const QVariant was = cart.value(u"Count");
        cart.setValue(u"Count", (was.isValid() ? was.toInt() : 0) + count);
        cart.post();
        return;
    }
    cart.append();
    try {
        cart.setValue(u"ItemID", itemId);
        cart.setValue(u"Count", count);
        cart.setValue(u"ItemName", items.valueAt(itemRow, u"NAME").toString());
        cart.setValue(u"ItemPrice", items.valueAt(itemRow, u"PRICE"));
        const QVariant currency = items.valueAt(itemRow, u"CURRENCY_ID");
        cart.setValue(u"CurrId", currency.isValid() ? currency.toInt() : 0);
        cart.post();
    } catch (...) {
        // No half-made line stays behind.
        cart.cancel();
        throw;
    }
}

} // namespace

QStringList repeatOrder(DataModule &data)
{
    const QList<OrderLine> lines = linesOfCurrentOrder(data);
    QStringList missing;
    {
        MemTable &cart = *data.Cart;
        if (cart.isEditing())
            cart.post();
        ViewsSuspended suspended(cart);
        for (const OrderLine &line : lines) {
            const int itemRow = line.itemId.isValid() ? data.Items->findRow(u"ID", line.itemId) : -1;
            if (itemRow < 0) {
                missing.append(line.name.isEmpty() ? line.itemId.toString() : line.name);
                continue;
            }
            // A line without a count orders nothing.
            if (line.count <= 0)
                continue;
            addToCart(data, line.itemId.toInt(), itemRow, line.count);
        }
    }
    if (!missing.isEmpty()) {
        qCInfo(lcOrders).noquote() << "repeated order without" << missing.size() << "item(s) gone from the price list";
        data.prompts().messageBox(QStringLiteral("Эти товары больше не продаются и не добавлены: ") +
                                      missing.join(QStringLiteral(", ")),
                                  QString(), Prompts::Icon::Warning, Prompts::Buttons::Ok);
    }
    return missing;
}
