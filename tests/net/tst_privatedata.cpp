#include "data/CartStore.h"
#include "data/Cp1251.h"
#include "data/PriceChanges.h"
#include "data/PrivateFile.h"
#include "data/ProgramSettings.h"
#include "data/UserData.h"
#include "net/DataFolderLock.h"
#include "net/PriceFileGuard.h"
#include "net/UpdateWorker.h"
#include "support/data/TestEnv.h"
#include "support/net/LoopbackServer.h"
#include "support/net/QuietHost.h"

#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using Reply = LoopbackServer::Reply;
using namespace Qt::StringLiterals;

namespace {

// Every message, of every category and level, from any thread.
struct Captured
{
    QMutex mutex;
    QList<std::tuple<QString, QtMsgType, QString>> lines; // category, type, text
};
Captured g_captured;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QMutexLocker lock(&g_captured.mutex);
    g_captured.lines.append({QString::fromLatin1(context.category), type, message});
}

class CaptureLog
{
    Q_DISABLE_COPY_MOVE(CaptureLog)

public:
    CaptureLog() : m_previous(qInstallMessageHandler(capture)) { g_captured.lines.clear(); }
    ~CaptureLog() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

[[maybe_unused]] QStringList dataWarnings() // the mode checks run on Unix only
{
    QStringList texts;
    for (const auto &[category, type, text] : std::as_const(g_captured.lines)) {
        if (category == u"dravolin.data" && type == QtWarningMsg)
            texts.append(text);
    }
    return texts;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Reply envelope(const QByteArray &name, const QByteArray &value)
{
    return Reply::xml("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reply><RESULT status=\"OK\"/><DATA><" + name + '>' +
                      value + "</" + name + "></DATA></reply>");
}

#ifndef Q_OS_WIN
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the probe saw of a file made private: its mode and size then, and which file it was.
struct Probed
{
    QString target;
    mode_t mode = 0;
    off_t size = -1;
    ino_t inode = 0;
    dev_t device = 0;
};

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}
#endif

} // namespace

// What the data folder holds is its user's alone (user.dat keeps the proxy password), and the
// password never reaches the log.
class TestPrivateData : public QObject
{
    Q_OBJECT

private slots:
    // With the usual umask a file or folder made the ordinary way is readable by all.
    void initTestCase()
    {
#ifndef Q_OS_WIN
        ::umask(022);
#endif
    }
    // The modes are set on each file, never through the umask every thread shares.
    void cleanupTestCase()
    {
#ifndef Q_OS_WIN
        QCOMPARE(::umask(022), mode_t(022));
#endif
    }

    void savedFilesAreTheOwners_data();
    void savedFilesAreTheOwners();
    void proxyPasswordNeverLogged_data();
    void proxyPasswordNeverLogged();
};

void TestPrivateData::savedFilesAreTheOwners_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("looseFolder"); // else the folder is missing (made by the sample copy) or freshly made
    QTest::addColumn<bool>("looseFile"); // an older file of the kind, readable by all, is there
    for (const QString &kind :
         {u"user.dat"_s, u"prevprices.dat"_s, u"cart.json"_s, u"price.xml download"_s, u"settings.ini"_s}) {
        QTest::addRow("%s: fresh folder", qPrintable(kind)) << kind << false << false;
        QTest::addRow("%s: loose folder", qPrintable(kind)) << kind << true << false;
        QTest::addRow("%s: loose folder and file", qPrintable(kind)) << kind << true << true;
    }
    QTest::newRow("sample price list: no folder yet") << u"price.xml sample"_s << false << false;
    QTest::newRow("sample price list: loose folder") << u"price.xml sample"_s << true << false;
    // The running copy's lock, taken as a start takes it (the folder is made first).
    QTest::newRow("running.lock: fresh folder") << u"running.lock"_s << false << false;
    QTest::newRow("running.lock: loose folder") << u"running.lock"_s << true << false;
}

void TestPrivateData::savedFilesAreTheOwners()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the data folder is shared by the machine's users and keeps its rights");
#else
    QFETCH(QString, kind);
    QFETCH(bool, looseFolder);
    QFETCH(bool, looseFile);

    QTemporaryDir root;
    const QString dataDir = root.filePath(u"data/Dravolin"_s);
    qputenv("DRAVOLIN_DATA_DIR", dataDir.toUtf8());
    const QString name = kind.section(u' ', 0, 0);
    const QString path = dataDir + u'/' + name;
    if (looseFolder) {
        QVERIFY(QDir().mkpath(dataDir));
        QVERIFY(::chmod(QFile::encodeName(dataDir).constData(), 0755) == 0);
    } else if (kind != u"price.xml sample") {
        QVERIFY(makePrivateFolder(dataDir));
    }
    if (looseFile) {
        QVERIFY(writeFile(path, "older"));
        QCOMPARE(modeOf(path), mode_t(0644));
    }

    const QByteArray priceList = readFile(testDataPath(u"update/stored-date-100.xml"_s));
    QVERIFY(!priceList.isEmpty());
    const QString sample = root.filePath(u"share/price.xml"_s);
    QVERIFY(QDir().mkpath(root.filePath(u"share"_s)));
    QVERIFY(writeFile(sample, priceList));
    QVERIFY(::chmod(QFile::encodeName(sample).constData(), 0444) == 0);

    UserData data;
    std::unique_ptr<DataFolderLock> lock; // held while the file is looked at
    const auto save = [&] {
        if (kind == u"running.lock") {
            lock.reset();
            lock = std::make_unique<DataFolderLock>(dataDir);
            QCOMPARE(lock->acquire(), DataFolderLock::Outcome::Acquired);
        } else if (kind == u"user.dat") {
            data.save();
        } else if (kind == u"prevprices.dat") {
            PriceHistory().save(UserData::previousPricesFileName());
        } else if (kind == u"settings.ini") {
            ProgramSettings settings;
            settings.setValue(u"window/x"_s, 12);
            QCOMPARE(settings.save(), QString());
        } else if (kind == u"cart.json") {
            CartStore::save(CartStore::fileName(), {CartLine{1, u"Старый товар"_s, 10.0, 1, 2, {}}});
        } else if (kind == u"price.xml download") {
            PriceFileGuard::DownloadFile download(UserData::priceFileName());
            QVERIFY(download.create());
            QCOMPARE(download.write(priceList), priceList.size());
            PriceFileGuard::replace(UserData::priceFileName(), download);
        } else {
            QVERIFY(UserData::copySamplePriceList(sample));
        }
    };

    // The file as it is the moment it is made private, through its own descriptor: a
    // temporary file may have no name to look it up by.
    QList<Probed> probed;
    setPrivateFileProbe([&probed](QFileDevice &file, const QString &target) {
        struct stat st
        {
        };
        if (::fstat(file.handle(), &st) == 0)
            probed.append({target, st.st_mode & 07777, st.st_size, st.st_ino, st.st_dev});
    });
    {
        const CaptureLog log;
        save();
    }
    setPrivateFileProbe(nullptr);
    if (QTest::currentTestFailed())
        return;

    // Private before the first byte went in, and it is that very file that now stands in place.
    QCOMPARE(probed.size(), 1);
    QCOMPARE(QDir::cleanPath(probed[0].target), QDir::cleanPath(path));
    QCOMPARE(probed[0].mode, mode_t(0600));
    // QLockFile writes its owner's lines (process id, program, host: nothing secret) in
    // the step that makes the file; every other file is private before its first byte.
    if (kind != u"running.lock")
        QCOMPARE(probed[0].size, off_t(0));
    struct stat now
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &now), 0);
    QCOMPARE(now.st_ino, probed[0].inode);
    QCOMPARE(now.st_dev, probed[0].device);
    QCOMPARE(now.st_mode & 07777, mode_t(0600));
    QCOMPARE(modeOf(dataDir), mode_t(0700));
    if (kind.startsWith(u"price.xml"))
        QCOMPARE(readFile(path), priceList);
    QCOMPARE(modeOf(sample), mode_t(0444));

    // One warning for each thing tightened, naming it; nothing else.
    const QStringList warnings = dataWarnings();
    QCOMPARE(warnings.size(), int(looseFolder) + int(looseFile));
    if (looseFolder)
        QVERIFY2(warnings[0].contains(dataDir) && warnings[0].contains(u"0755"), qPrintable(warnings[0]));
    if (looseFile)
        QVERIFY2(warnings.last().contains(path) && warnings.last().contains(u"0644"), qPrintable(warnings.last()));

    // Once private, the next save has nothing to say.
    if (kind != u"price.xml sample") {
        {
            const CaptureLog log;
            save();
        }
        QCOMPARE(dataWarnings(), QStringList());
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(dataDir), mode_t(0700));
    }
#endif
}

void TestPrivateData::proxyPasswordNeverLogged_data()
{
    QTest::addColumn<QList<Reply>>("replies");
    QTest::addColumn<bool>("reachable");

    const QByteArray priceList = readFile(testDataPath(u"update/stored-date-100.xml"_s));
    QTest::newRow("price list downloaded")
        << QList<Reply>{envelope("VERSION", "1.0"), envelope("LAST_MODIFIED", "200"), Reply::xml(priceList)} << true;
    QTest::newRow("proxy wants other credentials")
        << QList<Reply>{Reply::ok("denied", 407), Reply::ok("denied", 407)} << true;
    QTest::newRow("reply not XML: the run ends on an error") << QList<Reply>{Reply::ok("<html><body>busy")} << true;
    QTest::newRow("proxy drops the connection") << QList<Reply>{Reply::close(), Reply::close()} << true;
    QTest::newRow("proxy unreachable") << QList<Reply>{} << false;
}

void TestPrivateData::proxyPasswordNeverLogged()
{
    QFETCH(QList<Reply>, replies);
    QFETCH(bool, reachable);

    const TestDataHome home;
    const QString login = u"Иван"_s;
    const QString password = u"Пароль-s3cret"_s;
    const QByteArray wireCredentials = QByteArray(Cp1251::encode(login) + ':' + Cp1251::encode(password)).toBase64();
    const QStringList secrets{
        password,
        QString::fromLatin1(wireCredentials),
        QString::fromLatin1(Cp1251::encode(password).toBase64()),
        QString::fromLatin1(QString(login + u':' + password).toUtf8().toBase64()),
        QString::fromLatin1(password.toUtf8().toBase64()),
        u"Proxy-Authorization"_s,
    };

    LoopbackServer proxy;
    for (const Reply &r : replies)
        proxy.enqueue(r);

    QLoggingCategory::setFilterRules(u"dravolin.*=true"_s);
    {
        const CaptureLog log;
        // Stored and read back as a start would, then an update run through the proxy.
        {
            UserData saved;
            MemTable &settings = saved.settings();
            settings.append();
            settings.setValue(u"HOST", u"127.0.0.1"_s);
            settings.setValue(u"PORT", int(reachable ? proxy.port() : LoopbackServer::unusedPort()));
            settings.setValue(u"LOGIN", login);
            settings.setValue(u"PASS", password);
            settings.post();
            saved.save();
        }
        UserData data;
        data.load();
        QCOMPARE(data.settings().value(u"PASS").toString(), password);
        runUpdateQuietly(data);
    }
    QLoggingCategory::setFilterRules(QString());

    // The password did travel, so the log had the chance to show it.
    const auto requests = proxy.requests();
    QCOMPARE(requests.isEmpty(), !reachable);
    for (const auto &request : requests)
        QVERIFY(request.raw.contains(QByteArray("Proxy-Authorization: Basic " + wireCredentials + "\r\n")));

    bool debugSeen = false;
    for (const auto &[category, type, text] : std::as_const(g_captured.lines)) {
        debugSeen |= category.startsWith(u"dravolin.") && type == QtDebugMsg;
        for (const QString &secret : secrets)
            QVERIFY2(!text.contains(secret, Qt::CaseInsensitive), qPrintable(category + u": "_s + text));
    }
    QVERIFY(debugSeen);
}

QTEST_GUILESS_MAIN(TestPrivateData)
#include "tst_privatedata.moc"
