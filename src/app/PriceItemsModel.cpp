/*
 * Builds the price grid's columns over the catalog's items table and supplies each cell's text,
 * tooltip, colour and accessible text from the catalog and its record of price changes. The
 * constructor hands the list from columnsOf to TableModel and caches the field indexes of id,
 * name, currency and price. The per-row helpers read a row's values through those indexes. The
 * column lambdas hold the model pointer and call those helpers only when a cell is asked for. A
 * price cell joins the catalog's formatted amount with a change sign, and a withdrawn item's grey
 * and tooltip take precedence over the change marks.
 */
#include "app/PriceItemsModel.h"

#include "app/Look.h"

#include "data/MemTable.h"
#include "data/PriceCatalog.h"

namespace {

// The mark after a changed price: a sign that reads without its colour.
QString markSign(PriceMark mark)
{
    // Each kind of change gets its own sign. None falls out of the switch to an empty string, so
    // the callers check for None before adding a sign and a space.
    switch (mark) {
    case PriceMark::Up:
        return QStringLiteral("▲");
    case PriceMark::Down:
        return QStringLiteral("▼");
    case PriceMark::New:
        return QStringLiteral("●");
    case PriceMark::None:
        break;
    }
    return QString();
}

// The items the previous list had and this one lacks; a long list ends with how
// many more there are.
QString removedItemsText(const PriceCatalog &price)
{
    const PriceChanges &changes = price.priceChanges();
    if (changes.removed.empty())
        return QString();
    // With 35 removed items, items one to thirty get a line each. On the 31st, n becomes 31 > 30,
    // so "и ещё 5" (35 − 30) is appended and the loop stops.
    constexpr int kShown = 30;
    QStringList lines{QStringLiteral("Сняты с продажи:")};
    int n = 0;
    for (const RemovedItem &r : changes.removed) {
        if (++n > kShown) {
            lines.append(QStringLiteral("и ещё %1").arg(changes.removed.size() - kShown));
            break;
        }
        QString line = QString::number(r.id);
        if (!r.before.name.isEmpty())
            line += QStringLiteral(" — ") + r.before.name;
        // A removed item with no recorded price is formatted as 0.0 in its old currency. trimmed()
        // drops any padding around the catalog's text, since the amount ends the line.
        line += QStringLiteral(" — ") + price.priceText(r.before.price.value_or(0.0), r.before.currencyId).trimmed();
        lines.append(line);
    }
    return lines.join(u'\n');
}

} // namespace

// The four field indexes are looked up once, so the helpers below read cells by index on every
// paint.
PriceItemsModel::PriceItemsModel(const PriceCatalog &price, QObject *parent)
    : TableModel(&price.items(), columnsOf(this), parent),
      m_price(price),
      m_idField(price.items().fieldIndex(ItemsField::Id)),
      m_nameField(price.items().fieldIndex(ItemsField::Name)),
      m_currencyField(price.items().fieldIndex(ItemsField::CurrencyId)),
      m_priceField(price.items().fieldIndex(ItemsField::Price))
{
}

PriceItemsModel::~PriceItemsModel() = default;

QString PriceItemsModel::addHint()
{
    return QStringLiteral("Добавить к заказу");
}

QList<TableModel::Column> PriceItemsModel::columnsOf(PriceItemsModel *model)
{
    // The cells' functions run once the model is made; here they only remember it.
    using C = TableModel::Column;
    C name = C::ofField(ItemsField::Name, QStringLiteral("Наименование"));
    // A withdrawn item is greyed and says so in its tooltip and when read out.
    name.toolTip = [model](int row) { return model->isWithdrawn(row) ? PriceCatalog::withdrawnMark() : QString(); };
    name.accessibleText = [model](int row) {
        const QString text = model->table()->valueAt(row, model->m_nameField).toString();
        return model->isWithdrawn(row) ? text + QStringLiteral(", ") + PriceCatalog::withdrawnMark() : text;
    };
    C description = C::ofField(ItemsField::Description, QStringLiteral("Показания"));
    C units = C::ofField(ItemsField::Units, QStringLiteral("Ед.изм."), 45);
    units.sortable = false;
    // The same greying rule goes on the three text columns. A row that isn't withdrawn gets an
    // empty QColor.
    for (C *c : {&name, &description, &units})
        c->foreground = [model](int row) { return model->isWithdrawn(row) ? Look::withdrawn() : QColor(); };
    C price = C::ofField(ItemsField::Price, QStringLiteral("Цена"), 85);
    price.sortable = false;
    price.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // displayText receives the row along with the raw price value, so the sign follows that row's
    // own change mark.
    price.displayText = [model](int row, const QVariant &value) { return model->priceText(row, value); };
    price.toolTip = [model](int row) {
        return model->isWithdrawn(row) ? PriceCatalog::withdrawnMark() : model->priceChangeText(row);
    };
    price.foreground = [model](int row) {
        // For a withdrawn row the grey wins over the colour of its change mark.
        return model->isWithdrawn(row) ? Look::withdrawn() : Look::priceMark(model->markOf(row));
    };
    price.accessibleText = [model](int row) { return model->priceAccessibleText(row); };
    C add = C::ofButtons(23);
    // The add column has buttons rather than a field, and a screen reader hears the same hint that
    // PricePage gives the button.
    add.accessibleText = [](int) { return addHint(); };
    C currency = C::ofField(ItemsField::CurrencyId, QString());
    currency.hidden = true;
    currency.sortable = false;
    // The grouping column: hidden, with an empty caption so a group row shows the name alone.
    C category = C::ofField(ItemsField::CategoryName, QString());
    category.hidden = true;
    return {name, description, units, price, add, currency, category};
}

bool PriceItemsModel::isWithdrawn(int row) const
{
    // A row with no valid id, for example an empty id cell, is never treated as withdrawn.
    const QVariant id = table()->valueAt(row, m_idField);
    return id.isValid() && m_price.isWithdrawn(id.toInt());
}

QStringList PriceItemsModel::widestPriceTexts() const
{
    QStringList out;
    const MemTable &currencies = m_price.currencies();
    // Each currency row with a valid id yields three texts, one per sign, because the signs may
    // differ in width. Two currencies give six texts.
    for (int row = 0; row < currencies.recordCount(); ++row) {
        const QVariant id = currencies.valueAt(row, CurrenciesField::Id);
        if (!id.isValid())
            continue;
        for (const PriceMark mark : {PriceMark::Up, PriceMark::Down, PriceMark::New})
            out << markSign(mark) + u' ' + m_price.formatAmount(id.toInt(), 99999.99);
    }
    return out;
}

PriceMark PriceItemsModel::markOf(int row) const
{
    const QVariant id = table()->valueAt(row, m_idField);
    return id.isValid() ? m_price.priceChanges().markOf(id.toInt()) : PriceMark::None;
}

int PriceItemsModel::currencyOf(int row) const
{
    const QVariant currency = table()->valueAt(row, m_currencyField);
    // A missing currency is passed on as 0.
    return currency.isValid() ? currency.toInt() : 0;
}

QString PriceItemsModel::priceText(int row, const QVariant &price) const
{
    // "дог." for 0, else the amount in the item's own currency; a sign in front when
    // it changed since the previous list.
    const QString text = m_price.priceText(price, currencyOf(row));
    const PriceMark mark = markOf(row);
    // An item whose price went up shows as the up sign, a space, then the catalog's amount text.
    // An unchanged item shows the amount alone.
    return mark == PriceMark::None ? text : markSign(mark) + u' ' + text;
}

QString PriceItemsModel::priceChangeText(int row) const
{
    const QVariant id = table()->valueAt(row, m_idField);
    if (!id.isValid())
        return QString();
    // The row's current price and currency go along, so the catalog can set the earlier price
    // against the present one.
    return m_price.priceChangeText(id.toInt(), table()->valueAt(row, m_priceField), currencyOf(row));
}

QString PriceItemsModel::priceAccessibleText(int row) const
{
    const QString shown = m_price.priceText(table()->valueAt(row, m_priceField), currencyOf(row));
    if (isWithdrawn(row))
        return shown.trimmed() + QStringLiteral(", ") + PriceCatalog::withdrawnMark();
    const PriceMark mark = markOf(row);
    if (mark == PriceMark::None)
        return shown;
    const QString text = shown.trimmed();
    // A new item has no earlier price, so only the mark's word is added. Up and Down also read out
    // the change text from priceChangeText.
    if (mark == PriceMark::New)
        return text + QStringLiteral(", ") + PriceCatalog::priceMarkWord(mark);
    return text + QStringLiteral(", ") + PriceCatalog::priceMarkWord(mark) + QStringLiteral(": ") +
        priceChangeText(row);
}

QString PriceItemsModel::changesToolTip() const
{
    const PriceChanges &changes = m_price.priceChanges();
    // While no comparison is known the tooltip is empty, and PricePage also hides the line it
    // belongs to.
    if (!changes.known)
        return QString();
    QString tip = QStringLiteral("Прайс-лист от %1 сравнён с прайс-листом от %2")
                      .arg(PriceCatalog::priceListDateText(changes.currentDate),
                           PriceCatalog::priceListDateText(changes.previousDate));
    const QString removed = removedItemsText(m_price);
    if (!removed.isEmpty())
        tip += QStringLiteral("\n\n") + removed;
    return tip;
}
