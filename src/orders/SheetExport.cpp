#include "orders/SheetExport.h"

#include "orders/OrderOpsDetail.h"
#include "orders/OrdersLog.h"
#include "orders/SheetWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

using Cell = SheetCell;
using Style = SheetCell::Style;

// The names chosen last in this run, one for price lists and one for orders.
QString &lastPriceListName()
{
    static QString name;
    return name;
}

QString &lastOrderName()
{
    static QString name;
    return name;
}

// The dialog's choice; a name without ".xlsx" or ".csv" becomes an XLSX file, with
// its own question before an existing file of the longer name is replaced.
QString chooseFile(Prompts &prompts, QString &last, const QString &firstName)
{
    const QString chosen = prompts.saveFileName(sheetFileFilter(), last.isEmpty() ? firstName : last);
    if (chosen.isEmpty())
        return QString();
    last = chosen;
    QString path = chosen;
    if (!path.endsWith(u".xlsx", Qt::CaseInsensitive) && !path.endsWith(u".csv", Qt::CaseInsensitive)) {
        path += QStringLiteral(".xlsx");
        if (QFileInfo::exists(path) && !prompts.confirmOverwrite(path))
            return QString();
    }
    return path;
}

// "руб.", "$": what the amounts of the currency carry; its name when it has neither.
QString currencyLabel(const PriceCatalog &price, int currencyId)
{
    const MemTable &currencies = price.currencies();
    const int row = currencies.findRow(CurrenciesField::Id, currencyId);
    if (row < 0)
        return QString();
    const QString sign = QString(currencies.valueAt(row, CurrenciesField::Prefix).toString() +
                                 currencies.valueAt(row, CurrenciesField::Postfix).toString())
                             .trimmed();
    return sign.isEmpty() ? currencies.valueAt(row, CurrenciesField::FriendlyName).toString() : sign;
}

Cell textOf(const QVariant &value, Style style = Style::Plain)
{
    return value.isValid() ? Cell::ofText(value.toString(), style) : Cell::blank();
}

Cell header(const QString &text)
{
    return Cell::ofText(text, Style::Bold);
}

// "A1"-style name of a cell, 0-based row and column (columns below 26 only).
QString cellName(int row, int column)
{
    return QChar(u'A' + column) + QString::number(row + 1);
}

QString orderDateText(const QVariant &value)
{
    const QDateTime stamp = value.toDateTime();
    if (!value.isValid() || !stamp.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(stamp.date(), QLocale::ShortFormat) + u' ' + locale.toString(stamp.time(), u"HH:mm");
}

} // namespace

QString sheetFileFilter()
{
    return QStringLiteral("Книга Excel|*.xlsx|CSV (через точку с запятой)|*.csv");
}

void writePriceListSheet(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &path)
{
    const MemTable &items = price.items();
    const int fId = items.fieldIndex(ItemsField::Id);
    const int fCategory = items.fieldIndex(ItemsField::CategoryName);
    const int fName = items.fieldIndex(ItemsField::Name);
    const int fDescription = items.fieldIndex(ItemsField::Description);
    const int fUnits = items.fieldIndex(ItemsField::Units);
    const int fPrice = items.fieldIndex(ItemsField::Price);
    const int fCurrency = items.fieldIndex(ItemsField::CurrencyId);
    const PriceChanges &changes = price.priceChanges();

    const std::unique_ptr<SheetWriter> out =
        SheetWriter::create(path, sheetFormatOf(path), QStringLiteral("Прайс-лист"));
    out->writeRow({header(QStringLiteral("Категория")), header(QStringLiteral("Код")),
                   header(QStringLiteral("Наименование")), header(QStringLiteral("Описание")),
                   header(QStringLiteral("Ед. изм.")), header(QStringLiteral("Цена")), header(QStringLiteral("Валюта")),
                   header(QStringLiteral("Изменение"))});
    out->freezeRowsAbove(1);
    out->printOnePageWide();

    // Currency labels looked up once per currency, not once per item.
    QHash<int, QString> labels;
    QList<Cell> row;
    for (const int r : tableRows) {
        if (r < 0 || r >= items.recordCount())
            continue;
        const QVariant id = items.valueAt(r, fId);
        const QVariant itemPrice = items.valueAt(r, fPrice);
        const QVariant currency = items.valueAt(r, fCurrency);
        QString label;
        if (currency.isValid()) {
            const int c = currency.toInt();
            auto it = labels.constFind(c);
            if (it == labels.cend())
                it = labels.insert(c, currencyLabel(price, c));
            label = *it;
        }
        row.clear();
        row << textOf(items.valueAt(r, fCategory))
            << (id.isValid() ? Cell::ofNumber(id.toDouble(), Style::Count) : Cell::blank())
            << textOf(items.valueAt(r, fName)) << textOf(items.valueAt(r, fDescription))
            << textOf(items.valueAt(r, fUnits))
            << (itemPrice.isValid() ? Cell::ofNumber(itemPrice.toDouble(), Style::Money) : Cell::blank())
            << (label.isEmpty() ? Cell::blank() : Cell::ofText(label))
            << (id.isValid() ? Cell::ofText(PriceCatalog::priceMarkWord(changes.markOf(id.toInt()))) : Cell::blank());
        out->writeRow(row);
    }
    out->setColumnWidths({0.0, 9.0, 0.0, 0.0, 0.0, 13.0, 8.0, 15.0});
    out->close();
    qCDebug(lcOrders).noquote() << QStringLiteral("price list sheet %1: %2 items")
                                       .arg(QDir::toNativeSeparators(path))
                                       .arg(out->rowsWritten() - 1);
}

void writeOrderSheet(const UserData &user, const PriceCatalog &price, const QString &path)
{
    const MemTable &order = user.orders();
    const MemTable &details = user.orderDetails();
    const int mainCurrency = price.mainCurrencyId();
    const QString mainLabel = currencyLabel(price, mainCurrency);
    const QString inMain = mainLabel.isEmpty() ? QString() : QStringLiteral(", ") + mainLabel;

    const std::unique_ptr<SheetWriter> out = SheetWriter::create(path, sheetFormatOf(path), QStringLiteral("Заказ"));
    out->printOnePageWide();
    const QString number = order.value(OrdersField::Number).toString();
    const QString date = orderDateText(order.value(OrdersField::DateTime));
    QString title = QStringLiteral("Заказ № ") + (number.isEmpty() ? QStringLiteral("___") : number);
    if (!date.isEmpty())
        title += QStringLiteral(" от ") + date;
    out->writeRow({header(title)});
    out->writeRow({});
    // Requisites: the caption under "Наименование", the value under "Описание".
    const std::pair<QStringView, QString> requisites[] = {
        {OrdersField::Name, QStringLiteral("Покупатель")},
        {OrdersField::LegalAddress, QStringLiteral("Юр. адрес")},
        {OrdersField::PostalAddress, QStringLiteral("Почтовый адрес")},
        {OrdersField::Inn, QStringLiteral("ИНН")},
        {OrdersField::Kpp, QStringLiteral("КПП")},
        {OrdersField::Phone, QStringLiteral("Телефон")},
        {OrdersField::Email, QStringLiteral("E-mail")},
        {OrdersField::Notes, QStringLiteral("Дополнительно")},
    };
    for (const auto &[field, caption] : requisites)
        out->writeRow({Cell::blank(), Cell::blank(), header(caption), textOf(order.value(field))});
    out->writeRow({});

    out->writeRow({header(QStringLiteral("№")), header(QStringLiteral("Код")), header(QStringLiteral("Наименование")),
                   header(QStringLiteral("Описание")), header(QStringLiteral("Ед. изм.")),
                   header(QStringLiteral("Кол-во")), header(QStringLiteral("Цена") + inMain),
                   header(QStringLiteral("Скидка, %")), header(QStringLiteral("Сумма") + inMain)});
    out->freezeRowsAbove(out->rowsWritten());
    const int firstLine = out->rowsWritten();

    int k = 0;
    const double total = orderops::forEachLineOfOrder(user, price, mainCurrency, [&](const orderops::OrderLine &line) {
        const QVariant itemId = details.valueAt(line.row, OrderDetailsField::Id);
        out->writeRow(
            {Cell::ofNumber(++k, Style::Count),
             itemId.isValid() ? Cell::ofNumber(itemId.toDouble(), Style::Count) : Cell::blank(),
             textOf(details.valueAt(line.row, OrderDetailsField::Name)),
             textOf(details.valueAt(line.row, OrderDetailsField::Description)),
             textOf(details.valueAt(line.row, OrderDetailsField::Units)),
             line.count.isValid() ? Cell::ofNumber(line.count.toInt(), Style::Count) : Cell::blank(),
             line.price.isValid()
                 ? Cell::ofNumber(price.convertAmount(line.currencyId, mainCurrency, line.price.toDouble()),
                                  Style::Money)
                 : Cell::blank(),
             line.discount.isValid() ? Cell::ofNumber(line.discount.toDouble(), Style::Percent) : Cell::blank(),
             Cell::ofNumber(line.amount, Style::Money)});
    });
    const int lastLine = out->rowsWritten() - 1;
    const QString sum = lastLine >= firstLine
        ? QStringLiteral("=SUM(%1:%2)").arg(cellName(firstLine, 8), cellName(lastLine, 8))
        : QStringLiteral("=0");
    out->writeRow({Cell::blank(), Cell::blank(), Cell::blank(), Cell::blank(), Cell::blank(), Cell::blank(),
                   Cell::blank(), header(QStringLiteral("ИТОГО:")), Cell::ofFormula(sum, total, Style::Bold)});
    out->setColumnWidths({5.0, 9.0});
    out->close();
}

QString exportPriceListToSheet(const PriceCatalog &price, Prompts &prompts, const std::vector<int> &tableRows,
                               const std::function<void(bool)> &busy)
{
    const QString path = chooseFile(prompts, lastPriceListName(), QStringLiteral("Прайс-лист.xlsx"));
    if (path.isEmpty())
        return QString();
    try {
        if (busy)
            busy(true);
        struct Done
        {
            const std::function<void(bool)> &busy;
            ~Done()
            {
                if (busy)
                    busy(false);
            }
        } done{busy};
        writePriceListSheet(price, tableRows, path);
        return path;
    } catch (const std::exception &e) {
        orderops::showError(prompts, e);
    }
    return QString();
}

QString exportOrderToSheet(const UserData &user, const PriceCatalog &price, Prompts &prompts)
{
    const QString number = user.orders().value(OrdersField::Number).toString();
    const QString first = number.isEmpty() ? QStringLiteral("Заказ.xlsx") : QStringLiteral("Заказ %1.xlsx").arg(number);
    const QString path = chooseFile(prompts, lastOrderName(), first);
    if (path.isEmpty())
        return QString();
    try {
        writeOrderSheet(user, price, path);
        return path;
    } catch (const std::exception &e) {
        orderops::showError(prompts, e);
    }
    return QString();
}
