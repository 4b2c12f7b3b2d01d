#include "Application.h"
#include "Prompts.h"
#include "dmData.h"
#include "frmMain.h"
#include "frmRequisites.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravolin"));
    QApplication::setApplicationVersion(QStringLiteral(DRAVOLIN_VERSION));
    Application::applyLook();

    // Creating the main window runs the start-up sequence; the requisites dialog
    // comes second and stays hidden until a requisites row is entered.
    TMainForm mainForm;
    TRequisitesForm requisitesForm(mainForm.mData, &mainForm);
    mainForm.show();
    return QApplication::exec();
}
