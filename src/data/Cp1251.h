#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's single-byte code page. Everything stored, written and posted is
// Windows-1251; these helpers keep in-memory text within what it can hold.
namespace Cp1251 {

QByteArray encode(QStringView text); // characters it cannot hold become '?'
QString decode(QByteArrayView bytes);
// Text as it reads after a round trip through the code page.
QString normalize(const QString &text);
bool representable(QStringView text);

// An XML document whose declaration names Windows-1251, as UTF-8 bytes with the
// declaration saying UTF-8; nullopt for any other document (it is read as it is).
// The program decodes its code page itself instead of leaving it to the XML reader,
// which knows named code pages only where Qt was built with ICU.
std::optional<QByteArray> xmlAsUtf8(const QByteArray &document);
// Whether an HTML document's meta charset names Windows-1251.
bool htmlDeclaresCp1251(QByteArrayView document);

} // namespace Cp1251
