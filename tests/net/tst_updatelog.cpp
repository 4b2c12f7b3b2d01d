/*
 * Runs the quiet update path against scripted loopback replies and checks what it logs under its
 * network category. A debug line shows for each step while the category is on, and each failure
 * leaves one non-debug line that starts with a known text. A global handler collects those
 * messages from any thread into a mutex-guarded list. Each row stores a price file dated 100,
 * points the proxy settings at the server or at an unused port, runs the update, and then removes
 * the file.
 */
#include "net/UpdateWorker.h"

#include "data/UserData.h"
#include "support/data/TestEnv.h"
#include "support/net/LoopbackServer.h"
#include "support/net/QuietHost.h"

#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

#include <memory>

using Reply = LoopbackServer::Reply;

namespace {

// One data home shared by every row of the run.
const TestDataHome g_home;

// What reached the message handler, from any thread.
struct Captured
{
    // Guards net, because the handler is called from the worker's thread.
    QMutex mutex;
    QList<std::pair<QtMsgType, QString>> net; // messages of "dravolin.net"
};
Captured g_captured;

// Installed only around runUpdateQuietly; it drops every other category, so messages from Qt or
// the test do not get into the list.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "dravolin.net") != 0)
        return;
    const QMutexLocker lock(&g_captured.mutex);
    g_captured.net.append({type, message});
}

// Builds an OK reply whose DATA holds one element; envelope("VERSION", "1.0") is the version reply
// for the current program.
Reply envelope(const QByteArray &name, const QByteArray &value)
{
    return Reply::xml("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reply><RESULT status=\"OK\"/><DATA><" + name + '>' +
                      value + "</" + name + "></DATA></reply>");
}

} // namespace

// The update worker ends quietly on every failure; its log says where and why.
class TestUpdateLog : public QObject
{
    Q_OBJECT

private slots:
    // Turns on every category of the program, debug included, which is why each run must show at
    // least one debug line.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("dravolin.*=true")); }
    void cleanupTestCase() { QLoggingCategory::setFilterRules(QString()); }

    void failedRunIsLogged_data();
    void failedRunIsLogged();
};

void TestUpdateLog::failedRunIsLogged_data()
{
    QTest::addColumn<QList<Reply>>("replies");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QStringList>("expected"); // each in one informative line; none: no such line at all

    const Reply current = envelope("VERSION", "1.0");
    const Reply sameStamp = envelope("LAST_MODIFIED", "100");

    // Stamp 100 equals the stored file's date, so nothing fails and nothing is downloaded.
    QTest::newRow("nothing failed: nothing above debug") << QList<Reply>{current, sameStamp} << false << QStringList{};
    // An unreachable server logs both checks, because a failed version check does not stop the
    // price check.
    QTest::newRow("server unreachable") << QList<Reply>{} << true
                                        << QStringList{QStringLiteral("check_update: no reply"),
                                                       QStringLiteral("get_last_modified: no reply")};
    QTest::newRow("check_update 404") << QList<Reply>{Reply::xml("<x/>", 404), sameStamp} << false
                                      << QStringList{QStringLiteral("check_update: HTTP status 404")};
    // A reply that is not XML ends the whole run; only the error class at the start of the line is
    // checked.
    QTest::newRow("check_update not XML: the run ends")
        << QList<Reply>{Reply::ok("<html><body>busy")} << false
        << QStringList{QStringLiteral("update run ended on an error: EXmlError: ")};
    QTest::newRow("no VERSION") << QList<Reply>{envelope("OTHER", "1"), sameStamp} << false
                                << QStringList{QStringLiteral("check_update: the reply has no VERSION")};
    // '2e5' is not taken as an integer, and that failure ends the run rather than just the step.
    QTest::newRow("LAST_MODIFIED not an integer: the run ends")
        << QList<Reply>{current, envelope("LAST_MODIFIED", "2e5")} << false
        << QStringList{QStringLiteral("update run ended on an error: EConvertError: '2e5' is not a valid integer")};
    // Stamp 200 is greater than the stored 100, so a download is requested, and its 404 is logged.
    QTest::newRow("download 404") << QList<Reply>{current, envelope("LAST_MODIFIED", "200"), Reply::xml("<x/>", 404)}
                                  << false << QStringList{QStringLiteral("get_pricelist: HTTP status 404")};
}

void TestUpdateLog::failedRunIsLogged()
{
    QFETCH(QList<Reply>, replies);
    QFETCH(bool, unreachable);
    QFETCH(QStringList, expected);

    UserData data;
    {
        QFile stored(UserData::priceFileName());
        QVERIFY(stored.open(QIODevice::WriteOnly));
        QFile fixture(testDataPath(QStringLiteral("update/stored-date-100.xml")));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        stored.write(fixture.readAll());
    }
    LoopbackServer server;
    for (const Reply &r : replies)
        server.enqueue(r);
    MemTable &settings = data.settings();
    settings.append();
    settings.setValue(u"HOST", QStringLiteral("127.0.0.1"));
    // The worker uses HOST and PORT from settings as its proxy; an unused port makes every
    // connection fail.
    settings.setValue(u"PORT", int(unreachable ? LoopbackServer::unusedPort() : server.port()));
    settings.post();

    g_captured.net.clear();
    // The previous handler is kept and put back straight after the run.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    {
        runUpdateQuietly(data);
    }
    qInstallMessageHandler(previous);
    // Removed so that the next row writes its own copy.
    QFile::remove(UserData::priceFileName());

    QStringList informative;
    bool debugSeen = false;
    // Debug lines only prove that logging is on; a message at any other level counts as
    // informative.
    for (const auto &[type, message] : std::as_const(g_captured.net)) {
        if (type == QtDebugMsg)
            debugSeen = true;
        else
            informative.append(message);
    }
    QVERIFY(debugSeen); // the steps themselves show with the rules on
    if (expected.isEmpty())
        QVERIFY2(informative.isEmpty(), qPrintable(informative.join(u'\n')));
    for (const QString &text : std::as_const(expected)) {
        // Matched by prefix, so the tail of an error message may vary.
        const bool found = std::any_of(informative.cbegin(), informative.cend(),
                                       [&](const QString &line) { return line.startsWith(text); });
        QVERIFY2(found, qPrintable(text + QStringLiteral(" not in:\n") + informative.join(u'\n')));
    }
}

QTEST_MAIN(TestUpdateLog)
#include "tst_updatelog.moc"
