#pragma once

#include <QByteArray>
#include <QString>

// The program's single-byte code page. Everything stored, written and posted is
// Windows-1251; these helpers keep in-memory text within what it can hold.
namespace Cp1251 {

QByteArray encode(QStringView text); // characters it cannot hold become '?'
QString decode(QByteArrayView bytes);
// Text as it reads after a round trip through the code page.
QString normalize(const QString &text);
bool representable(QStringView text);

} // namespace Cp1251
