/*
 * The program's application object routes exceptions that escape event handlers into a log line
 * and an error report instead of ending the program. reportError and beep go through replaceable
 * static hooks, which fall back to a modal critical box and to QApplication::beep. initResources
 * registers the embedded resources once, however often it is called.
 */
#include "app/Application.h"

#include "app/AppLog.h"
#include "app/Look.h"
#include "data/AppError.h"
#include "data/Prompts.h"

#include <QLoggingCategory>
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

// Empty by default; while empty, reportError shows the message box.
std::function<void(const QString &)> Application::errorReportHook;
std::function<void()> Application::beepHook;

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
}

Application::~Application() = default;

// Returning false after the report marks the event as not handled and keeps the event loop
// running; the log line names the event type number and the receiver's class.
bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Handlers catch and report their own errors (guarded()); one that gets this
        // far unwound through Qt's code and is a fault of its handler.
        qCWarning(lcApp).noquote() << "an exception escaped the handler of event" << (event ? int(event->type()) : 0)
                                   << "for" << (receiver ? receiver->metaObject()->className() : "no receiver") << "-"
                                   << errorReason(std::current_exception());
        reportCurrentException();
        return false;
    }
}

void Application::applyLook()
{
    Look::apply(Look::Kind::Light);
}

// The hook replaces the box entirely, so nothing modal opens when it is set.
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
    reportError(errorText(std::current_exception()));
}

// A function-local static is initialised exactly once, also under concurrent calls, so
// registerResources runs only on the first call.
void Application::initResources()
{
    static const bool registered = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(registered);
}

// Without a hook the platform beep sounds.
void Application::beep()
{
    if (beepHook)
        beepHook();
    else
        QApplication::beep();
}
