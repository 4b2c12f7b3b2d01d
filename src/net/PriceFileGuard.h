#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading the change stamp of the stored price list, and storing a downloaded one
// so that a broken download never replaces a good file.
namespace PriceFileGuard {

// The `date` attribute of the document element of the price list file at `path`;
// empty when there is none or it is empty. Throws AppError when the file cannot be
// read, is not well-formed XML or its `date` is not a decimal integer.
std::optional<qint64> readStamp(const QString &path);

// Throws AppError unless `bytes` is a well-formed XML document whose document
// element holds an `items` element among its direct children (what the import needs).
void checkPriceList(const QByteArray &bytes);

// Checks `bytes`, writes them to a temporary file beside `path` and renames it over
// `path`. On any failure the old file stays as it was and AppError is thrown.
void replace(const QString &path, const QByteArray &bytes);

} // namespace PriceFileGuard
