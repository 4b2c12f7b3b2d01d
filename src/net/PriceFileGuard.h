#pragma once

#include <QString>

#include <optional>

class QFile;

// Reading the change stamp of the stored price list, and storing a downloaded one
// so that a broken download never replaces a good file.
namespace PriceFileGuard {

// The `date` attribute of the document element of the price list file at `path`;
// empty when there is none or it is empty. Throws AppError when the file cannot be
// read, is not well-formed XML or its `date` is not a decimal integer.
std::optional<qint64> readStamp(const QString &path);

// Throws AppError unless the content of `file`, from its start, is a well-formed
// XML document whose document element holds an `items` element among its direct
// children, and whose records all have an integer id (what the import needs).
void checkPriceList(QFile &file);

// A QTemporaryFile template for a file beside `path` (same folder, so a rename
// replaces `path` without copying).
QString temporaryTemplate(const QString &path);

// Checks the content of `downloaded`, an open file beside `path` (see
// temporaryTemplate()), closes it and renames it over `path`. On any failure the
// old file stays as it was and AppError is thrown; `downloaded` is then left to
// its owner to remove.
void replace(const QString &path, QFile &downloaded);

} // namespace PriceFileGuard
