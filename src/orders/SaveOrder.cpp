#include "orders/OrderOps.h"
#include "orders/OrderOpsDetail.h"
#include "orders/OrdersLog.h"

#include "data/DataModule.h"
#include "data/TableWalk.h"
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
void writeOrderLines(DataModule &data, int orderRecId)
{
    MemTable &cart = *data.Cart;
    MemTable &details = *data.OrderDetails;
    const int mainCurrency = data.mainCurrencyId();
    const int currentCurrency = data.currentCurrencyId();

    double total = 0.0;
    bool contractPrice = false;
    int lines = 0;

    if (!cart.isEmpty()) {
        cart.first();
        do {
            const double subTotal = cart.asFloat(u"ItemSubTotal");
            const double subTotalDiscount = cart.asFloat(u"ItemSubTotalDiscount");
            // Any line priced by agreement makes the whole total a contract price;
            // the test looks at the undiscounted amount, the sum at the discounted one.
            if (!contractPrice) {
                if (subTotal > 0.0)
                    total += data.convertAmount(currentCurrency, mainCurrency, subTotalDiscount);
                else
                    contractPrice = true;
            }
            ++lines;

            details.append();
            details.setValue(u"ORDER_ID", orderRecId);
            details.setValue(u"ID", cart.value(u"ItemID"));
            details.setValue(u"NAME", cart.value(u"ItemName"));
            details.setValue(u"COUNT", cart.value(u"Count"));
            details.setValue(u"Discount", cart.asFloat(u"Discount"));
            details.setValue(u"ItemPrice", cart.value(u"ItemPrice"));
            details.setValue(u"ItemCurrency", cart.value(u"CurrId"));
            details.setValue(
                u"PRICE", data.formatAmount(mainCurrency, data.convertAmount(currentCurrency, mainCurrency, subTotal)));
            details.setValue(
                u"PriceDiscount",
                data.formatAmount(mainCurrency, data.convertAmount(currentCurrency, mainCurrency, subTotalDiscount)));
            // Looked up without moving Items: the price grid keeps its selection.
            const QVariant itemId = cart.value(u"ItemID");
            const int itemRow = itemId.isValid() ? data.Items->findRow(u"ID", itemId) : -1;
            if (itemRow >= 0) {
                details.setValue(u"UNITS", data.Items->valueAt(itemRow, u"UNITS").toString());
                details.setValue(u"DESCRIPTION", data.Items->valueAt(itemRow, u"DESCRIPTION").toString());
            }
            details.post();
        } while (cart.moveBy(1) == 1);
    }

    data.emptyCart();

    MemTable &orders = *data.Orders;
    orders.gotoBookmark(orderRecId);
    orders.edit();
    orders.setValue(u"PosCount", lines);
    orders.setValue(u"Price", contractPrice ? DataModule::contractPriceMark() : data.formatAmount(mainCurrency, total));
    orders.post();
}

} // namespace

void saveOrder(DataModule &data, int requisitesPosition, const QString &notes)
{
    MemTable &orders = *data.Orders;
    MemTable &requisites = *data.Requisites;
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
        orders.setValue(u"NOTES", withCrLf(notes));
        orders.setValue(u"DATETIME", QDateTime::currentDateTime());
        orders.post();
        orderRecId = orders.recId();
    } catch (const std::exception &e) {
        if (orders.state() == MemTable::State::Insert)
            orders.cancel();
        orderops::showError(data, e);
        return;
    }

    QString failure;
    {
        ViewsSuspended suspended(*data.Cart);
        try {
            writeOrderLines(data, orderRecId);
        } catch (const std::exception &e) {
            failure = errorText(e);
            // The lines already posted stay; a half-made row does not.
            if (data.OrderDetails->isEditing())
                data.OrderDetails->cancel();
            if (orders.isEditing())
                orders.cancel();
        }
    }
    try {
        data.saveUserData();
    } catch (const std::exception &e) {
        // The user is told of the first failure only.
        if (failure.isEmpty())
            failure = errorText(e);
        else
            qCWarning(lcOrders).noquote() << "user data not saved after a failed order:" << errorReason(e);
    }
    if (!failure.isEmpty())
        data.prompts().messageBox(failure, QString(), Prompts::Icon::Error, Prompts::Buttons::Ok);
}
