/*
 * Builds the price-list and order spreadsheets, and runs the save dialog that comes before them.
 * Each export entry point gets a path and a format from chooseFile, then calls writePriceListSheet
 * or writeOrderSheet. Those lay out cells row by row through a SheetWriter made for that format,
 * then close it. A std::exception is shown through orderops::showError, not rethrown. The last
 * path chosen for each kind is kept in a function-local static, so the next dialog opens in the
 * same folder.
 */
#include "orders/SheetExport.h"

#include "orders/OrderOpsDetail.h"
#include "orders/OrdersLog.h"
#include "orders/SheetWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {

using Cell = SheetCell;
using Style = SheetCell::Style;

// The files chosen last in this run, one for price lists and one for orders.
QString &lastPriceListName()
{
    // Function-local static: empty until the first choice, then kept until the program ends.
    // chooseFile writes to it through the reference it is given.
    static QString name;
    return name;
}

QString &lastOrderName()
{
    static QString name;
    return name;
}

// The final path, with any added extension, and the format picked by the dialog's type index.
struct ChosenFile
{
    QString path;
    SheetFormat format = SheetFormat::Xlsx;
};

// The dialog's choice. The file type chosen in the dialog decides the format; a name
// that does not end with that type's extension gets it, with its own question
// before an existing file of the longer name is replaced. `offered` is the name
// suggested (the extension of the dialog's first type, the folder chosen last).
std::optional<ChosenFile> chooseFile(Prompts &prompts, QString &last, const QString &offered)
{
    const QString filter = sheetFileFilter();
    // The dialog fills in this type index. Index 1 (the CSV entry of sheetFileFilter) selects Csv;
    // any other index selects Xlsx.
    int type = 0;
    const QString chosen = prompts.saveFileNameOfType(filter, offered, type);
    if (chosen.isEmpty())
        return std::nullopt;
    // Stored before the extension is added and before the overwrite question. A choice later
    // abandoned at that question still sets the folder offered next time.
    last = chosen;
    ChosenFile file{chosen, type == 1 ? SheetFormat::Csv : SheetFormat::Xlsx};
    const QString extension = Prompts::extensionOfType(filter, type);
    // Example: "report" with type 1 becomes "report.csv". "Report.XLSX" with type 0 is kept as it
    // is, because the test ignores case.
    if (!file.path.endsWith(extension, Qt::CaseInsensitive)) {
        file.path += extension;
        // The dialog only asked about the name as typed, and the longer name may be a different
        // existing file. Declining here abandons the whole export.
        if (QFileInfo::exists(file.path) && !prompts.confirmOverwrite(file.path))
            return std::nullopt;
    }
    return file;
}

// `name` (without an extension) with the extension of the dialog's first type, in
// the folder of `last` when there was a choice before.
QString offeredName(const QString &last, const QString &name)
{
    const QString file = name + Prompts::extensionOfType(sheetFileFilter(), 0);
    // A first export offers the bare file name and leaves the folder to the dialog. Later exports
    // put the name in the folder of the last choice, even when that choice was of the other type.
    return last.isEmpty() ? file : QFileInfo(last).dir().filePath(file);
}

// The base of `path`'s name: without its folder and without an extension of the
// dialog's types.
QString baseNameOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Only the extension of the type that typeOfName reports is removed, compared
    // case-insensitively. A name whose ending does not match is returned whole.
    const QString extension = Prompts::extensionOfType(sheetFileFilter(), Prompts::typeOfName(sheetFileFilter(), name));
    return name.endsWith(extension, Qt::CaseInsensitive) ? name.chopped(extension.size()) : name;
}

// An amount as the stored order keeps it: rounded to kopecks, halves away from zero.
double toKopecks(double amount)
{
    // Example: 2.125 becomes 212.5, llround gives 213, and the result is 2.13. NaN and infinities
    // are returned unchanged, since llround has no defined result for them.
    return std::isfinite(amount) ? double(std::llround(amount * 100.0)) / 100.0 : amount;
}

// "руб.", "$": what the amounts of the currency carry; its name when it has neither.
QString currencyLabel(const PriceCatalog &price, int currencyId)
{
    const MemTable &currencies = price.currencies();
    const int row = currencies.findRow(CurrenciesField::Id, currencyId);
    // An unknown currency id gives an empty label. Callers treat that as "no currency": a blank
    // cell, or no suffix on the header.
    if (row < 0)
        return QString();
    // Prefix and postfix are joined and then trimmed, so a sign stored with padding spaces still
    // counts. Only when both are empty is the friendly name used.
    const QString sign = QString(currencies.valueAt(row, CurrenciesField::Prefix).toString() +
                                 currencies.valueAt(row, CurrenciesField::Postfix).toString())
                             .trimmed();
    return sign.isEmpty() ? currencies.valueAt(row, CurrenciesField::FriendlyName).toString() : sign;
}

Cell textOf(const QVariant &value, Style style = Style::Plain)
{
    // An invalid (null) value becomes a blank cell rather than a text cell with an empty string.
    return value.isValid() ? Cell::ofText(value.toString(), style) : Cell::blank();
}

Cell header(const QString &text)
{
    return Cell::ofText(text, Style::Bold);
}

// "A1"-style name of a cell, 0-based row and column (columns below 26 only).
QString cellName(int row, int column)
{
    // Example: row 4, column 8 gives 'A' + 8 = 'I', so "I5".
    return QChar(u'A' + column) + QString::number(row + 1);
}

QString orderDateText(const QVariant &value)
{
    const QDateTime stamp = value.toDateTime();
    // Both checks are needed. A null variant yields empty text, and so does a value that does not
    // convert to a valid date-time.
    if (!value.isValid() || !stamp.isValid())
        return QString();
    const QLocale locale;
    // The date follows the locale's short format. The time is always 24-hour HH:mm, whatever the
    // locale.
    return locale.toString(stamp.date(), QLocale::ShortFormat) + u' ' + locale.toString(stamp.time(), u"HH:mm");
}

} // namespace

QString sheetFileFilter()
{
    // Entries are description|pattern pairs. The Excel entry must stay first (index 0) and the CSV
    // entry second (index 1), because chooseFile maps index 1 to Csv.
    return QStringLiteral("Книга Excel|*.xlsx|CSV (через точку с запятой)|*.csv");
}

void writePriceListSheet(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &path)
{
    // The format comes from the path: ".csv" in any case gives Csv, and anything else gives Xlsx.
    writePriceListSheet(price, tableRows, path, sheetFormatOf(path));
}

void writePriceListSheet(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &path,
                         SheetFormat format)
{
    const MemTable &items = price.items();
    // Field indexes are resolved once, so each row is read by index rather than by name.
    const int fId = items.fieldIndex(ItemsField::Id);
    const int fCategory = items.fieldIndex(ItemsField::CategoryName);
    const int fName = items.fieldIndex(ItemsField::Name);
    const int fDescription = items.fieldIndex(ItemsField::Description);
    const int fUnits = items.fieldIndex(ItemsField::Units);
    const int fPrice = items.fieldIndex(ItemsField::Price);
    const int fCurrency = items.fieldIndex(ItemsField::CurrencyId);
    const PriceChanges &changes = price.priceChanges();

    const std::unique_ptr<SheetWriter> out = SheetWriter::create(path, format, QStringLiteral("Прайс-лист"));
    // Eight header columns. The data rows and the widths list below each keep the same eight
    // positions.
    out->writeRow({header(QStringLiteral("Категория")), header(QStringLiteral("Код")),
                   header(QStringLiteral("Наименование")), header(QStringLiteral("Описание")),
                   header(QStringLiteral("Ед. изм.")), header(QStringLiteral("Цена")), header(QStringLiteral("Валюта")),
                   header(QStringLiteral("Изменение"))});
    // Only the header row stays in view when scrolling.
    out->freezeRowsAbove(1);
    out->printOnePageWide();

    // Currency labels looked up once per currency, not once per item.
    QHash<int, QString> labels;
    QList<Cell> row;
    for (const int r : tableRows) {
        // Indexes outside Items are skipped without error. An empty or stale list gives a sheet
        // with only the header.
        if (r < 0 || r >= items.recordCount())
            continue;
        const QVariant id = items.valueAt(r, fId);
        const QVariant itemPrice = items.valueAt(r, fPrice);
        const QVariant currency = items.valueAt(r, fCurrency);
        QString label;
        if (currency.isValid()) {
            const int c = currency.toInt();
            // Example: 5000 items in two currencies cost two currencyLabel lookups. Every later
            // item reuses the cached label, even an empty one.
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
    // A width of 0.0 means "fit to the content"; only the ID, price, currency and change columns
    // get fixed widths.
    out->setColumnWidths({0.0, 9.0, 0.0, 0.0, 0.0, 13.0, 8.0, 15.0});
    out->close();
    // rowsWritten minus the header row is the number of items actually written, after any skipped
    // indexes.
    qCDebug(lcOrders).noquote() << QStringLiteral("price list sheet %1: %2 items")
                                       .arg(QDir::toNativeSeparators(path))
                                       .arg(out->rowsWritten() - 1);
}

void writeOrderSheet(const UserData &user, const PriceCatalog &price, const QString &path)
{
    // The format comes from the extension, as for the price list.
    writeOrderSheet(user, price, path, sheetFormatOf(path));
}

void writeOrderSheet(const UserData &user, const PriceCatalog &price, const QString &path, SheetFormat format)
{
    const MemTable &order = user.orders();
    const MemTable &details = user.orderDetails();
    const int mainCurrency = price.mainCurrencyId();
    const QString mainLabel = currencyLabel(price, mainCurrency);
    // Example: a main-currency label "руб." gives ", руб.", which is appended to the price and
    // amount headers. With no label, the headers stay bare.
    const QString inMain = mainLabel.isEmpty() ? QString() : QStringLiteral(", ") + mainLabel;

    const std::unique_ptr<SheetWriter> out = SheetWriter::create(path, format, QStringLiteral("Заказ"));
    out->printOnePageWide();
    const QString number = order.value(OrdersField::Number).toString();
    const QString date = orderDateText(order.value(OrdersField::DateTime));
    // An order without a number gets a placeholder to write in by hand. The date part is dropped
    // when the stamp is missing or invalid.
    QString title = QStringLiteral("Заказ № ") + (number.isEmpty() ? QStringLiteral("___") : number);
    if (!date.isEmpty())
        title += QStringLiteral(" от ") + date;
    out->writeRow({header(title)});
    // An empty row still advances the writer's row counter. The SUM range below relies on that
    // counter.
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
    // Each requisite takes columns C and D. Columns A and B are left blank, so the values sit
    // under the item table's name and description headers.
    for (const auto &[field, caption] : requisites)
        out->writeRow({Cell::blank(), Cell::blank(), header(caption), textOf(order.value(field))});
    out->writeRow({});

    out->writeRow({header(QStringLiteral("№")), header(QStringLiteral("Код")), header(QStringLiteral("Наименование")),
                   header(QStringLiteral("Описание")), header(QStringLiteral("Ед. изм.")),
                   header(QStringLiteral("Кол-во")), header(QStringLiteral("Цена") + inMain),
                   header(QStringLiteral("Скидка, %")), header(QStringLiteral("Сумма") + inMain)});
    // rowsWritten is 12 here: title, spacer, eight requisites, spacer and the column header. Rows
    // 0 to 11 stay in view.
    out->freezeRowsAbove(out->rowsWritten());
    // The 0-based row of the first item line, used for the SUM range.
    const int firstLine = out->rowsWritten();

    int k = 0;
    // The total is what the formula gives: the sum of the rounded amounts.
    double total = 0.0;
    orderops::forEachLineOfOrder(user, price, mainCurrency, [&](const orderops::OrderLine &line) {
        // Rounded before it is added, so the cached total matches what the spreadsheet's SUM of
        // the shown cells gives.
        const double amount = toKopecks(line.amount);
        total += amount;
        const QVariant itemId = details.valueAt(line.row, OrderDetailsField::Id);
        out->writeRow(
            {Cell::ofNumber(++k, Style::Count),
             itemId.isValid() ? Cell::ofNumber(itemId.toDouble(), Style::Count) : Cell::blank(),
             textOf(details.valueAt(line.row, OrderDetailsField::Name)),
             textOf(details.valueAt(line.row, OrderDetailsField::Description)),
             textOf(details.valueAt(line.row, OrderDetailsField::Units)),
             line.count.isValid() ? Cell::ofNumber(line.count.toInt(), Style::Count) : Cell::blank(),
             line.price.isValid()
                 ? Cell::ofNumber(toKopecks(price.convertAmount(line.currencyId, mainCurrency, line.price.toDouble())),
                                  Style::Money)
                 : Cell::blank(),
             line.discount.isValid() ? Cell::ofNumber(line.discount.toDouble(), Style::Percent) : Cell::blank(),
             Cell::ofNumber(amount, Style::Money)});
    });
    const int lastLine = out->rowsWritten() - 1;
    // Example: three lines occupy rows 12 to 14, giving "=SUM(I13:I15)". With no lines, lastLine
    // is 11, which is below firstLine, so the formula is "=0".
    const QString sum = lastLine >= firstLine
        ? QStringLiteral("=SUM(%1:%2)").arg(cellName(firstLine, 8), cellName(lastLine, 8))
        : QStringLiteral("=0");
    out->writeRow({Cell::blank(), Cell::blank(), Cell::blank(), Cell::blank(), Cell::blank(), Cell::blank(),
                   Cell::blank(), header(QStringLiteral("ИТОГО:")), Cell::ofFormula(sum, total, Style::Bold)});
    // Only the line-number and ID columns get fixed widths; the others are fitted to their
    // content.
    out->setColumnWidths({5.0, 9.0});
    out->close();
}

QString exportPriceListToSheet(const PriceCatalog &price, Prompts &prompts, const std::vector<int> &tableRows,
                               const std::function<void(bool)> &busy)
{
    QString &last = lastPriceListName();
    const std::optional<ChosenFile> file =
        chooseFile(prompts, last, offeredName(last, last.isEmpty() ? QStringLiteral("Прайс-лист") : baseNameOf(last)));
    if (!file)
        return QString();
    try {
        if (busy)
            busy(true);
        // A scope guard. Its destructor runs on leaving the try block, whether writing returns or
        // throws, so busy(false) comes before the error box appears.
        struct Done
        {
            const std::function<void(bool)> &busy;
            ~Done()
            {
                if (busy)
                    busy(false);
            }
        } done{busy};
        writePriceListSheet(price, tableRows, file->path, file->format);
        // Reached only after close succeeded, so the file is already complete at `path`.
        prompts.fileSaved(file->path);
        return file->path;
    } catch (const std::exception &e) {
        orderops::showError(prompts, e);
    }
    return QString();
}

QString exportOrderToSheet(const UserData &user, const PriceCatalog &price, Prompts &prompts)
{
    const QString number = user.orders().value(OrdersField::Number).toString();
    // Always the name of the order being exported, in the folder chosen last.
    const QString name = number.isEmpty() ? QStringLiteral("Заказ") : QStringLiteral("Заказ %1").arg(number);
    QString &last = lastOrderName();
    const std::optional<ChosenFile> file = chooseFile(prompts, last, offeredName(last, name));
    if (!file)
        return QString();
    try {
        writeOrderSheet(user, price, file->path, file->format);
        prompts.fileSaved(file->path);
        return file->path;
    } catch (const std::exception &e) {
        orderops::showError(prompts, e);
    }
    return QString();
}
