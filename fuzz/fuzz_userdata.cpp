// Feeds arbitrary bytes to the user data file loader. The bytes go to a file in a
// private temporary folder; the program's own data folder is never touched.

#include "data/AppError.h"
#include "data/DataModule.h"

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
    static DataModule *const mData = [] {
        auto *d = new DataModule();
        d->openTables(DataModule::userTables());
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
        mData->loadTablesFromFile(path, DataModule::userTables());
    } catch (const AppError &) {
    }
    return 0;
}
