// Feeds arbitrary bytes to the user data file loader. The bytes go to a file in a
// private temporary folder; the program's own data folder is never touched.

#include "data/AppError.h"
#include "data/UserData.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A memory-backed folder where there is one: a file is written per input.
    static QTemporaryDir *const dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
        ? new QTemporaryDir(QStringLiteral("/dev/shm/dravolin-fuzz-XXXXXX"))
        : new QTemporaryDir();
    static const QString path = dir->path() + QStringLiteral("/input.dat");
    static UserData *const user = [] {
        auto *d = new UserData();
        d->openTables(UserData::tableNames());
        return d;
    }();
    if (!dir->isValid())
        std::abort();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    try {
        user->loadTablesFromFile(path, UserData::tableNames());
    } catch (const AppError &) {
    }
    return 0;
}
