/*
 * Puts the source file in the target's place with one system call, returning a null string on
 * success and the system's error text on failure.
 */
#include "data/FileReplace.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

QString replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Write-through makes the call return only after the move has been flushed to disk.
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return qt_error_string(int(GetLastError()));
#else
    std::error_code ec;
    // The paths go through UTF-16, so names outside the local 8-bit encoding are kept intact.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    if (ec)
        return QString::fromLocal8Bit(ec.message());
#endif
    return QString();
}
