/*
 * Tests the program's error report. An exception escaping an event handler is caught by
 * Application's event dispatch, logged as a warning naming the event type, the receiver's class
 * and the error, and its message goes to Application::errorReportHook. Application::guarded runs a
 * function, reports a thrown error without logging, and returns whether the function finished.
 * Faulty lets each row throw from inside event handling.
 */
#include "app/Application.h"

#include "data/AppError.h"

#include <QEvent>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A user event type nothing else sends, so only Faulty reacts to it.
const auto kThrowingEvent = QEvent::Type(QEvent::User + 7);

// An object whose handler lets an error escape, as a faulty handler would.
class Faulty final : public QObject
{
public:
    std::function<void()> thrower;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == kThrowingEvent)
            thrower();
        return QObject::event(e);
    }
};

} // namespace

// The program's error report: handlers report through guarded(); the event loop's
// catch is the last resort and logs the fault.
class TestApplication : public QObject
{
    Q_OBJECT

private:
    QStringList m_reports;

private slots:
    void init()
    {
        m_reports.clear();
        Application::errorReportHook = [this](const QString &text) { m_reports.append(text); };
    }
    void cleanup() { Application::errorReportHook = nullptr; }

    void escapedErrorIsLoggedAndReported_data();
    void escapedErrorIsLoggedAndReported();
    void guardedReportsWithoutLogging();
};

void TestApplication::escapedErrorIsLoggedAndReported_data()
{
    QTest::addColumn<std::function<void()>>("thrower");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");

    // AppError shows its message and logs it after its kind's name; standard exceptions log as
    // Exception; anything else shows and logs a fixed text.
    QTest::newRow("AppError") << std::function<void()>(
                                     [] { throw AppError(u"Stream read error"_s, ErrorKind::ReadError); })
                              << u"Stream read error"_s << u"EReadError: Stream read error"_s;
    QTest::newRow("standard exception") << std::function<void()>([] { throw std::runtime_error("bad"); }) << u"bad"_s
                                        << u"Exception: bad"_s;
    QTest::newRow("anything else") << std::function<void()>([] { throw 3; }) << u"Unknown error"_s
                                   << u"Unknown error"_s;
}

void TestApplication::escapedErrorIsLoggedAndReported()
{
    QFETCH(std::function<void()>, thrower);
    QFETCH(QString, shown);
    QFETCH(QString, logged);

    Faulty faulty;
    faulty.thrower = thrower;
    // The warning must match whole: event number, receiver class, then the logged form, with
    // escape keeping its punctuation literal.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(u"^an exception escaped the handler of event %1 for QObject - "_s.arg(int(kThrowingEvent)) +
                           QRegularExpression::escape(logged) + u'$'));
    QEvent event(kThrowingEvent);
    // The test expects false: once its handler threw, the event counts as not handled.
    QVERIFY(!QCoreApplication::sendEvent(&faulty, &event));
    QCOMPARE(m_reports, QStringList{shown});
}

void TestApplication::guardedReportsWithoutLogging()
{
    // Any warning fails the test, so guarded must report without logging.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QVERIFY(!Application::guarded([] { throw AppError(u"Нет приложения"_s); }));
    QVERIFY(Application::guarded([] {}));
    QCOMPARE(m_reports, QStringList{u"Нет приложения"_s});
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
