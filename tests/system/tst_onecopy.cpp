// One running copy per data folder, with real processes: the Dravolin executable started
// on a data folder of the test's own (offscreen), a second start on the same folder, a
// copy killed outright, a lock held by a copy that does not answer. Every request of the
// update worker goes through a proxy row that names a loopback server of the test, which
// takes connections and never answers, so each copy's worker shows itself there once.

#include "data/PrivateFile.h"
#include "data/UserData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 60000; // generous: the machine may be busy with other tests

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A started copy of the program; killed when the test leaves, also after a failed check.
struct Copy
{
    QProcess process;
    QByteArray output;

    ~Copy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // What it has printed so far.
    const QByteArray &said()
    {
        output += process.readAll();
        return output;
    }
};

// The data folder's files, each with its content and time of change.
QMap<QString, std::pair<QByteArray, QDateTime>> folderState(const QString &dir)
{
    QMap<QString, std::pair<QByteArray, QDateTime>> files;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(info.fileName(), {readFile(info.filePath()), info.lastModified()});
    return files;
}

} // namespace

class TestOneCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartWakesTheRunningCopy();
    void killedCopyLeavesNoBlockingLock();
    void silentLockHolderIsReported();

private:
    std::unique_ptr<Copy> start();
    // Waits until `copy` holds the folder's lock and its worker has reached the proxy.
    void waitUntilRunning(Copy &copy);
    // Starts a copy that must find the folder taken, and waits for its end.
    void startSecond(int expectedExitCode);
    int proxyConnections();

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dataDir;
    QString m_lockFile;
    QTcpServer m_proxy;
    QList<QTcpSocket *> m_held; // the proxy's connections, never answered
};

void TestOneCopy::init()
{
    QVERIFY2(QFileInfo::exists(qEnvironmentVariable("DRAVOLIN_EXE")), "DRAVOLIN_EXE");
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_dataDir = m_tmp->filePath(u"Dravolin"_s);
    m_lockFile = m_dataDir + u"/running.lock"_s;
    QVERIFY(makePrivateFolder(m_dataDir));
    QVERIFY(QDir().mkpath(m_tmp->filePath(u"runtime"_s)));
    QFile::setPermissions(m_tmp->filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(m_proxy.listen(QHostAddress::LocalHost));

    // A price list and a user data file whose proxy row is the test's loopback server.
    QVERIFY(writeFile(m_dataDir + u"/price.xml"_s,
                      readFile(qEnvironmentVariable("DRAVOLIN_TEST_DATA") + u"/update/stored-date-100.xml"_s)));
    qputenv("DRAVOLIN_DATA_DIR", m_dataDir.toUtf8());
    UserData data;
    data.openTables(UserData::tableNames());
    data.settings().append();
    data.settings().setValue(u"HOST", u"127.0.0.1"_s);
    data.settings().setValue(u"PORT", int(m_proxy.serverPort()));
    data.settings().post();
    data.requisites().append();
    data.requisites().setValue(u"NAME", u"ООО \"Ветклиника Айболит\""_s);
    data.requisites().post();
    data.save();
    QVERIFY(QFileInfo::exists(m_dataDir + u"/user.dat"_s));
}

void TestOneCopy::cleanup()
{
    qDeleteAll(m_held);
    m_held.clear();
    m_proxy.close();
    m_tmp.reset();
}

std::unique_ptr<Copy> TestOneCopy::start()
{
    auto copy = std::make_unique<Copy>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DRAVOLIN_DATA_DIR"_s, m_dataDir);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_DATA_HOME"_s, m_tmp->path());
    env.insert(u"XDG_RUNTIME_DIR"_s, m_tmp->filePath(u"runtime"_s));
    env.insert(u"QT_LOGGING_RULES"_s, u"dravolin.net.info=true"_s);
    copy->process.setProcessEnvironment(env);
    copy->process.setProcessChannelMode(QProcess::MergedChannels);
    copy->process.start(qEnvironmentVariable("DRAVOLIN_EXE"), {});
    return copy;
}

int TestOneCopy::proxyConnections()
{
    while (QTcpSocket *socket = m_proxy.nextPendingConnection())
        m_held.append(socket);
    return int(m_held.size());
}

void TestOneCopy::waitUntilRunning(Copy &copy)
{
    QVERIFY(copy.process.waitForStarted());
    const int before = proxyConnections();
    const QByteArray pid = QByteArray::number(copy.process.processId()) + '\n';
    QTRY_VERIFY_WITH_TIMEOUT(readFile(m_lockFile).startsWith(pid) && proxyConnections() > before, kWait);
    QCOMPARE(copy.process.state(), QProcess::Running);
}

void TestOneCopy::startSecond(int expectedExitCode)
{
    std::unique_ptr<Copy> second = start();
    QVERIFY(second->process.waitForStarted());
    QVERIFY(second->process.waitForFinished(kWait));
    if (!second->said().trimmed().isEmpty())
        qInfo("the second start said:\n%s", second->said().constData());
    QCOMPARE(second->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process.exitCode(), expectedExitCode);
}

void TestOneCopy::secondStartWakesTheRunningCopy()
{
    std::unique_ptr<Copy> first = start();
    waitUntilRunning(*first);
    if (QTest::currentTestFailed())
        return;
    const auto before = folderState(m_dataDir);
    const int connections = proxyConnections();

    startSecond(0);
    if (QTest::currentTestFailed())
        return;

    // The first copy was asked to come to the front and runs on.
    QTRY_VERIFY_WITH_TIMEOUT(first->said().contains("the running copy comes to the front"), kWait);
    QCOMPARE(first->process.state(), QProcess::Running);
    // The second touched nothing: no file written, no request of its own to the proxy.
    QCoreApplication::processEvents();
    QCOMPARE(proxyConnections(), connections);
    QCOMPARE(folderState(m_dataDir), before);

    // A third start finds it just the same.
    startSecond(0);
    QCOMPARE(first->process.state(), QProcess::Running);
}

void TestOneCopy::killedCopyLeavesNoBlockingLock()
{
    std::unique_ptr<Copy> crashed = start();
    waitUntilRunning(*crashed);
    if (QTest::currentTestFailed())
        return;
    crashed->process.kill(); // SIGKILL: no unlocking, no clean-up
    QVERIFY(crashed->process.waitForFinished(kWait));
    QVERIFY(QFileInfo::exists(m_lockFile));

    // The next start takes the folder over and is the running copy from then on.
    std::unique_ptr<Copy> next = start();
    waitUntilRunning(*next);
    if (QTest::currentTestFailed())
        return;
    startSecond(0);
    QTRY_VERIFY_WITH_TIMEOUT(next->said().contains("the running copy comes to the front"), kWait);
    QCOMPARE(next->process.state(), QProcess::Running);
}

void TestOneCopy::silentLockHolderIsReported()
{
    // The folder locked by a live process that listens on nothing: another user's copy on
    // a shared folder looks like this from here.
    QLockFile held(m_lockFile);
    held.setStaleLockTime(0);
    QVERIFY(held.tryLock(0));
    const auto before = folderState(m_dataDir);

    // The start says so in a box (which waits for the user) and reads nothing.
    std::unique_ptr<Copy> blocked = start();
    QVERIFY(blocked->process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(blocked->said().contains("is in use by another running copy"), kWait);
    QCOMPARE(blocked->process.state(), QProcess::Running);
    QCOMPARE(proxyConnections(), 0);
    QCOMPARE(folderState(m_dataDir), before);
}

QTEST_GUILESS_MAIN(TestOneCopy)
#include "tst_onecopy.moc"
