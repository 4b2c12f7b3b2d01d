/*
 * Builds the HTML of the two printed documents and hands it to Printing for the preview or the
 * PDF, keeping no state between calls. The order is read once with readOrderDocument; orderHtml
 * gives the page, while orderTitle and orderFileName give the window title and the name the save
 * dialog offers. The price list is built straight from the Items table of a PriceCatalog, for the
 * table rows the caller passes and in their order. Every cell text passes through esc, and every
 * table opens with the same kTableStart and shaded kHeaderRow.
 */
#include "app/PrintDocuments.h"

#include "app/Printing.h"
#include "data/PriceCatalog.h"
#include "data/UserData.h"
#include "orders/OrderOps.h"

namespace {

// Escapes first and only then turns line breaks into <br>. "\r\n" is replaced before a lone '\n',
// so that a CRLF break gives one <br> and leaves no CR behind.
QString esc(const QString &text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

// Thin black rules between the cells; the header row shaded as in the RTF document.
const QString kTableStart = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                                           "style=\"border-collapse: collapse; border-color: #000000;\">");
const QString kHeaderRow = QStringLiteral("<tr style=\"background-color: #e0e0e0;\">");

// Widths are percentages of the table width; the six order columns (6+46+12+9+9+18) and the five
// price list columns (34+26+10+14+16) each add up to 100.
QString th(const QString &text, int widthPercent)
{
    return QStringLiteral("<th width=\"%1%\">%2</th>").arg(widthPercent).arg(esc(text));
}

// With no `align` the cell is a plain <td>. Otherwise the text is written into the attribute as
// given; the callers here pass only literal "center" or "right".
QString td(const QString &text, const char *align = nullptr)
{
    if (!align)
        return QStringLiteral("<td>") + esc(text) + QStringLiteral("</td>");
    return QStringLiteral("<td align=\"%1\">%2</td>").arg(QLatin1String(align), esc(text));
}

// A text that starts with three underscores counts as empty, so the title and the file name fall
// back as they do for an empty number.
bool isBlank(const QString &text)
{
    return text.isEmpty() || text.startsWith(QStringLiteral("___"));
}

// A file name without the characters no file system takes.
QString fileNameOf(QString text)
{
    // Each listed character and every control character below 32 becomes '-', so "Заказ 1/2" gives
    // "Заказ 1-2.pdf". Trimming comes after the replacement: spaces at the ends go, but a '-' put
    // in their place stays.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar &c : text) {
        if (forbidden.contains(c) || c.unicode() < 32)
            c = u'-';
    }
    return text.trimmed() + QStringLiteral(".pdf");
}

// Keeps the text before the first space, so "15.03.2024 10:30" gives "15.03.2024". A text with no
// space comes back whole, and an empty one comes back empty.
QString shortDate(const QString &dateText)
{
    return dateText.section(u' ', 0, 0);
}

} // namespace

namespace PrintDocuments {

// A blank number gives just "Заказ"; the date part is added only when the date is not empty, cut
// to its first word.
QString orderTitle(const OrderDocument &order)
{
    QString title = isBlank(order.number) ? QStringLiteral("Заказ") : QStringLiteral("Заказ № ") + order.number;
    if (!order.date.isEmpty())
        title += QStringLiteral(" от ") + shortDate(order.date);
    return title;
}

// Takes the first that is present: the number, then the date, then the bare word. Each goes
// through fileNameOf, so a number containing '/' still gives a usable name.
QString orderFileName(const OrderDocument &order)
{
    if (!isBlank(order.number))
        return fileNameOf(QStringLiteral("Заказ ") + order.number);
    if (!order.date.isEmpty())
        return fileNameOf(QStringLiteral("Заказ от ") + shortDate(order.date));
    return fileNameOf(QStringLiteral("Заказ"));
}

QString orderHtml(const OrderDocument &order)
{
    QString html;
    // Unlike orderTitle, the heading prints the stored number as it is, blank or not.
    html += QStringLiteral("<h2>Заказ № %1</h2>").arg(esc(order.number));
    html += QStringLiteral("<p>%1</p>").arg(esc(order.date));
    html += QStringLiteral("<h3>%1</h3><p>").arg(esc(order.name));
    // Each caption is paired with a pointer to its field of `order`, so one loop writes them in
    // this order. Every caption is printed, even when its value is empty.
    const std::pair<QString, const QString *> requisites[] = {
        {QStringLiteral("Юр. Адрес:"), &order.legalAddress},
        {QStringLiteral("Почтовый адрес:"), &order.postalAddress},
        {QStringLiteral("ИНН:"), &order.inn},
        {QStringLiteral("КПП:"), &order.kpp},
        {QStringLiteral("Телефон:"), &order.phone},
        {QStringLiteral("E-mail:"), &order.email},
        {QStringLiteral("Дополнительно:"), &order.notes},
    };
    for (const auto &[caption, value] : requisites)
        html += QStringLiteral("<b>%1</b> %2<br>").arg(esc(caption), esc(*value));
    html += QStringLiteral("</p><h3>Состав заказа</h3>");
    html += kTableStart + QStringLiteral("<thead>") + kHeaderRow + th(QStringLiteral("№№"), 6) +
        th(QStringLiteral("Наименование"), 46) + th(QStringLiteral("Цена"), 12) + th(QStringLiteral("Кол-во"), 9) +
        th(QStringLiteral("Скидка"), 9) + th(QStringLiteral("Сумма (руб)"), 18) + QStringLiteral("</tr></thead>");
    // The "№№" column counts the lines from 1 in the order they come in `order.lines`.
    int k = 0;
    for (const OrderDocument::Line &line : order.lines) {
        html += QStringLiteral("<tr>") + td(QString::number(++k), "center") + td(line.name) + td(line.price, "right") +
            td(line.count, "center") + td(line.discount, "center") + td(line.amount, "right") + QStringLiteral("</tr>");
    }
    // The total's label cell spans the first five columns, so the sum lands under "Сумма (руб)".
    html += QStringLiteral("<tr><td colspan=\"5\"><b>ИТОГО:</b></td><td align=\"right\"><b>%1</b></td></tr>")
                .arg(esc(order.total));
    html += QStringLiteral("</table>");
    return html;
}

QString priceListTitle()
{
    return QStringLiteral("Прайс-лист");
}

QString priceListHtml(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &shown)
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

    const QString tableHead = kTableStart + QStringLiteral("<thead>") + kHeaderRow +
        th(QStringLiteral("Наименование"), 34) + th(QStringLiteral("Показания"), 26) +
        th(QStringLiteral("Ед.изм."), 10) + th(QStringLiteral("Цена"), 14) + th(QStringLiteral("Изменение"), 16) +
        QStringLiteral("</tr></thead>");
    QString html;
    // A size hint only: about 200 characters per row plus 1000 for the headings, to spare
    // reallocations while appending.
    html.reserve(int(tableRows.size()) * 200 + 1000);
    html += QStringLiteral("<h2>%1</h2>").arg(priceListTitle());
    if (!shown.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(esc(shown));
    // The grid's rows come group by group: a category's table ends where the next one starts.
    bool inTable = false;
    QString category;
    for (const int r : tableRows) {
        // Rows outside the Items table's record range are skipped without a word, and they neither
        // open nor close a category table.
        if (r < 0 || r >= items.recordCount())
            continue;
        const QString rowCategory = items.valueAt(r, fCategory).toString();
        // A heading and a new table start at the first valid row and at each change of category
        // from the row before. A category whose rows are not next to each other therefore gets two
        // tables under the same heading.
        if (!inTable || rowCategory != category) {
            if (inTable)
                html += QStringLiteral("</table>");
            html += QStringLiteral("<h3>%1</h3>").arg(esc(rowCategory));
            html += tableHead;
            category = rowCategory;
            inTable = true;
        }
        const QVariant id = items.valueAt(r, fId);
        const QVariant currency = items.valueAt(r, fCurrency);
        QString mark;
        // Without a valid ID the "Изменение" cell stays empty. A withdrawn item shows the
        // withdrawn mark instead of its price change.
        if (id.isValid()) {
            mark = price.isWithdrawn(id.toInt()) ? PriceCatalog::withdrawnMark()
                                                 : PriceCatalog::priceMarkWord(changes.markOf(id.toInt()));
        }
        // A row with no valid currency passes currency 0 to priceText.
        html += QStringLiteral("<tr>") + td(items.valueAt(r, fName).toString()) +
            td(items.valueAt(r, fDescription).toString()) + td(items.valueAt(r, fUnits).toString(), "center") +
            td(price.priceText(items.valueAt(r, fPrice), currency.isValid() ? currency.toInt() : 0), "right") +
            td(mark) + QStringLiteral("</tr>");
    }
    // When no valid row came, no table was opened, so an empty `tableRows` gives "Ничего не
    // найдено" under the title.
    if (inTable)
        html += QStringLiteral("</table>");
    else
        html += QStringLiteral("<p>Ничего не найдено</p>");
    return html;
}

void previewOrder(const UserData &user, const PriceCatalog &price, QWidget *parent)
{
    const OrderDocument order = readOrderDocument(user, price);
    Printing::preview(orderHtml(order), orderTitle(order), parent);
}

QString saveOrderPdf(const UserData &user, const PriceCatalog &price, Prompts &prompts)
{
    const OrderDocument order = readOrderDocument(user, price);
    return Printing::savePdf(orderHtml(order), orderTitle(order), orderFileName(order), prompts);
}

void previewPriceList(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &shown,
                      QWidget *parent)
{
    Printing::preview(priceListHtml(price, tableRows, shown), priceListTitle(), parent);
}

QString savePriceListPdf(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &shown,
                         Prompts &prompts)
{
    // The file name is the title plus ".pdf"; it does not pass through fileNameOf.
    return Printing::savePdf(priceListHtml(price, tableRows, shown), priceListTitle(),
                             priceListTitle() + QStringLiteral(".pdf"), prompts);
}

} // namespace PrintDocuments
