#include "orders/OrderOps.h"
#include "orders/OrderOpsDetail.h"
#include "orders/OrdersLog.h"

#include "data/Cart.h"
#include "data/PriceCatalog.h"
#include "data/TableWalk.h"
#include "data/UserData.h"
#include "data/ViewsSuspended.h"

#include <QDateTime>

namespace {

// The notes box of a Windows program hands its text over with CR LF line breaks,
// and the RTF export turns exactly those into paragraphs; a bare LF from the
// editor is brought to the same form.
QString withCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            out += u'\r';
        out += c;
    }
    return out;
}

// The order's own rows, written while the cart's views stay still.
void writeOrderLines(UserData &user, const PriceCatalog &price, Cart &cartData, int orderRecId)
{
    MemTable &cart = cartData.table();
    MemTable &details = user.orderDetails();
    const MemTable &items = price.items();
    const int mainCurrency = price.mainCurrencyId();
    const int currentCurrency = price.currentCurrencyId();

    double total = 0.0;
    bool contractPrice = false;
    int lines = 0;

    if (!cart.isEmpty()) {
        cart.first();
        do {
            const double subTotal = cart.asFloat(CartField::ItemSubTotal);
            const double subTotalDiscount = cart.asFloat(CartField::ItemSubTotalDiscount);
            // Any line priced by agreement makes the whole total a contract price;
            // the test looks at the undiscounted amount, the sum at the discounted one.
            if (!contractPrice) {
                if (subTotal > 0.0)
                    total += price.convertAmount(currentCurrency, mainCurrency, subTotalDiscount);
                else
                    contractPrice = true;
            }
            ++lines;

            details.append();
            details.setValue(OrderDetailsField::OrderId, orderRecId);
            details.setValue(OrderDetailsField::Id, cart.value(CartField::ItemId));
            details.setValue(OrderDetailsField::Name, cart.value(CartField::ItemName));
            details.setValue(OrderDetailsField::Count, cart.value(CartField::Count));
            details.setValue(OrderDetailsField::Discount, cart.asFloat(CartField::Discount));
            details.setValue(OrderDetailsField::ItemPrice, cart.value(CartField::ItemPrice));
            details.setValue(OrderDetailsField::ItemCurrency, cart.value(CartField::CurrencyId));
            details.setValue(
                OrderDetailsField::Price,
                price.formatAmount(mainCurrency, price.convertAmount(currentCurrency, mainCurrency, subTotal)));
            details.setValue(
                OrderDetailsField::PriceDiscount,
                price.formatAmount(mainCurrency, price.convertAmount(currentCurrency, mainCurrency, subTotalDiscount)));
            // Looked up without moving Items: the price grid keeps its selection.
            const QVariant itemId = cart.value(CartField::ItemId);
            const int itemRow = itemId.isValid() ? items.findRow(ItemsField::Id, itemId) : -1;
            if (itemRow >= 0) {
                details.setValue(OrderDetailsField::Units, items.valueAt(itemRow, ItemsField::Units).toString());
                details.setValue(OrderDetailsField::Description,
                                 items.valueAt(itemRow, ItemsField::Description).toString());
            }
            details.post();
        } while (cart.moveBy(1) == 1);
    }

    cartData.clear(CartChange::OrderSaved);

    MemTable &orders = user.orders();
    orders.gotoBookmark(orderRecId);
    orders.edit();
    orders.setValue(OrdersField::PositionCount, lines);
    orders.setValue(OrdersField::Price,
                    contractPrice ? PriceCatalog::contractPriceMark() : price.formatAmount(mainCurrency, total));
    orders.post();
}

} // namespace

void saveOrder(UserData &user, const PriceCatalog &price, Cart &cart, Prompts &prompts, int requisitesPosition,
               const QString &notes)
{
    MemTable &orders = user.orders();
    MemTable &requisites = user.requisites();
    int orderRecId = 0;
    try {
        if (requisitesPosition > 0)
            requisites.setRecNo(requisitesPosition);
        orders.append();
        // Orders begins with the requisites' eight fields in the same order.
        const QList<int> source = requisites.dataFieldIndexes();
        for (int slot = 0; slot < 8 && slot < source.size(); ++slot) {
            const QString &name = requisites.field(source.at(slot)).name;
            orders.setValue(name, requisites.value(name));
        }
        orders.setValue(OrdersField::Notes, withCrLf(notes));
        orders.setValue(OrdersField::DateTime, QDateTime::currentDateTime());
        orders.post();
        orderRecId = orders.recId();
    } catch (const std::exception &e) {
        if (orders.state() == MemTable::State::Insert)
            orders.cancel();
        orderops::showError(prompts, e);
        return;
    }

    QString failure;
    {
        ViewsSuspended suspended(cart.table());
        try {
            writeOrderLines(user, price, cart, orderRecId);
        } catch (const std::exception &e) {
            failure = errorText(e);
            // The lines already posted stay; a half-made row does not.
            if (user.orderDetails().isEditing())
                user.orderDetails().cancel();
            if (orders.isEditing())
                orders.cancel();
        }
    }
    try {
        user.save();
    } catch (const std::exception &e) {
        // The user is told of the first failure only.
        if (failure.isEmpty())
            failure = errorText(e);
        else
            qCWarning(lcOrders).noquote() << "user data not saved after a failed order:" << errorReason(e);
    }
    if (!failure.isEmpty())
        prompts.messageBox(failure, QString(), Prompts::Icon::Error, Prompts::Buttons::Ok);
}
