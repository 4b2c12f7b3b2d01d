#include "data/DataModule.h"

#include "data/DataLog.h"
#include "data/PrivateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString DataModule::installedSamplePriceFile()
{
#ifdef Q_OS_WIN
    const QString relative = QStringLiteral("sample/price.xml"); // beside the program
#else
    // The package puts the program in <prefix>/bin and its data in <prefix>/share.
    const QString relative = QStringLiteral("../share/dravolin/price.xml");
#endif
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(relative));
}

bool DataModule::copySamplePriceList(const QString &sample)
{
    const QString target = priceFileName();
    // A user.dat without price.xml is no first start: the user's own list is gone
    // and the next download brings the vendor's current one, not an old sample.
    if (QFileInfo::exists(target) || QFileInfo::exists(userDataFileName()))
        return false;
    if (sample.isEmpty() || !QFileInfo(sample).isFile()) {
        qCDebug(lcData) << "no sample price list at" << sample;
        return false;
    }
    if (!makePrivateFolder(dataDir())) {
        qCWarning(lcData) << "cannot create the data folder" << dataDir();
        return false;
    }
    // An installed sample is read-only for all; the copy is the user's alone, replaced by updates.
    if (const QString reason = copyPrivate(sample, target); !reason.isNull()) {
        qCWarning(lcData) << "cannot copy the sample price list" << sample << "to" << target << ":" << reason;
        return false;
    }
    qCInfo(lcData) << "first start: sample price list copied to" << target;
    return true;
}
