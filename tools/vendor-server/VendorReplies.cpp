/*
 * Turns the urlencoded bodies the client posts into name and value pairs, writes an accepted order
 * out as readable text, wraps reply values in a Windows-1251 XML envelope, and reads the date
 * stamp of a price list. decodeForm splits a body on "&" and "=" and passes each part through
 * decodeFormText. orderText and the server then look fields up with fieldValue. No function keeps
 * state between calls.
 */
#include "VendorReplies.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <map>

using namespace Qt::StringLiterals;

namespace vendor {

namespace {

// Gives the value of one hex digit in either case, for example 'B' gives 11, or -1 so that callers
// can tell a malformed escape apart.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// toHtmlEscaped replaces <, >, & and the double quote, so the result fits both element content and
// the double-quoted status attribute.
QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Pairs a form field name with the heading printed before its value in orderText; the title is
// read as UTF-8 and the name as Latin-1.
struct FieldTitle
{
    const char *name;
    const char *title;
};

// What each order field means, in the words the vendor's staff read.
const FieldTitle kOrderFields[] = {
    {"organisation", "Организация"},
    {"official_address", "Юридический адрес"},
    {"postal_address", "Почтовый адрес"},
    {"inn", "ИНН"},
    {"kpp", "КПП"},
    {"phone", "Телефон"},
    {"email", "E-mail"},
};

} // namespace

QString decodeFormText(QByteArrayView encoded)
{
    QByteArray bytes;
    // The output never grows past the input, because each escape folds three bytes into one.
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 &&
                   hexValue(encoded[i + 2]) >= 0) {
            // For "%C0" this appends 12*16+0 = 192, and i += 2 skips both digits; a "%" without
            // two hex digits after it, such as "%4" at the very end, falls through and is copied
            // as it stands.
            bytes.append(char(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2])));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    // All bytes are gathered first and decoded in one pass, because each escape yields one
    // code-page byte, not one character.
    QStringDecoder decoder("windows-1251");
    return decoder(bytes);
}

QList<FormField> decodeForm(QByteArrayView body)
{
    QList<FormField> fields;
    qsizetype start = 0;
    // The "<=" lets the part after the last "&" be read. Empty parts from "&&" or a trailing "&"
    // are skipped, so "a=1&&b" gives a="1" and b with an empty value.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('&', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView pair = body.sliced(start, end - start);
        if (!pair.isEmpty()) {
            // Only the first "=" splits, so "a=b=c" gives the value "b=c"; names are decoded as
            // well as values.
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                fields.append({decodeFormText(pair), QString()});
            else
                fields.append({decodeFormText(pair.first(eq)), decodeFormText(pair.sliced(eq + 1))});
        }
        start = end + 1;
    }
    return fields;
}

QString fieldValue(const QList<FormField> &fields, const QString &name)
{
    // Like the vendor's script: a later field of the same name wins.
    QString value;
    for (const FormField &f : fields)
        if (f.name == name)
            value = f.value;
    // An absent field and a field sent empty both give an empty string.
    return value;
}

QString orderText(int number, const QList<FormField> &fields, QByteArrayView rawBody, const QString &peer,
                  const QDateTime &received)
{
    QString out;
    out += u"Заказ № %1\n"_s.arg(number);
    out += u"Получен: %1 от %2\n\n"_s.arg(received.toString(u"dd.MM.yyyy hh:mm:ss"_s), peer);
    for (const FieldTitle &f : kOrderFields)
        out += QString::fromUtf8(f.title) + u": "_s + fieldValue(fields, QString::fromLatin1(f.name)) + u'\n';

    const QString comments = fieldValue(fields, u"comments"_s);
    out += u"Комментарии:"_s;
    // An empty comment prints " -". Otherwise CR LF becomes LF and each line is indented by four
    // spaces, so comments stay under their heading.
    if (comments.isEmpty()) {
        out += u" -\n"_s;
    } else {
        out += u'\n';
        QString text = comments;
        text.replace(u"\r\n"_s, u"\n"_s);
        for (const QString &line : text.split(u'\n'))
            out += u"    "_s + line + u'\n';
    }

    // Lines arrive as items[i][key]; keep them in index order.
    std::map<int, std::map<QString, QString>> lines;
    for (const FormField &f : fields) {
        if (!f.name.startsWith(u"items["_s))
            continue;
        // For "items[3][price]", "][" sits at 7, so the index is mid(6, 1) = "3" and the key is
        // mid(9, 15 - 10) = "price". Names without this shape, or with an index that is not a
        // number, are skipped.
        const qsizetype close = f.name.indexOf(u"]["_s);
        if (close < 0 || !f.name.endsWith(u']'))
            continue;
        bool ok = false;
        const int index = f.name.mid(6, close - 6).toInt(&ok);
        if (!ok)
            continue;
        const QString key = f.name.mid(close + 2, f.name.size() - close - 3);
        // std::map orders by the integer index, so items[10] follows items[2]. A repeated name
        // keeps its last value.
        lines[index][key] = f.value;
    }
    out += u"\nПозиции: %1\n"_s.arg(lines.size());
    for (auto &[index, line] : lines) {
        // Numbering starts at index + 1. operator[] inserts an empty string for a missing key, so
        // a line without a price prints an empty price.
        out += u"  %1. %2 (код %3)\n"_s.arg(index + 1).arg(line[u"name"_s], line[u"id"_s]);
        out += u"     цена %1, валюта %2, количество %3, скидка %4\n"_s.arg(line[u"price"_s], line[u"currency_id"_s],
                                                                            line[u"quantity"_s], line[u"discount"_s]);
    }

    out += u"\nПоля формы:\n"_s;
    for (const FormField &f : fields) {
        QString value = f.value;
        // CR and LF are written as \r and \n so that each form field stays on one line of the
        // dump.
        value.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s);
        out += f.name + u'=' + value + u'\n';
    }
    // Latin-1 maps every byte to one character, so the raw body appears byte for byte whatever its
    // encoding.
    out += u"\nТело запроса:\n"_s + QString::fromLatin1(rawBody.data(), rawBody.size()) + u'\n';
    return out;
}

QByteArray envelope(const QString &status, const QString &resultText, const Values &values)
{
    QString xml = u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<REPLY>\r\n"_s;
    // With no result text, RESULT is written as an empty element carrying only its status.
    if (resultText.isEmpty())
        xml += u"  <RESULT status=\"%1\"/>\r\n"_s.arg(xmlEscaped(status));
    else
        xml += u"  <RESULT status=\"%1\">%2</RESULT>\r\n"_s.arg(xmlEscaped(status), xmlEscaped(resultText));
    xml += u"  <DATA>\r\n"_s;
    // Names go in unescaped as element names, in the order given; values that are empty are left
    // out entirely.
    for (const auto &[name, value] : values)
        if (!value.isEmpty())
            xml += u"    <%1>%2</%1>\r\n"_s.arg(name, xmlEscaped(value));
    xml += u"  </DATA>\r\n</REPLY>\r\n"_s;
    QStringEncoder encoder("windows-1251");
    return encoder(xml);
}

std::optional<QString> priceListStamp(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        // Only the first start element, the root, is looked at. A root without a date attribute,
        // an unreadable file, or a file with no start element gives nullopt.
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attrs = reader.attributes();
            if (!attrs.hasAttribute(u"date"_s))
                return std::nullopt;
            return attrs.value(u"date"_s).toString().trimmed();
        }
    }
    return std::nullopt;
}

} // namespace vendor
