#include "app/Application.h"
#include "app/frmMain.h"
#include "app/frmRequisites.h"
#include "data/Prompts.h"
#include "data/dmData.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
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

    // An installed program's first start begins with the sample price list it came
    // with. Here and not in the main window, so that windows made by tests never pick
    // up a sample lying beside their executable.
    TmData::CopySamplePriceList(TmData::InstalledSamplePriceFile());

    // Creating the main window runs the start-up sequence; the requisites dialog
    // comes second and stays hidden until a requisites row is entered.
    TMainForm mainForm;
    TRequisitesForm requisitesForm(mainForm.data(), &mainForm);
    mainForm.show();
    return QApplication::exec();
}
