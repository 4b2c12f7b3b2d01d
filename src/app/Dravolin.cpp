#include "app/AppLog.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "data/ProgramSettings.h"
#include "data/Prompts.h"
#include "data/UserData.h"
#include "net/DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMutex>
#include <QTranslator>

namespace {

QFile *logFile = nullptr;
QtMessageHandler defaultHandler = nullptr;

// Every message also goes to the log file, one line each, as Qt formats it.
void logToFile(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static QMutex mutex;
    {
        QMutexLocker lock(&mutex);
        logFile->write(qFormatLogMessage(type, context, message).toUtf8() + '\n');
        logFile->flush();
    }
    if (defaultHandler)
        defaultHandler(type, context, message);
}

// DRAVOLIN_LOG_FILE names a file that gets the program's messages as well: a GUI
// program on Windows has no terminal to print them to.
void openLogFile()
{
    const QString path = qEnvironmentVariable("DRAVOLIN_LOG_FILE");
    if (path.isEmpty())
        return;
    static QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    logFile = &file;
    defaultHandler = qInstallMessageHandler(logToFile);
}

} // namespace

int main(int argc, char *argv[])
{
    openLogFile();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravolin"));
    QApplication::setApplicationVersion(QStringLiteral(DRAVOLIN_VERSION));
    Application::applyLook();

    // The whole interface is Russian, the stock buttons of message boxes and file
    // dialogs included, whatever the system's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // One running copy per data folder: a second start brings the first to the front and
    // ends before it reads or writes anything there.
    UserData::makeDataDir();
    DataFolderLock folderLock(UserData::dataDir());
    switch (folderLock.acquire()) {
    case DataFolderLock::Outcome::OtherCopyWoken:
        return 0;
    case DataFolderLock::Outcome::OtherCopyUnreachable: {
        qCWarning(lcApp).noquote() << "the data folder" << UserData::dataDir()
                                   << "is in use by another running copy; this start ends";
        QMessageBox box(QMessageBox::Warning, appTitle(),
                        QStringLiteral("Папка данных %1 используется другой запущенной копией программы "
                                       "(возможно, другого пользователя этого компьютера).\n\n"
                                       "Закройте ту копию и запустите программу снова.")
                            .arg(QDir::toNativeSeparators(UserData::dataDir())),
                        QMessageBox::Ok);
        box.setObjectName(QStringLiteral("dataFolderInUseBox"));
        box.exec();
        return 1;
    }
    case DataFolderLock::Outcome::Acquired:
    case DataFolderLock::Outcome::Unguarded:
        break;
    }

    // An installed program's first start begins with the sample price list it came
    // with. Here and not in the main window, so that windows made by tests never pick
    // up a sample lying beside their executable.
    if (UserData::copySamplePriceList(UserData::installedSamplePriceFile())) {
        // Until the server confirms or replaces it, the list says it is the sample.
        ProgramSettings settings;
        settings.setValue(SettingsKey::PriceListFromSample, true);
        if (const QString failure = settings.save(); !failure.isEmpty())
            qWarning().noquote() << "the settings file" << settings.path() << "was not written:" << failure;
    }

    // Creating the main window runs the start-up sequence.
    MainWindow mainForm;
    QObject::connect(&folderLock, &DataFolderLock::raiseRequested, &mainForm, &MainWindow::bringToFront);
    mainForm.show();
    return QApplication::exec();
}
