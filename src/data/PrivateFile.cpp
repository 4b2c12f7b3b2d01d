/*
 * Keeps what is written into the data folder readable only by its owner on Unix: folders are
 * created or tightened to 0700, and each opened file is set to 0600 through its descriptor before
 * data goes in. On Windows folders are only created and files are left as they are. copyPrivate
 * and other writers call makePrivate right after opening, and makePrivate also tightens the
 * target's folder and warns about a target that was open to others. A test probe kept under a
 * mutex is called after each file is made private. readWholeFile tells a missing file apart from
 * an unreadable one.
 */
#include "data/PrivateFile.h"

#include "data/AppError.h"
#include "data/DataLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

namespace {

QMutex g_probeMutex;
PrivateFileProbe g_probe;

// Copies the probe under the lock and calls the copy outside it, so a slow probe, or one that
// calls setPrivateFileProbe, does not hold the non-recursive mutex.
void runProbe(QFileDevice &file, const QString &target)
{
    PrivateFileProbe probe;
    {
        const QMutexLocker lock(&g_probeMutex);
        probe = g_probe;
    }
    if (probe)
        probe(file, target);
}

#ifndef Q_OS_WIN
// All group and other bits; a folder with any of them set is tightened.
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

QString octal(mode_t mode)
{
    // Example: a folder mode of 040755 prints as "0755", because the file-type bits are masked
    // off.
    return QStringLiteral("0") + QString::number(uint(mode & 07777), 8);
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Takes the group's and the others' rights away from an existing folder, saying so in the
// log; a folder already private is left alone. False when it is no folder or cannot be changed.
bool tightenFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & kOthersBits) == 0)
        return true;
    // Keeps only the owner's bits of the current mode, so 0755 and 0750 both become 0700.
    if (::chmod(name.constData(), st.st_mode & S_IRWXU) != 0) {
        qCWarning(lcData).noquote() << QStringLiteral(
                                           "the data folder %1 is open to others (%2) and cannot be closed: %3")
                                           .arg(QDir::toNativeSeparators(path), octal(st.st_mode), systemReason());
        return false;
    }
    qCWarning(lcData).noquote() << QStringLiteral("the data folder %1 was open to others (%2); now %3")
                                       .arg(QDir::toNativeSeparators(path), octal(st.st_mode),
                                            octal(st.st_mode & S_IRWXU));
    return true;
}
#endif

} // namespace

bool makePrivateFolder(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir().mkpath(path);
#else
    // The path is made absolute and cleaned so that mkdir and the later stat see the same folder
    // whatever the working directory or trailing slashes.
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (!QFileInfo(folder).isDir()) {
        // The folders above are the user's own business; only the data folder is made private.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // mkdir asks for 0700 directly, and EEXIST covers a folder made in the meantime. The umask
        // can only remove bits, so it never adds group or other rights.
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    // Whether made just now or found existing, the folder is checked and tightened; false when the
    // path is not a folder.
    return tightenFolder(folder);
#endif
}

bool makePrivate(QFileDevice &file, const QString &target)
{
#ifndef Q_OS_WIN
    const int fd = file.handle();
    // handle() is negative when the device has no open descriptor.
    if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        qCWarning(lcData).noquote() << "cannot make the new" << QDir::toNativeSeparators(target)
                                    << "private:" << (fd < 0 ? QStringLiteral("the file is not open") : systemReason());
        return false;
    }
    // The folder's result is ignored, since the file itself is already 0600.
    tightenFolder(QFileInfo(target).absolutePath());
    struct stat st
    {
    };
    // This stats the existing file at target, if any. Its old mode is only reported, because the
    // new file takes its mode from the descriptor.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & kOthersBits) != 0)
        qCWarning(lcData).noquote() << QStringLiteral("%1 was open to others (%2); saved as 0600")
                                           .arg(QDir::toNativeSeparators(target), octal(st.st_mode));
#else
    Q_UNUSED(target);
#endif
    runProbe(file, target);
    return true;
}

QString copyPrivate(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    QSaveFile copy(to);
    if (!copy.open(QIODevice::WriteOnly))
        return copy.errorString();
    // The copy is made private before the first byte is written. Any early return leaves the
    // QSaveFile uncommitted, so it is discarded and `to` stays as it was.
    if (!makePrivate(copy, to))
        return QStringLiteral("the copy could not be made private");
    // Copies in 64 KiB blocks: a read of 0 is end of file, and a negative read is an error.
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(block.data(), block.size());
        if (got < 0)
            return source.errorString();
        if (got == 0)
            break;
        if (copy.write(block.constData(), got) != got)
            return copy.errorString();
    }
    if (!copy.commit())
        return copy.errorString();
    return QString();
}

void setPrivateFileProbe(PrivateFileProbe probe)
{
    const QMutexLocker lock(&g_probeMutex);
    g_probe = std::move(probe);
}

std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()),
            ErrorKind::FOpenError);
    QByteArray bytes = file.readAll();
    // readAll returns no error result itself, so the device's error state is checked afterwards.
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Stream read error"), ErrorKind::ReadError);
    return bytes;
}
