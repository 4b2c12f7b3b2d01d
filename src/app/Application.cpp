#include "app/Application.h"

#include "data/AppError.h"
#include "data/Prompts.h"

#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

#include <exception>

static void registerResources()
{
    // Outside any namespace, as the resource initialiser requires.
    Q_INIT_RESOURCE(resources);
}

std::function<void(const QString &)> Application::errorReportHook;
std::function<void()> Application::beepHook;

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
}

Application::~Application() = default;

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

void Application::applyLook()
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
        // Fusion's own palette is the light one whatever the desktop's theme is.
        QApplication::setPalette(fusion->standardPalette());
    }
}

void Application::reportError(const QString &text)
{
    if (errorReportHook) {
        errorReportHook(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void Application::reportCurrentException()
{
    QString text;
    try {
        throw;
    } catch (const AppError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    reportError(text);
}

void Application::initResources()
{
    static const bool registered = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(registered);
}

void Application::beep()
{
    if (beepHook)
        beepHook();
    else
        QApplication::beep();
}
