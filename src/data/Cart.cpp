/*
 * Keeps the cart's lines in an in-memory table and turns every change to them into one changed
 * signal. Operations of the cart open a ChangeScope, which counts nesting in m_scopes. While any
 * scope is open, the table's own row signals are ignored, and the outermost scope's destructor
 * emits a single changed. Edits made directly on the table outside a scope are reported one by one
 * through followTable. Amounts come from calcFields, which the table calls per record and which
 * uses the price list's withdrawn items and currency conversion.
 */
#include "data/Cart.h"

#include "data/AppError.h"
#include "data/DataLog.h"
#include "data/PriceCatalog.h"
#include "data/TableWalk.h"
#include "data/UserData.h"
#include "data/ViewsSuspended.h"

#include <algorithm>
#include <utility>

// The two calculated fields hold no stored value; the table fills them through the onCalcFields
// handler set below.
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
    followTable();
}

Cart::~Cart() = default;

Cart::ChangeScope::ChangeScope(Cart &cart, CartChange why, QString what)
    : m_cart(cart), m_why(why), m_what(std::move(what))
{
    // Scopes nest: an operation called inside another's scope only raises the count. Only the
    // destructor that brings it back to 0 emits, with the outermost scope's reason and text.
    ++m_cart.m_scopes;
}

Cart::ChangeScope::~ChangeScope()
{
    if (--m_cart.m_scopes == 0)
        emit m_cart.changed(m_why, m_what);
}

void Cart::followTable()
{
    // Edits made on the table itself (the grids' editors and delete buttons) are
    // changes of their own; the cart's operations announce theirs once, at the end.
    connect(m_table, &MemTable::rowChanged, this, [this](int row) { tableChanged(CartChange::Edit, row); });
    connect(m_table, &MemTable::rowInserted, this, [this](int row) { tableChanged(CartChange::Edit, row); });
    // The name is read before the row disappears, since rowRemoved no longer has it; inside a
    // scope the operation supplies its own text.
    connect(m_table, &MemTable::rowAboutToBeRemoved, this, [this](int row) {
        if (m_scopes == 0)
            m_removedName = nameAt(row);
    });
    connect(m_table, &MemTable::rowRemoved, this, [this](int) { tableChanged(CartChange::Remove, -1); });
    connect(m_table, &MemTable::modelReset, this, [this] { tableChanged(CartChange::Edit, -1); });
}

void Cart::tableChanged(CartChange why, int row)
{
    if (m_scopes > 0)
        return;
    // std::exchange empties the kept name, so a later removal reported without a fresh name does
    // not repeat it.
    const QString what = why == CartChange::Remove ? std::exchange(m_removedName, QString()) : nameAt(row);
    emit changed(why, what);
}

QString Cart::nameAt(int row) const
{
    // Row -1, passed for resets and removals, and any row past the end give an empty name.
    if (row < 0 || row >= m_table->recordCount())
        return QString();
    return m_table->valueAt(row, CartField::ItemName).toString();
}

bool Cart::addItem(int itemId, int count)
{
    const MemTable &items = m_price.items();
    // A closed price list counts as not having the item.
    const int itemRow = items.isOpen() ? items.findRow(ItemsField::Id, itemId) : -1;
    if (itemRow < 0)
        return false;
    ChangeScope scope(*this, CartChange::Add, items.valueAt(itemRow, ItemsField::Name).toString());
    // A pending edit on the current line is posted before the cursor moves to another row, so the
    // typed value is kept.
    if (m_table->isEditing())
        m_table->post();
    // Capping is judged on the requested count before clamping: 100000 becomes 99999 with a
    // countCapped, and a negative count becomes 0.
    const bool capped = count > maxCount;
    count = qBound(0, count, maxCount);
    const int present = m_table->findRow(CartField::ItemId, itemId);
    if (present >= 0) {
        m_table->setCurrentRow(present);
        const QVariant was = m_table->value(CartField::Count);
        // Summed in 64 bits so a large count cannot overflow int. For example, 99990 already there
        // plus 20 gives 100010, which is stored as 99999, and countCapped is emitted.
        const qint64 sum = qint64(was.isValid() ? was.toInt() : 0) + count;
        m_table->edit();
        m_table->setValue(CartField::Count, int(std::min<qint64>(sum, maxCount)));
        m_table->post();
        if (sum > maxCount)
            emit countCapped(m_table->asString(CartField::ItemName));
        return true;
    }
    // A new line takes the item's current name, price and currency; its discount stays null until
    // one is applied or typed.
    m_table->append();
    try {
        m_table->setValue(CartField::ItemId, itemId);
        m_table->setValue(CartField::Count, count);
        m_table->setValue(CartField::ItemName, items.valueAt(itemRow, ItemsField::Name).toString());
        m_table->setValue(CartField::ItemPrice, items.valueAt(itemRow, ItemsField::Price));
        const QVariant currency = items.valueAt(itemRow, ItemsField::CurrencyId);
        m_table->setValue(CartField::CurrencyId, currency.isValid() ? currency.toInt() : 0);
        m_table->post();
        if (capped)
            emit countCapped(m_table->asString(CartField::ItemName));
    } catch (const std::exception &) {
        // A line that cannot be made is dropped without a word; the cart stays as it was.
        qCInfo(lcData).noquote() << "item" << itemId
                                 << "not added to the cart:" << errorReason(std::current_exception());
        // Cancelling drops the appended record that was never posted.
        m_table->cancel();
        return false;
    }
    return true;
}

QList<CartLine> Cart::lines() const
{
    QList<CartLine> out;
    const int n = m_table->recordCount();
    out.reserve(n);
    // Field indexes are looked up once and used for every row.
    const int id = m_table->fieldIndex(CartField::ItemId);
    const int name = m_table->fieldIndex(CartField::ItemName);
    const int price = m_table->fieldIndex(CartField::ItemPrice);
    const int currency = m_table->fieldIndex(CartField::CurrencyId);
    const int count = m_table->fieldIndex(CartField::Count);
    const int discount = m_table->fieldIndex(CartField::Discount);
    for (int r = 0; r < n; ++r) {
        CartLine line;
        line.itemId = m_table->valueAt(r, id).toInt();
        line.name = m_table->valueAt(r, name).toString();
        line.price = m_table->valueAt(r, price);
        line.currencyId = m_table->valueAt(r, currency).toInt();
        line.count = m_table->valueAt(r, count).toInt();
        line.discount = m_table->valueAt(r, discount);
        out.append(line);
    }
    return out;
}

void Cart::replaceLines(const QList<CartLine> &lines, CartChange why)
{
    ChangeScope scope(*this, why);
    // Closing and reopening empties the table. The scope turns the whole refill into one changed
    // of why, emitted even when a line fails and the exception leaves the loop.
    ViewsSuspended suspended(*m_table);
    m_table->close();
    m_table->open();
    for (const CartLine &line : lines) {
        m_table->append();
        try {
            m_table->setValue(CartField::ItemId, line.itemId);
            m_table->setValue(CartField::ItemName, line.name);
            m_table->setValue(CartField::ItemPrice, line.price);
            m_table->setValue(CartField::CurrencyId, line.currencyId);
            m_table->setValue(CartField::Count, qBound(0, line.count, maxCount));
            m_table->setValue(CartField::Discount, line.discount);
            m_table->post();
        } catch (...) {
            m_table->cancel();
            // The failing line's record is cancelled and the error passed on; lines appended
            // before it stay in the table.
            throw;
        }
    }
    // Makes the first line current after the refill; an empty table is left alone.
    if (!m_table->isEmpty())
        m_table->first();
}

bool Cart::isWithdrawnRow(int row) const
{
    const QVariant id = m_table->valueAt(row, CartField::ItemId);
    // A line with a null item id is never counted as withdrawn.
    return id.isValid() && m_price.isWithdrawn(id.toInt());
}

QStringList Cart::withdrawnNames() const
{
    QStringList names;
    for (int r = 0; r < m_table->recordCount(); ++r) {
        if (isWithdrawnRow(r))
            names.append(nameAt(r));
    }
    return names;
}

QStringList Cart::namesBelowOne() const
{
    QStringList names;
    const int count = m_table->fieldIndex(CartField::Count);
    for (int r = 0; r < m_table->recordCount(); ++r) {
        // A null count reads as 0, so such a line is listed too.
        if (m_table->valueAt(r, count).toInt() < 1)
            names.append(nameAt(r));
    }
    return names;
}

void Cart::removeWithdrawn()
{
    // Names are gathered before any line is removed, since they cannot be read afterwards.
    ChangeScope scope(*this, CartChange::Remove, withdrawnNames().join(QStringLiteral(", ")));
    if (m_table->isEditing())
        m_table->post();
    // Walking backwards keeps the indexes of rows not yet visited valid as rows are removed.
    for (int r = m_table->recordCount() - 1; r >= 0; --r) {
        if (isWithdrawnRow(r)) {
            m_table->setCurrentRow(r);
            m_table->remove();
        }
    }
}

QString Cart::goneItemsText(const QStringList &names)
{
    return QStringLiteral("Эти товары больше не продаются и не добавлены: ") + names.join(QStringLiteral(", "));
}

void Cart::calcFields(CalcRecord &rec) const
{
    // A withdrawn item's line costs nothing and adds nothing to the sums.
    const QVariant id = rec.value(CartField::ItemId);
    if (id.isValid() && m_price.isWithdrawn(id.toInt())) {
        rec.setValue(CartField::ItemSubTotal, QVariant());
        rec.setValue(CartField::ItemSubTotalDiscount, QVariant());
        return;
    }
    const QVariant price = rec.value(CartField::ItemPrice);
    const QVariant count = rec.value(CartField::Count);
    const QVariant currency = rec.value(CartField::CurrencyId);
    // A null price or count counts as 0. For example, price 10 in the item's currency and count 3
    // give 30, which convertAmount carries into the current currency; a discount of 15 then gives
    // 0.85 × 30 = 25.5 if the conversion leaves 30.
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
        // Each line's discount, null included, overwrites the record for its item, which is
        // appended when the item has none; a null item id is stored under id 0.
        if (!m_table->isEmpty()) {
            m_table->first();
            do {
                const QVariant idValue = m_table->value(CartField::ItemId);
                const int id = idValue.isValid() ? idValue.toInt() : 0;
                if (!discounts.locate(DiscountsField::Id, id)) {
                    discounts.append();
                    discounts.setValue(DiscountsField::Id, id);
                }
                // A record just appended is already being edited; an existing one found by locate
                // must be put into edit first.
                if (!discounts.isEditing())
                    discounts.edit();
                discounts.setValue(DiscountsField::Discount, m_table->value(CartField::Discount));
                discounts.post();
            } while (m_table->moveBy(1) == 1);
        }
    } catch (...) {
        // A half-made discount record must not be posted by the next search.
        discounts.cancel();
        // Saved after the cancel, so the file gets the discounts posted before the failure and not
        // the half-made record.
        m_user.save();
        throw;
    }
    m_user.save();
}

void Cart::applyStoredDiscounts()
{
    const MemTable &discounts = m_user.discounts();
    // One Refreshed change covers every line, and it is emitted even for an empty cart, when the
    // scope ends at the early return.
    ChangeScope scope(*this, CartChange::Refreshed);
    TableWalk walk(*m_table);
    if (m_table->isEmpty())
        return;
    m_table->first();
    // The loop visits one row at a time and ends once moveBy(1) no longer returns 1.
    do {
        const QVariant idValue = m_table->value(CartField::ItemId);
        // Lines whose item has no stored discount keep their own.
        const int row = discounts.findRow(DiscountsField::Id, idValue.isValid() ? idValue.toInt() : 0);
        if (row >= 0) {
            if (!m_table->isEditing())
                m_table->edit();
            m_table->setValue(CartField::Discount, discounts.valueAt(row, DiscountsField::Discount));
            m_table->post();
        }
    } while (m_table->moveBy(1) == 1);
}

void Cart::clear(CartChange why)
{
    ChangeScope scope(*this, why);
    // Closing and reopening empties the table, reported as one change of why.
    m_table->close();
    m_table->open();
}

Cart::Totals Cart::totalsFor(QStringView sumField) const
{
    Totals totals;
    const int n = m_table->recordCount();
    // An empty cart returns invisible totals with showNote unset, so the note is not touched.
    if (n == 0)
        return totals;
    const int sumIndex = m_table->fieldIndex(sumField);
    const int subIndex = m_table->fieldIndex(CartField::ItemSubTotal);
    double sum = 0.0;
    std::optional<double> minimum;
    for (int r = 0; r < n; ++r) {
        // A null value in the summed column reads as 0.0; the minimum skips null subtotals, such
        // as those of withdrawn lines.
        sum += m_table->valueAt(r, sumIndex).toDouble();
        const QVariant sub = m_table->valueAt(r, subIndex);
        if (sub.isValid() && (!minimum || sub.toDouble() < *minimum))
            minimum = sub.toDouble();
    }
    totals.visible = true;
    totals.sumText = m_price.formatAmount(m_price.currentCurrencyId(), sum);
    // The note is shown when some line costs 0 in the current currency: subtotals 0 and 12 give
    // minimum 0 and showNote true. With every line withdrawn there is no minimum, and showNote
    // stays unset.
    if (minimum)
        totals.showNote = (*minimum == 0.0);
    return totals;
}
