#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The parts of the local vendor server that need no network: reading the order form
// the client posts, writing received orders as text, and building reply documents.
namespace vendor {

struct FormField
{
    QString name;
    QString value;
};

// Decodes one form value the way the vendor's web server does: "%XX" becomes the
// byte XX, "+" becomes a space (so a plus must arrive as %2B), and the bytes are
// Windows-1251 text. A malformed "%" sequence is kept as it stands.
QString decodeFormText(QByteArrayView encoded);
QList<FormField> decodeForm(QByteArrayView body);
QString fieldValue(const QList<FormField> &fields, const QString &name);

// The readable text file stored for an accepted order (UTF-8).
QString orderText(int number, const QList<FormField> &fields, QByteArrayView rawBody, const QString &peer,
                  const QDateTime &received);

// The XML reply envelope, encoded in Windows-1251 as the vendor's server sends it.
// An empty value leaves its element out, so replies without a value can be staged.
using Values = QList<std::pair<QString, QString>>;
QByteArray envelope(const QString &status, const QString &resultText, const Values &values);

// The `date` attribute of the price list's root element, if the file has one.
std::optional<QString> priceListStamp(const QString &fileName);

} // namespace vendor
