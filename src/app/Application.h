#pragma once

#include <QApplication>

#include <functional>

// The program's application object: its look (Fusion with a light palette in place
// of the skin) and the standard error report for errors that reach the event loop.
class Application final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)

public:
    Application(int &argc, char **argv);
    ~Application() override;

    // The last resort for an error thrown out of an event handler (handlers report
    // their own through guarded()): logged as a fault, shown, and the program goes on.
    bool notify(QObject *receiver, QEvent *event) override;

    // The light look (Fusion and its light palette) for the whole program.
    static void applyLook();

    // The standard error report: error icon, application title as caption, the text.
    // Tests install `errorReportHook` so that no modal box blocks them.
    static void reportError(const QString &text);
    static std::function<void(const QString &)> errorReportHook;

    // Runs `fn`; an error it throws goes to the error report. False after an error.
    template<class Fn> static bool guarded(Fn &&fn);
    // Reports the exception being handled (call from a catch block only).
    static void reportCurrentException();

    // Registers the program's embedded resources (pictures, the about document). They
    // live in a static library, so they are linked in only when asked for; safe to
    // call more than once.
    static void initResources();

    // The refusal beep of edits; tests count it through `beepHook`.
    static void beep();
    static std::function<void()> beepHook;
};

template<class Fn> bool Application::guarded(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        reportCurrentException();
        return false;
    }
}
