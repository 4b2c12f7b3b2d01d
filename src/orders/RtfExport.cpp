/*
 * Writes the current order as an RTF document. readOrderDocument gathers plain texts from the
 * Orders row and its OrderDetails lines. buildOrderRtf escapes them and places them into fixed
 * markup with a requisites block and a six-column table ending in a total row. writeRtfLines
 * encodes each line as Windows-1251, matching the ansicpg1251 header, and replaces the file in one
 * commit. exportOrderToRtf asks for the name, adds the extension, and reports errors in a message
 * box.
 */
#include "orders/OrderOps.h"
#include "orders/OrderOpsDetail.h"

#include "data/Cp1251.h"
#include "data/NumberFormat.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace {

// Shown where a requisite, name or price is missing, so the printed form leaves a line to fill in
// by hand.
const QString kBlank = QStringLiteral("__________");
const QString kDash = QStringLiteral("-");

// The save dialog lives as long as the program and starts with the name chosen
// the last time.
QString &lastChosenName()
{
    // Kept for the program's lifetime so the next export's dialog starts at the previous choice.
    static QString name;
    return name;
}

// The markup literals contain Cyrillic text written as UTF-8 in the source, so they are decoded as
// UTF-8 rather than Latin-1.
QString L(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An invalid value and an empty text both become kBlank.
QString orBlank(const QVariant &value)
{
    const QString text = value.isValid() ? value.toString() : QString();
    return text.isEmpty() ? kBlank : text;
}

// The system's long time format as a Windows clock writes it: without a time zone.
QString longTimeFormat()
{
    // In Qt time formats 't' stands for the time zone, so removing it and trimming the space left
    // behind gives a clock time only.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

QString dateText(const QVariant &value)
{
    if (!value.isValid())
        return QString();
    const QDateTime stamp = value.toDateTime();
    if (!stamp.isValid())
        return QString();
    const QLocale locale;
    QString text = locale.toString(stamp.date(), QLocale::ShortFormat);
    const QTime time = stamp.time();
    // A stamp at exactly 00:00:00 is shown as the date alone; one at 09:30:00 gets the date
    // followed by the time in the long format.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + locale.toString(time, longTimeFormat());
    return text;
}

} // namespace

QString rtfEscape(const QString &text)
{
    QString out = text;
    // Backslashes must be doubled first; otherwise the backslashes added for braces and \par would
    // be doubled as well.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'{', QStringLiteral("\\{"));
    out.replace(u'}', QStringLiteral("\\}"));
    // The CR LF stays after \par. In RTF a bare line end is ignored, so only the control word
    // makes the break, and the text stays readable.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\\par\r\n"));
    return out;
}

OrderDocument readOrderDocument(const UserData &user, const PriceCatalog &price)
{
    const MemTable &order = user.orders();
    const MemTable &details = user.orderDetails();
    const int mainCurrency = price.mainCurrencyId();

    // Reads a column of the current Orders row, so the whole document follows the Orders cursor.
    auto field = [&order](QStringView name) { return order.value(name); };
    OrderDocument doc;
    doc.number = orBlank(field(OrdersField::Number));
    doc.date = dateText(field(OrdersField::DateTime));
    doc.name = orBlank(field(OrdersField::Name));
    doc.legalAddress = orBlank(field(OrdersField::LegalAddress));
    doc.postalAddress = orBlank(field(OrdersField::PostalAddress));
    doc.inn = orBlank(field(OrdersField::Inn));
    doc.kpp = orBlank(field(OrdersField::Kpp));
    doc.phone = orBlank(field(OrdersField::Phone));
    doc.email = orBlank(field(OrdersField::Email));
    // Notes may be empty, so they get no kBlank placeholder.
    doc.notes = field(OrdersField::Notes).toString();

    // The total follows today's rates, not the texts stored with the order.
    const double total = orderops::forEachLineOfOrder(user, price, mainCurrency, [&](const orderops::OrderLine &line) {
        const QVariant priceDiscount = details.valueAt(line.row, OrderDetailsField::PriceDiscount);
        OrderDocument::Line out;
        out.name = orBlank(details.valueAt(line.row, OrderDetailsField::Name));
        // The unit price is also converted at today's rates, into the main currency.
        out.price = line.price.isValid()
            ? price.formatAmount(mainCurrency,
                                 price.convertAmount(line.currencyId, mainCurrency, line.price.toDouble()))
            : kBlank;
        out.count = line.count.isValid() ? QString::number(line.count.toInt()) : kDash;
        out.discount = line.discount.isValid() ? formatFloat(line.discount.toDouble()) + u'%' : kDash;
        // The amount column shows the text stored with the line, not the recomputed amount.
        const QString amount = priceDiscount.isValid() ? priceDiscount.toString() : QString();
        out.amount = amount.isEmpty() ? kDash : amount;
        doc.lines.append(out);
    });
    doc.total = price.formatAmount(mainCurrency, total);
    return doc;
}

QStringList buildOrderRtf(const UserData &user, const PriceCatalog &price)
{
    const OrderDocument doc = readOrderDocument(user, price);
    const QString number = rtfEscape(doc.number);
    const QString date = rtfEscape(doc.date);
    // The order name, legal address, postal address, INN, KPP, phone and e-mail are placed as
    // req[0]..req[6]; the markup below indexes them in that order.
    QStringList req;
    for (const QString *value :
         {&doc.name, &doc.legalAddress, &doc.postalAddress, &doc.inn, &doc.kpp, &doc.phone, &doc.email})
        req.append(rtfEscape(*value));
    const QString notes = rtfEscape(doc.notes);

    QStringList out;
    // The header declares code page 1251 and Cyrillic fonts. Its last line opens the first data
    // row's definition, which each row's final line does again for the row after it.
    out << L(R"({\rtf1\ansi\ansicpg1251\deff0\deflang1049{\fonttbl{\f0\fswiss\fprq2\fcharset204 Arial CYR;}{\f1\froman\fprq2\fcharset204 Times New Roman CYR;}{\f2\fswiss\fcharset204 Arial CYR;}})")
        << L(R"({\colortbl ;\red0\green255\blue255;\red224\green224\blue224;})")
        << L(R"({\stylesheet{ Normal;}{\s1 heading 1;}{\s2 heading 2;}})")
        << L(R"(\viewkind4\uc1\pard\keepn\s1\sb240\sa60\kerning32\b\f0\fs32 Заказ № )") + number + L(R"(\f1\par)")
        << L(R"(\pard\kerning0\fs24 )") + date + L(R"(\par\b0\par)")
        << L(R"(\pard\s2\sb100\sa100\b\fs36 )") + req[0] + L(R"(\par)")
        << L(R"(\pard\fs24 Юр. Адрес:\b0  )") + req[1] + L(R"(\line)")
        << L(R"(\b Почтовый адрес:\b0  )") + req[2] + L(R"(\line)") << L(R"(\b ИНН:\b0  )") + req[3] + L(R"(\line)")
        << L(R"(\b КПП:\b0  )") + req[4] + L(R"(\line)") << L(R"(\b Телефон:\b0  )") + req[5] + L(R"(\line)")
        << L(R"(\b E-mail:\b0  )") + req[6] + L(R"(\line)") << L(R"(\b Дополнительно:\b0  )") + notes + L(R"(\par\par)")
        << L(R"(\pard\sb100\sa100\b\fs36 Состав заказа\par)")
        << L(R"(\trowd\trgaph15\trleft-15\trrh395\trpaddl15\trpaddr15\trpaddfl3\trpaddfr3)")
        << L(R"(\clvertalc\clcbpat2\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10)")
        << L(R"(\brdrs\clbrdrb\brdrw10\brdrs \cellx419\clvertalc\clcbpat2\clbrdrl\brdrw10\brdrs)")
        << L(R"(\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx4749\clvertalc)")
        << L(R"(\clcbpat2\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb)")
        << L(R"(\brdrw10\brdrs \cellx5662\clvertalc\clcbpat2\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10)")
        << L(R"(\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx6604\clvertalc\clcbpat2)")
        << L(R"(\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10)")
        << L(R"(\brdrs \cellx7330\clvertalc\clcbpat2\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr)")
        << L(R"(\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx9000\pard\intbl\qc\fs20 №№ \cell Наименование )")
        << L(R"(\cell Цена \cell Кол-во \cell Скидка \cell Сумма (руб) \cell\row\trowd\trgaph15\trleft-15)")
        << L(R"(\trrh374\trpaddl15\trpaddr15\trpaddfl3\trpaddfr3)");

    // Line numbers in the first column start at 1.
    int k = 0;
    for (const OrderDocument::Line &line : doc.lines) {
        const QString l1 = rtfEscape(line.name);
        const QString l2 = rtfEscape(line.price);
        const QString l3 = rtfEscape(line.count);
        const QString l4 = rtfEscape(line.discount);
        const QString l5 = rtfEscape(line.amount);

        // Each data row has six cells with right edges at 419, 4749, 5662, 6604, 7330 and 9000
        // twips, matching the header row.
        out << L(R"(\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs )")
            << L(R"(\cellx419\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs)")
            << L(R"(\cellx4749\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs)")
            << L(R"(\cellx5662\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs)")
            << L(R"(\cellx6604\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs)")
            << L(R"(\cellx7330\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs )")
            << L(R"(\cellx9000\pard\intbl\qc\b0 )") + QString::number(++k) << L(R"(\cell\pard\intbl )") + l1
            << L(R"(\cell\pard\intbl )") + l2 << L(R"(\cell\pard\intbl\qc\b )") + l3 << L(R"(\cell\b0 )") + l4
            << L(R"(\cell\pard\intbl\qr )") + l5
            << L(R"(\cell\row\trowd\trgaph15\trleft-15\trrh395\trpaddl15\trpaddr15\trpaddfl3\trpaddfr3)");
    }

    // The total row has two cells. The first ends at 7330, so the label "ИТОГО:" spans the first
    // five columns, and the total sits under the amount column.
    out << L(R"(\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx7330\clvertalc\clbrdrl\brdrw10\brdrs\clbrdrt)")
        << L(R"(\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx9000\pard\intbl\b ИТОГО:\b0\cell\pard\intbl\qr )") +
            doc.total + L(R"(\cell\row\pard\fs24\par)")
        << QStringLiteral("}");
    return out;
}

void writeRtfLines(const QString &path, const QStringList &lines)
{
    // The whole document is encoded before the file is opened, so an encoding step never leaves a
    // half-written file. CR LF follows every line, the last included.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += Cp1251::encode(line) + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()),
                       ErrorKind::FCreateError);
    // A short write and a failed commit both raise WriteError.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()),
                       ErrorKind::WriteError);
}

void exportOrderToRtf(const UserData &user, const PriceCatalog &price, Prompts &prompts)
{
    // An empty result means the dialog was cancelled, and nothing is written.
    const QString chosen = prompts.saveFileName(QStringLiteral("RTF|*.rtf"), lastChosenName());
    if (chosen.isEmpty())
        return;
    // The name is remembered as typed, before the extension is added, even if the export later
    // fails or is declined.
    lastChosenName() = chosen;

    QString path = chosen;
    // The extension check ignores case, so "order.RTF" is kept as it is, while "order" becomes
    // "order.rtf".
    if (path.right(4).compare(u".rtf", Qt::CaseInsensitive) != 0) {
        path += QStringLiteral(".rtf");
        // The dialog only asked about the name as typed; the extended name gets
        // its own question before anything is replaced.
        if (QFileInfo::exists(path) && !prompts.confirmOverwrite(path))
            return;
    }

    // Building and writing share one handler, so an error in either part shows one error box and
    // skips fileSaved().
    try {
        writeRtfLines(path, buildOrderRtf(user, price));
        prompts.fileSaved(path);
    } catch (const std::exception &e) {
        orderops::showError(prompts, e);
    }
}
