#include "data/Cart.h"

#include "data/AppError.h"
#include "data/DataLog.h"
#include "data/PriceCatalog.h"
#include "data/TableWalk.h"
#include "data/UserData.h"

Cart::Cart(const PriceCatalog &price, UserData &user, QObject *parent) : QObject(parent), m_price(price), m_user(user)
{
    setObjectName(QStringLiteral("cart"));
    using FT = FieldType;
    m_table = new MemTable(QStringLiteral("Cart"), this);
    m_table->addField(FieldDef::data(CartField::ItemId, FT::Integer));
    m_table->addField(FieldDef::data(CartField::ItemName, FT::String, 256));
    m_table->addField(FieldDef::data(CartField::ItemPrice, FT::Float));
    m_table->addField(FieldDef::data(CartField::Count, FT::Integer));
    m_table->addField(FieldDef::calculated(CartField::ItemSubTotal, FT::Float));
    m_table->addField(FieldDef::data(CartField::CurrencyId, FT::Integer));
    m_table->addField(FieldDef::data(CartField::Discount, FT::Float));
    m_table->addField(FieldDef::calculated(CartField::ItemSubTotalDiscount, FT::Float));
    m_table->addIndex(CartField::ItemId);
    m_table->onCalcFields = [this](CalcRecord &rec) { calcFields(rec); };
    m_table->open();
}

Cart::~Cart() = default;

void Cart::addItem(int itemId)
{
    const MemTable &items = m_price.items();
    if (m_table->isEditing())
        m_table->post();
    if (m_table->locate(CartField::ItemId, itemId)) {
        m_table->edit();
        const QVariant count = m_table->value(CartField::Count);
        m_table->setValue(CartField::Count, (count.isValid() ? count.toInt() : 0) + 1);
        m_table->post();
        return;
    }
    m_table->append();
    try {
        m_table->setValue(CartField::ItemId, itemId);
        m_table->setValue(CartField::Count, 1);
        m_table->setValue(CartField::ItemName, items.asString(ItemsField::Name));
        m_table->setValue(CartField::ItemPrice, items.value(ItemsField::Price));
        const QVariant currency = items.value(ItemsField::CurrencyId);
        m_table->setValue(CartField::CurrencyId, currency.isValid() ? currency.toInt() : 0);
        m_table->post();
    } catch (const std::exception &) {
        // A line that cannot be made is dropped without a word; the cart stays as it was.
        qCInfo(lcData).noquote() << "item" << itemId
                                 << "not added to the cart:" << errorReason(std::current_exception());
        m_table->cancel();
    }
}

void Cart::calcFields(CalcRecord &rec) const
{
    const QVariant price = rec.value(CartField::ItemPrice);
    const QVariant count = rec.value(CartField::Count);
    const QVariant currency = rec.value(CartField::CurrencyId);
    const double amount = (price.isValid() ? price.toDouble() : 0.0) * (count.isValid() ? count.toInt() : 0);
    const double subTotal =
        m_price.convertAmount(currency.isValid() ? currency.toInt() : 0, m_price.currentCurrencyId(), amount);
    rec.setValue(CartField::ItemSubTotal, subTotal);
    const QVariant discount = rec.value(CartField::Discount);
    if (!discount.isValid())
        rec.setValue(CartField::ItemSubTotalDiscount, subTotal);
    else
        rec.setValue(CartField::ItemSubTotalDiscount, (1.0 - discount.toDouble() / 100.0) * subTotal);
}

void Cart::storeDiscounts()
{
    MemTable &discounts = m_user.discounts();
    try {
        TableWalk walk(*m_table);
        if (!m_table->isEmpty()) {
            m_table->first();
            do {
                const QVariant idValue = m_table->value(CartField::ItemId);
                const int id = idValue.isValid() ? idValue.toInt() : 0;
                if (!discounts.locate(DiscountsField::Id, id)) {
                    discounts.append();
                    discounts.setValue(DiscountsField::Id, id);
                }
                if (!discounts.isEditing())
                    discounts.edit();
                discounts.setValue(DiscountsField::Discount, m_table->value(CartField::Discount));
                discounts.post();
            } while (m_table->moveBy(1) == 1);
        }
    } catch (...) {
        // A half-made discount record must not be posted by the next search.
        discounts.cancel();
        m_user.save();
        throw;
    }
    m_user.save();
}

void Cart::applyStoredDiscounts()
{
    const MemTable &discounts = m_user.discounts();
    TableWalk walk(*m_table);
    if (m_table->isEmpty())
        return;
    m_table->first();
    do {
        const QVariant idValue = m_table->value(CartField::ItemId);
        const int row = discounts.findRow(DiscountsField::Id, idValue.isValid() ? idValue.toInt() : 0);
        if (row >= 0) {
            if (!m_table->isEditing())
                m_table->edit();
            m_table->setValue(CartField::Discount, discounts.valueAt(row, DiscountsField::Discount));
            m_table->post();
        }
    } while (m_table->moveBy(1) == 1);
}

void Cart::clear()
{
    m_table->close();
    m_table->open();
}

Cart::Totals Cart::totalsFor(QStringView sumField) const
{
    Totals totals;
    const int n = m_table->recordCount();
    if (n == 0)
        return totals;
    const int sumIndex = m_table->fieldIndex(sumField);
    const int subIndex = m_table->fieldIndex(CartField::ItemSubTotal);
    double sum = 0.0;
    std::optional<double> minimum;
    for (int r = 0; r < n; ++r) {
        sum += m_table->valueAt(r, sumIndex).toDouble();
        const QVariant sub = m_table->valueAt(r, subIndex);
        if (sub.isValid() && (!minimum || sub.toDouble() < *minimum))
            minimum = sub.toDouble();
    }
    totals.visible = true;
    totals.sumText = m_price.formatAmount(m_price.currentCurrencyId(), sum);
    if (minimum)
        totals.showNote = (*minimum == 0.0);
    return totals;
}
