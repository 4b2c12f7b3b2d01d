#include "orders/SheetExport.h"

#include "orders/OrderOpsDetail.h"
#include "orders/OrdersLog.h"
#include "orders/SheetWriter.h"

#include "data/DataModule.h"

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
QString chooseFile(DataModule &data, QString &last, const QString &firstName)
{
    const QString chosen = data.prompts().saveFileName(sheetFileFilter(), last.isEmpty() ? firstName : last);
    if (chosen.isEmpty())
        return QString();
    last = chosen;
    QString path = chosen;
    if (!path.endsWith(u".xlsx", Qt::CaseInsensitive) && !path.endsWith(u".csv", Qt::CaseInsensitive)) {
        path += QStringLiteral(".xlsx");
        if (QFileInfo::exists(path) && !data.prompts().confirmOverwrite(path))
            return QString();
    }
    return path;
}

// "руб.", "$": what the amounts of the currency carry; its name when it has neither.
QString currencyLabel(DataModule &data, int currencyId)
{
    const int row = data.Currencies->findRow(u"ID", currencyId);
    if (row < 0)
        return QString();
    const QString sign = QString(data.Currencies->valueAt(row, u"PREFIX").toString() +
                                 data.Currencies->valueAt(row, u"POSTFIX").toString())
                             .trimmed();
    return sign.isEmpty() ? data.Currencies->valueAt(row, u"FRIENDLYNAME").toString() : sign;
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

void writePriceListSheet(DataModule &data, const std::vector<int> &tableRows, const QString &path)
{
    const MemTable &items = *data.Items;
    const int fId = items.fieldIndex(u"ID");
    const int fCategory = items.fieldIndex(u"CATEGORY_NAME");
    const int fName = items.fieldIndex(u"NAME");
    const int fDescription = items.fieldIndex(u"DESCRIPTION");
    const int fUnits = items.fieldIndex(u"UNITS");
    const int fPrice = items.fieldIndex(u"PRICE");
    const int fCurrency = items.fieldIndex(u"CURRENCY_ID");
    const PriceChanges &changes = data.priceChanges();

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
        const QVariant price = items.valueAt(r, fPrice);
        const QVariant currency = items.valueAt(r, fCurrency);
        QString label;
        if (currency.isValid()) {
            const int c = currency.toInt();
            auto it = labels.constFind(c);
            if (it == labels.cend())
                it = labels.insert(c, currencyLabel(data, c));
            label = *it;
        }
        row.clear();
        row << textOf(items.valueAt(r, fCategory))
            << (id.isValid() ? Cell::ofNumber(id.toDouble(), Style::Count) : Cell::blank())
            << textOf(items.valueAt(r, fName)) << textOf(items.valueAt(r, fDescription))
            << textOf(items.valueAt(r, fUnits))
            << (price.isValid() ? Cell::ofNumber(price.toDouble(), Style::Money) : Cell::blank())
            << (label.isEmpty() ? Cell::blank() : Cell::ofText(label))
            << (id.isValid() ? Cell::ofText(DataModule::priceMarkWord(changes.markOf(id.toInt()))) : Cell::blank());
        out->writeRow(row);
    }
    out->setColumnWidths({0.0, 9.0, 0.0, 0.0, 0.0, 13.0, 8.0, 15.0});
    out->close();
    qCDebug(lcOrders).noquote() << QStringLiteral("price list sheet %1: %2 items")
                                       .arg(QDir::toNativeSeparators(path))
                                       .arg(out->rowsWritten() - 1);
}

void writeOrderSheet(DataModule &data, const QString &path)
{
    const MemTable &order = *data.Orders;
    const MemTable &details = *data.OrderDetails;
    const int mainCurrency = data.mainCurrencyId();
    const QString mainLabel = currencyLabel(data, mainCurrency);
    const QString inMain = mainLabel.isEmpty() ? QString() : QStringLiteral(", ") + mainLabel;

    const std::unique_ptr<SheetWriter> out = SheetWriter::create(path, sheetFormatOf(path), QStringLiteral("Заказ"));
    out->printOnePageWide();
    const QString number = order.value(u"NUMBER").toString();
    const QString date = orderDateText(order.value(u"DATETIME"));
    QString title = QStringLiteral("Заказ № ") + (number.isEmpty() ? QStringLiteral("___") : number);
    if (!date.isEmpty())
        title += QStringLiteral(" от ") + date;
    out->writeRow({header(title)});
    out->writeRow({});
    // Requisites: the caption under "Наименование", the value under "Описание".
    const std::pair<const char16_t *, QString> requisites[] = {
        {u"NAME", QStringLiteral("Покупатель")},
        {u"ADDR_YUR", QStringLiteral("Юр. адрес")},
        {u"ADDR_POST", QStringLiteral("Почтовый адрес")},
        {u"INN", QStringLiteral("ИНН")},
        {u"KPP", QStringLiteral("КПП")},
        {u"PHONE", QStringLiteral("Телефон")},
        {u"EMAIL", QStringLiteral("E-mail")},
        {u"NOTES", QStringLiteral("Дополнительно")},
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
    const double total = orderops::forEachLineOfOrder(data, mainCurrency, [&](const orderops::OrderLine &line) {
        const QVariant itemId = details.valueAt(line.row, u"ID");
        out->writeRow(
            {Cell::ofNumber(++k, Style::Count),
             itemId.isValid() ? Cell::ofNumber(itemId.toDouble(), Style::Count) : Cell::blank(),
             textOf(details.valueAt(line.row, u"NAME")), textOf(details.valueAt(line.row, u"DESCRIPTION")),
             textOf(details.valueAt(line.row, u"UNITS")),
             line.count.isValid() ? Cell::ofNumber(line.count.toInt(), Style::Count) : Cell::blank(),
             line.price.isValid()
                 ? Cell::ofNumber(data.convertAmount(line.currencyId, mainCurrency, line.price.toDouble()),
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

QString exportPriceListToSheet(DataModule &data, const std::vector<int> &tableRows,
                               const std::function<void(bool)> &busy)
{
    const QString path = chooseFile(data, lastPriceListName(), QStringLiteral("Прайс-лист.xlsx"));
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
        writePriceListSheet(data, tableRows, path);
        return path;
    } catch (const std::exception &e) {
        orderops::showError(data, e);
    }
    return QString();
}

QString exportOrderToSheet(DataModule &data)
{
    const QString number = data.Orders->value(u"NUMBER").toString();
    const QString first = number.isEmpty() ? QStringLiteral("Заказ.xlsx") : QStringLiteral("Заказ %1.xlsx").arg(number);
    const QString path = chooseFile(data, lastOrderName(), first);
    if (path.isEmpty())
        return QString();
    try {
        writeOrderSheet(data, path);
        return path;
    } catch (const std::exception &e) {
        orderops::showError(data, e);
    }
    return QString();
}
