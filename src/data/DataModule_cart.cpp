/*
 * Keeps the Cart table. Adding an item either raises the Count of its existing line or appends a
 * new line copied from the current Items record. A calculation handler derives each line's
 * subtotals in the current currency. Discounts travel between cart lines and the Discounts table,
 * keyed by item ID: storeCartDiscounts writes them out and saves the user data, and
 * applyStoredDiscounts copies them back onto the cart.
 */
#include "data/DataModule.h"

#include "data/AppError.h"
#include "data/DataLog.h"
#include "data/TableWalk.h"

void DataModule::addToCart(int itemId)
{
    // An unposted edit is committed first, so that the search and the edit or append that follow
    // start from a posted record.
    if (Cart->isEditing())
        Cart->post();
    // An item already in the cart only has its Count raised by one; a null Count counts as 0.
    if (Cart->locate(u"ItemID", itemId)) {
        Cart->edit();
        const QVariant count = Cart->value(u"Count");
        Cart->setValue(u"Count", (count.isValid() ? count.toInt() : 0) + 1);
        Cart->post();
        return;
    }
    Cart->append();
    try {
        Cart->setValue(u"ItemID", itemId);
        Cart->setValue(u"Count", 1);
        // Name, price and currency come from the current Items record, not from itemId, so Items
        // must be positioned on that item.
        Cart->setValue(u"ItemName", Items->asString(u"NAME"));
        Cart->setValue(u"ItemPrice", Items->value(u"PRICE"));
        const QVariant currency = Items->value(u"CURRENCY_ID");
        Cart->setValue(u"CurrId", currency.isValid() ? currency.toInt() : 0);
        Cart->post();
    } catch (const std::exception &) {
        // A line that cannot be made is dropped without a word; the cart stays as it was.
        qCInfo(lcData).noquote() << "item" << itemId
                                 << "not added to the cart:" << errorReason(std::current_exception());
        Cart->cancel();
    }
}

// ItemSubTotal is price times count, converted from the item's currency to the current one;
// ItemSubTotalDiscount takes Discount as a percentage off it. Price 5, count 3 and equal rates
// give 15, and a Discount of 10 gives 13.5.
void DataModule::cartCalcFields(CalcRecord &rec)
{
    const QVariant price = rec.value(u"ItemPrice");
    const QVariant count = rec.value(u"Count");
    const QVariant currency = rec.value(u"CurrId");
    const double amount = (price.isValid() ? price.toDouble() : 0.0) * (count.isValid() ? count.toInt() : 0);
    const double subTotal = convertAmount(currency.isValid() ? currency.toInt() : 0, currentCurrencyId(), amount);
    rec.setValue(u"ItemSubTotal", subTotal);
    const QVariant discount = rec.value(u"Discount");
    if (!discount.isValid())
        rec.setValue(u"ItemSubTotalDiscount", subTotal);
    else
        rec.setValue(u"ItemSubTotalDiscount", (1.0 - discount.toDouble() / 100.0) * subTotal);
}

void DataModule::storeCartDiscounts()
{
    try {
        TableWalk walk(*Cart);
        if (!Cart->isEmpty()) {
            Cart->first();
            // moveBy returns how many records it moved, so any result other than 1 means the last
            // line has been handled.
            do {
                const QVariant idValue = Cart->value(u"ItemID");
                const int id = idValue.isValid() ? idValue.toInt() : 0;
                // A cart item without a stored discount gets a new Discounts record, which append
                // leaves in editing; hence the conditional edit below.
                if (!Discounts->locate(u"ID", id)) {
                    Discounts->append();
                    Discounts->setValue(u"ID", id);
                }
                if (!Discounts->isEditing())
                    Discounts->edit();
                // A null Discount is stored as well, so clearing a discount in the cart clears the
                // stored one.
                Discounts->setValue(u"DISCOUNT", Cart->value(u"Discount"));
                Discounts->post();
            } while (Cart->moveBy(1) == 1);
        }
    } catch (...) {
        // A half-made discount record must not be posted by the next search.
        Discounts->cancel();
        // User data is saved on failure too, which keeps the records posted before the error, and
        // the error then goes on to the caller.
        saveUserData();
        throw;
    }
    saveUserData();
}

void DataModule::applyStoredDiscounts()
{
    TableWalk walk(*Cart);
    if (Cart->isEmpty())
        return;
    Cart->first();
    do {
        const QVariant idValue = Cart->value(u"ItemID");
        const int row = Discounts->findRow(u"ID", idValue.isValid() ? idValue.toInt() : 0);
        // Lines whose item has no stored discount keep their current Discount.
        if (row >= 0) {
            if (!Cart->isEditing())
                Cart->edit();
            Cart->setValue(u"Discount", Discounts->valueAt(row, u"DISCOUNT"));
            Cart->post();
        }
    } while (Cart->moveBy(1) == 1);
}

void DataModule::emptyCart()
{
    // Closing and reopening the table is how the cart is emptied here.
    Cart->close();
    Cart->open();
}
