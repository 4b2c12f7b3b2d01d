#pragma once

#include <QFile>
#include <QString>

#include <optional>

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

// A new file beside the price list at `path` (same folder, so a rename replaces it
// without copying) for a download to go into. Removed when destroyed unless replace()
// has made it the price list. Unlike QTemporaryFile's, its close() really closes it:
// Windows renames no file that is still open.
class DownloadFile : public QFile
{
public:
    explicit DownloadFile(const QString &path);
    ~DownloadFile() override;
    // Creates the file under a name no other file has and opens it for reading and
    // writing. False when it cannot be created (errorString() says why).
    bool create();

private:
    friend void replace(const QString &path, DownloadFile &downloaded);
    QString m_pricePath;
    bool m_kept = false;
};

// Checks the content of `downloaded`, closes it and renames it over `path`. On any
// failure the old file stays as it was and AppError is thrown; `downloaded` then
// removes itself when destroyed.
void replace(const QString &path, DownloadFile &downloaded);

} // namespace PriceFileGuard
