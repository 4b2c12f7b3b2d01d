// Whole-program runs: the real Dravolin executable on a private data folder, with the
// local vendor server as its proxy, under Xvfb, all inside a network namespace that
// has nothing but loopback. The program is closed the way a window manager does it,
// and everything is checked from outside: the server's request log, the price list
// file and the user data file.
//
// With DRAVOLIN_WINE set (scripts/test-windows.sh) the same runs are made with the
// Windows executable under Wine: DRAVOLIN_EXE is Dravolin.exe, WINEPREFIX a Wine prefix of
// the test's own, and the program finds its data where Windows keeps it, in
// C:\ProgramData\Dravolin of that prefix. The user data file it writes is loaded here, by
// the Linux build of the user data.

#include "data/AppError.h"
#include "data/UserData.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"Толвани: Прайс-лист"_s;
// Inside the namespace every port is free, so the server's port can be fixed.
constexpr int kServerPort = 8080;
constexpr int kWait = 60000; // generous: the machine may be busy with other tests

const QString kLogin = u"клиент"_s;
const QString kPass = u"пароль"_s;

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

// The Wine program to run DRAVOLIN_EXE with; empty for the Linux executable.
QString wine()
{
    return qEnvironmentVariable("DRAVOLIN_WINE");
}

QString fixture(const QString &name)
{
    return qEnvironmentVariable("DRAVOLIN_TEST_DATA") + u'/' + name;
}

// The whole decompressed content of a zlib stream; empty when it is not one.
QByteArray inflateAll(const QByteArray &packed)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// One request as the vendor server logged it: its intro line and its head.
struct LoggedRequest
{
    QString intro;
    QStringList head;
};

QList<LoggedRequest> parseLog(const QByteArray &log)
{
    QList<LoggedRequest> requests;
    bool inHead = false;
    for (const QString &line : QString::fromUtf8(log).split(u'\n')) {
        if (line.startsWith(u">>> "_s)) {
            requests.append({line, {}});
            inHead = true;
        } else if (inHead && line.isEmpty()) {
            inHead = false;
        } else if (inHead) {
            requests.last().head.append(line);
        }
    }
    return requests;
}

// Whether any TCP connection of this namespace to or from the server's port is open.
bool serverConnectionOpen()
{
    const QString port = u":%1"_s.arg(kServerPort, 4, 16, QLatin1Char('0')).toUpper();
    const QList<QByteArray> lines = readFile(u"/proc/net/tcp"_s).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].simplified().split(' ');
        if (cols.size() > 3 && cols[3] == "01" &&
            (cols[1].endsWith(port.toLatin1()) || cols[2].endsWith(port.toLatin1())))
            return true;
    }
    return false;
}

// Whether an X server takes connections on display `number` in this namespace (its
// abstract socket; the socket file in /tmp is shared with the rest of the machine).
bool displayAccepts(int number)
{
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address),
                                     socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()))) == 0;
    ::close(fd);
    return connected;
}

// Kills a started helper process when the test leaves, also after a failed check.
struct Running
{
    QProcess process;
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

void putRecord(MemTable &table, const QList<std::pair<QStringView, QVariant>> &values)
{
    table.append();
    for (const auto &[field, value] : values)
        table.setValue(field, value);
    table.post();
}

// Records in all five user tables, nulls and Cyrillic included, and the proxy row
// that sends every request to the local vendor server.
void fillUserTables(UserData &data)
{
    data.openTables(UserData::tableNames());
    putRecord(data.discounts(), {{u"ID", 1017}, {u"DISCOUNT", 5.5}});
    putRecord(data.discounts(), {{u"ID", 1781}, {u"DISCOUNT", QVariant()}});
    putRecord(data.requisites(),
              {{u"ID", 1},
               {u"NAME", u"ООО \"Ветклиника Айболит\""_s},
               {u"ADDR_YUR", u"630099, г. Новосибирск, ул. Советская, 12"_s},
               {u"INN", u"5406123456"_s},
               {u"KPP", u"540601001"_s},
               {u"PHONE", u"+7 (383) 555-12-34"_s},
               {u"EMAIL", u"vet@example.ru"_s}});
    putRecord(data.orders(),
              {{u"NAME", u"ООО \"Ветклиника Айболит\""_s},
               {u"NUMBER", u"1001"_s},
               {u"NOTES", u"Доставка до 12:00.\r\nСчёт выслать по почте."_s},
               {u"DATETIME", QDateTime(QDate(2010, 6, 1), QTime(10, 15, 2))},
               {u"Price", u"2 882,20 руб."_s},
               {u"PosCount", 2}});
    putRecord(data.orders(),
              {{u"NAME", u"ИП Петров"_s},
               {u"DATETIME", QDateTime(QDate(2010, 6, 2), QTime(9, 0))},
               {u"USER_NOTE", u"не отправлен"_s},
               {u"Price", u"дог."_s},
               {u"PosCount", 1}});
    putRecord(data.orderDetails(),
              {{u"ORDER_ID", 1},
               {u"ID", 1017},
               {u"NAME", u"Амоксициллин 15%"_s},
               {u"UNITS", u"фл."_s},
               {u"PRICE", u"285,50 руб."_s},
               {u"COUNT", 10},
               {u"Discount", 5.0},
               {u"ItemPrice", 285.5},
               {u"ItemCurrency", 1}});
    putRecord(data.orderDetails(),
              {{u"ORDER_ID", 1},
               {u"ID", 1781},
               {u"NAME", u"Ножницы хирургические"_s},
               {u"PRICE", u"$3,60"_s},
               {u"COUNT", 2},
               {u"ItemPrice", 3.6},
               {u"ItemCurrency", 2}});
    putRecord(data.orderDetails(),
              {{u"ORDER_ID", 2},
               {u"ID", 5},
               {u"NAME", u"Бинт"_s},
               {u"PRICE", u"дог."_s},
               {u"COUNT", 1},
               {u"ItemPrice", 0.0},
               {u"ItemCurrency", 1}});
    putRecord(data.settings(),
              {{u"HOST", u"127.0.0.1"_s}, {u"PORT", kServerPort}, {u"LOGIN", kLogin}, {u"PASS", kPass}});
}

// Every record of every user table, with its record id, compared field by field.
void compareUserTables(const UserData &expected, const UserData &actual)
{
    for (const QString &name : UserData::tableNames()) {
        const MemTable &e = *expected.table(name);
        const MemTable &a = *actual.table(name);
        QVERIFY2(a.recordCount() == e.recordCount(), qPrintable(name));
        for (int row = 0; row < e.recordCount(); ++row) {
            QCOMPARE(a.recIdAt(row), row + 1);
            for (int field : e.dataFieldIndexes()) {
                const QString where = u"%1 row %2 field %3"_s.arg(name).arg(row).arg(e.field(field).name);
                QVERIFY2(a.valueAt(row, field) == e.valueAt(row, field), qPrintable(where));
            }
        }
    }
}

} // namespace

class TestWholeProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void updateAndClose_data();
    void updateAndClose();
    void cartOutlivesARestart();

private:
    // One run of the program on `env`: started, its worker's `requests` answered,
    // closed as a window manager closes it; it must end cleanly.
    void runAndClose(const QProcessEnvironment &env, const QString &vendorLog, int requests);

    QProcess m_xvfb;
    QString m_display;
};

void TestWholeProgram::initTestCase()
{
    if (qEnvironmentVariable("DRAVOLIN_NETNS") != u"1"_s)
        QSKIP("no private network namespace here (unshare --net is not permitted); "
              "the real program is run only where nothing can leave the machine");
    for (const char *name : {"DRAVOLIN_EXE", "VENDOR_SERVER", "CLOSE_WINDOW"})
        QVERIFY2(QFileInfo::exists(qEnvironmentVariable(name)), name);
    if (!wine().isEmpty())
        QVERIFY2(QFileInfo::exists(qEnvironmentVariable("WINEPREFIX") + u"/drive_c"_s),
                 "WINEPREFIX names no Wine prefix");

    // A display of our own. The number is chosen here, not with -displayfd: inside a
    // network namespace Xvfb would take any number whose abstract socket is free there,
    // ignore the lock files and replace the socket file of another server in /tmp.
    // With an explicit number it honours the lock and ends at once when it loses.
    m_xvfb.setStandardOutputFile(QProcess::nullDevice());
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    for (int attempt = 0; attempt < 100 && m_display.isEmpty(); ++attempt) {
        const int number = 100 + int((QCoreApplication::applicationPid() + attempt * 7) % 800);
        if (QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(number)) ||
            QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)))
            continue;
        m_xvfb.start(u"Xvfb"_s,
                     {u":%1"_s.arg(number), u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s});
        QVERIFY2(m_xvfb.waitForStarted(), "Xvfb does not start (Debian package xvfb)");
        QDeadlineTimer deadline(kWait);
        while (m_xvfb.state() == QProcess::Running && !displayAccepts(number) && !deadline.hasExpired())
            m_xvfb.waitForFinished(50);
        if (m_xvfb.state() == QProcess::Running && displayAccepts(number)) {
            m_display = u":%1"_s.arg(number);
        } else {
            m_xvfb.kill();
            m_xvfb.waitForFinished();
        }
    }
    QVERIFY2(!m_display.isEmpty(), "no Xvfb display could be started");
}

void TestWholeProgram::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(10000))
            m_xvfb.kill();
        m_xvfb.waitForFinished();
    }
}

void TestWholeProgram::updateAndClose_data()
{
    QTest::addColumn<QString>("served"); // fixture the server offers as its price list
    QTest::addColumn<QString>("lastModified"); // stamp it reports; empty: the file's date
    QTest::addColumn<QStringList>("actions"); // requests the worker makes, in order
    QTest::addColumn<bool>("replaced"); // whether the stored price list is replaced

    const QStringList all{u"check_update"_s, u"get_last_modified"_s, u"get_pricelist"_s};
    const QStringList checksOnly = all.mid(0, 2);
    // The stored price list is stored-date-100.xml, stamp 100.
    QTest::newRow("newer stamp: downloaded") << u"update/download-cp1251.xml"_s << QString() << all << true;
    QTest::newRow("equal stamp: kept") << u"update/download-cp1251.xml"_s << u"100"_s << checksOnly << false;
    QTest::newRow("not a price list: kept") << u"update/download-html-page.html"_s << u"300"_s << all << false;
}

void TestWholeProgram::updateAndClose()
{
    QFETCH(QString, served);
    QFETCH(QString, lastModified);
    QFETCH(QStringList, actions);
    QFETCH(bool, replaced);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString home = tmp.filePath(u"home"_s);
    // Windows: the common application data folder (CSIDL 35) of the Wine prefix.
    const QString dataDir = wine().isEmpty() ? home + u"/Dravolin"_s
                                             : qEnvironmentVariable("WINEPREFIX") + u"/drive_c/ProgramData/Dravolin"_s;
    if (!wine().isEmpty())
        QVERIFY(QDir(dataDir).removeRecursively());
    const QString vendorDir = tmp.filePath(u"vendor"_s);
    const QString runtimeDir = tmp.filePath(u"runtime"_s);
    const QString logPath = tmp.filePath(u"vendor.log"_s);
    QVERIFY(QDir().mkpath(dataDir) && QDir().mkpath(vendorDir) && QDir().mkpath(runtimeDir));
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray storedPrice = readFile(fixture(u"update/stored-date-100.xml"_s));
    const QByteArray servedPrice = readFile(fixture(served));
    QVERIFY(!storedPrice.isEmpty() && !servedPrice.isEmpty());
    QVERIFY(writeFile(dataDir + u"/price.xml"_s, storedPrice));
    QVERIFY(writeFile(vendorDir + u"/price.xml"_s, servedPrice));

    // user.dat made by the user data, then packed again at another level: the file
    // found after the run starts with the default level's header only if the program
    // wrote it.
    const QString userDat = dataDir + u"/user.dat"_s;
    UserData before;
    fillUserTables(before);
    before.saveTablesToFile(userDat, UserData::tableNames());
    {
        const QByteArray plain = inflateAll(readFile(userDat));
        QVERIFY(!plain.isEmpty());
        uLongf size = compressBound(uLong(plain.size()));
        QByteArray packed(qsizetype(size), Qt::Uninitialized);
        QCOMPARE(compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
                           reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), 1),
                 Z_OK);
        packed.resize(qsizetype(size));
        QVERIFY(writeFile(userDat, packed));
        QCOMPARE(packed.left(2), QByteArray("\x78\x01"));
    }

    Running vendor;
    QStringList vendorArgs{u"--port"_s,       QString::number(kServerPort),
                           u"--data-dir"_s,   vendorDir,
                           u"--orders-dir"_s, tmp.filePath(u"orders"_s),
                           u"--log"_s,        logPath,
                           u"--cookie"_s,     u"sid=42"_s};
    if (!lastModified.isEmpty())
        vendorArgs << u"--last-modified"_s << lastModified;
    vendor.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vendor.process.start(qEnvironmentVariable("VENDOR_SERVER"), vendorArgs);
    QVERIFY(vendor.process.waitForStarted());
    QVERIFY(vendor.process.waitForReadyRead(kWait));
    QCOMPARE(vendor.process.readLine().trimmed(), "listening on 127.0.0.1:" + QByteArray::number(kServerPort));

    Running program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, home);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
    env.insert(u"DISPLAY"_s, m_display);
    // A GUI program under Wine prints nothing: its messages come from its log file.
    const QString programLog = tmp.filePath(u"dravolin.log"_s);
    if (wine().isEmpty()) {
        env.insert(u"DRAVOLIN_DATA_DIR"_s, dataDir);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    } else {
        env.insert(u"DRAVOLIN_LOG_FILE"_s, programLog);
        env.remove(u"DRAVOLIN_DATA_DIR"_s);
        env.remove(u"QT_QPA_PLATFORM"_s);
    }
    program.process.setProcessEnvironment(env);
    program.process.setProcessChannelMode(QProcess::MergedChannels);
    if (wine().isEmpty())
        program.process.start(qEnvironmentVariable("DRAVOLIN_EXE"), {});
    else
        program.process.start(wine(), {qEnvironmentVariable("DRAVOLIN_EXE")});
    QVERIFY(program.process.waitForStarted());

    // The worker is done when its requests are answered and its connection is closed.
    const auto answered = [&] { return readFile(logPath).count("\n<<< "); };
    QTRY_VERIFY_WITH_TIMEOUT(answered() >= actions.size() && !serverConnectionOpen(), kWait);

    QProcess closer;
    closer.setProcessEnvironment(env);
    closer.setProcessChannelMode(QProcess::ForwardedChannels);
    closer.start(u"/usr/bin/python3"_s, {qEnvironmentVariable("CLOSE_WINDOW"), kTitle, u"30"_s});
    QVERIFY(closer.waitForFinished(kWait));
    QVERIFY2(closer.exitCode() == 0, "the main window was not found");
    const bool ended = program.process.waitForFinished(kWait);
    const QByteArray programOutput = program.process.readAll() + readFile(programLog);
    if (!programOutput.trimmed().isEmpty())
        qInfo("Dravolin said:\n%s", programOutput.constData());
    QVERIFY2(ended, "the program did not end after its window was closed");
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);

    // The requests: one connection, through the proxy, header lines exactly as the
    // program sends them; the cookie of the first reply comes back on the later ones.
    QStringEncoder cp1251("windows-1251");
    const QByteArray credentials = cp1251.encode(QString(kLogin + u':' + kPass));
    const QList<LoggedRequest> requests = parseLog(readFile(logPath));
    QCOMPARE(requests.size(), actions.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        QVERIFY2(requests[i].intro.startsWith(u">>> connection 1, request %1, 127.0.0.1:"_s.arg(i + 1)),
                 qPrintable(requests[i].intro));
        QStringList expected{
            u"GET http://price.tolvany.ru:80/pricelist/api.php?action=%1 HTTP/1.1"_s.arg(actions[i]),
            u"Host: price.tolvany.ru"_s,
            u"Proxy-Authorization: Basic "_s + QString::fromLatin1(credentials.toBase64()),
        };
        if (i > 0)
            expected << u"Cookie: sid=42"_s;
        expected << u"User-Agent: Dravolin 1.0"_s << u"Accept: text/html"_s << u"Accept-Language: en-us,en;q=0.5"_s
                 << u"Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7"_s << u"Keep-Alive: 300"_s
                 << u"Connection: keep-alive"_s;
        QCOMPARE(requests[i].head, expected);
    }

    QCOMPARE(readFile(dataDir + u"/price.xml"_s), replaced ? servedPrice : storedPrice);

    // user.dat: rewritten at close, five entries, the same records as before.
    const QByteArray written = readFile(userDat);
    QCOMPARE(written.left(2), QByteArray("\x78\x9C"));
    const QByteArray plain = inflateAll(written);
    qsizetype at = 0;
    int entries = 0;
    while (at < plain.size()) {
        QVERIFY(at + 8 <= plain.size());
        const qint64 length = qFromLittleEndian<qint64>(plain.constData() + at);
        QVERIFY(length > 0 && at + 8 + length <= plain.size());
        at += 8 + length;
        ++entries;
    }
    QCOMPARE(entries, 5);

    UserData after;
    after.openTables(UserData::tableNames());
    try {
        after.loadTablesFromFile(userDat, UserData::tableNames());
    } catch (const AppError &e) {
        QFAIL(qPrintable(u"user.dat does not load: "_s + e.message()));
    }
    compareUserTables(before, after);
    after.requisites().first();
    QCOMPARE(after.requisites().asString(u"NAME"), u"ООО \"Ветклиника Айболит\""_s);
}

void TestWholeProgram::runAndClose(const QProcessEnvironment &env, const QString &vendorLog, int requests)
{
    Running program;
    program.process.setProcessEnvironment(env);
    program.process.setProcessChannelMode(QProcess::MergedChannels);
    if (wine().isEmpty())
        program.process.start(qEnvironmentVariable("DRAVOLIN_EXE"), {});
    else
        program.process.start(wine(), {qEnvironmentVariable("DRAVOLIN_EXE")});
    QVERIFY(program.process.waitForStarted());
    const auto answered = [&] { return readFile(vendorLog).count("\n<<< "); };
    QTRY_VERIFY_WITH_TIMEOUT(answered() >= requests && !serverConnectionOpen(), kWait);

    QProcess closer;
    closer.setProcessEnvironment(env);
    closer.setProcessChannelMode(QProcess::ForwardedChannels);
    closer.start(u"/usr/bin/python3"_s, {qEnvironmentVariable("CLOSE_WINDOW"), kTitle, u"30"_s});
    QVERIFY(closer.waitForFinished(kWait));
    QVERIFY2(closer.exitCode() == 0, "the main window was not found");
    const bool ended = program.process.waitForFinished(kWait);
    const QByteArray programOutput =
        program.process.readAll() + readFile(env.value(u"DRAVOLIN_LOG_FILE"_s, u"/nonexistent"_s));
    if (!programOutput.trimmed().isEmpty())
        qInfo("Dravolin said:\n%s", programOutput.constData());
    QVERIFY2(ended, "the program did not end after its window was closed");
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
}

void TestWholeProgram::cartOutlivesARestart()
{
    // The cart of one run is there in the next, at that run's names and prices, in a
    // file of its own: user.dat keeps its five tables exactly.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString home = tmp.filePath(u"home"_s);
    const QString dataDir = wine().isEmpty() ? home + u"/Dravolin"_s
                                             : qEnvironmentVariable("WINEPREFIX") + u"/drive_c/ProgramData/Dravolin"_s;
    if (!wine().isEmpty())
        QVERIFY(QDir(dataDir).removeRecursively());
    const QString vendorDir = tmp.filePath(u"vendor"_s);
    const QString runtimeDir = tmp.filePath(u"runtime"_s);
    const QString logPath = tmp.filePath(u"vendor.log"_s);
    QVERIFY(QDir().mkpath(dataDir) && QDir().mkpath(vendorDir) && QDir().mkpath(runtimeDir));
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The stored list (item 1, "Старый товар" at 10 руб.), also the vendor's, with the
    // same stamp: nothing is downloaded.
    const QByteArray storedPrice = readFile(fixture(u"update/stored-date-100.xml"_s));
    QVERIFY(!storedPrice.isEmpty());
    QVERIFY(writeFile(dataDir + u"/price.xml"_s, storedPrice));
    QVERIFY(writeFile(vendorDir + u"/price.xml"_s, storedPrice));
    const QString userDat = dataDir + u"/user.dat"_s;
    UserData before;
    fillUserTables(before);
    before.saveTablesToFile(userDat, UserData::tableNames());
    const QByteArray userDatBefore = readFile(userDat);

    // The cart as a run before this one left it: four of item 1, under the name and
    // price it had then.
    const QString cartFile = dataDir + u"/cart.json"_s;
    QVERIFY(writeFile(cartFile, R"({"format": "Dravolin cart", "version": 1, "lines": [
        {"id": 1, "name": "Товар под прежним именем", "price": 7, "currency": 1, "count": 4, "discount": null}]})"));

    Running vendor;
    vendor.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vendor.process.start(qEnvironmentVariable("VENDOR_SERVER"),
                         {u"--port"_s, QString::number(kServerPort), u"--data-dir"_s, vendorDir, u"--orders-dir"_s,
                          tmp.filePath(u"orders"_s), u"--log"_s, logPath, u"--cookie"_s, u"sid=42"_s,
                          u"--last-modified"_s, u"100"_s});
    QVERIFY(vendor.process.waitForStarted());
    QVERIFY(vendor.process.waitForReadyRead(kWait));
    QCOMPARE(vendor.process.readLine().trimmed(), "listening on 127.0.0.1:" + QByteArray::number(kServerPort));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, home);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
    env.insert(u"DISPLAY"_s, m_display);
    if (wine().isEmpty()) {
        env.insert(u"DRAVOLIN_DATA_DIR"_s, dataDir);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    } else {
        env.insert(u"DRAVOLIN_LOG_FILE"_s, tmp.filePath(u"dravolin.log"_s));
        env.remove(u"DRAVOLIN_DATA_DIR"_s);
        env.remove(u"QT_QPA_PLATFORM"_s);
    }

    // The line of a cart file as the program writes it.
    const auto cartLine = [&] {
        const QJsonDocument doc = QJsonDocument::fromJson(readFile(cartFile));
        const QJsonArray lines = doc.object().value(u"lines"_s).toArray();
        return lines.size() == 1 ? lines.first().toObject() : QJsonObject();
    };

    // The first run takes the cart in at today's name and price and writes it at close.
    runAndClose(env, logPath, 2);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cartLine().value(u"name"_s).toString(), u"Старый товар"_s);
    QCOMPARE(cartLine().value(u"price"_s).toDouble(), 10.0);
    QCOMPARE(cartLine().value(u"count"_s).toInt(), 4);
#ifndef Q_OS_WIN
    if (wine().isEmpty())
        QCOMPARE(QFile::permissions(cartFile) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
#endif
    QCOMPARE(readFile(userDat), userDatBefore);

    // Meanwhile the item was renamed and repriced in the stored list; the second run
    // restores what the first one wrote, at the new name and price.
    QByteArray renamed = storedPrice;
    renamed.replace("<name>Старый товар</name>", "<name>Товар переименован</name>");
    renamed.replace("<price>10</price>", "<price>12</price>");
    QVERIFY(renamed != storedPrice);
    QVERIFY(writeFile(dataDir + u"/price.xml"_s, renamed));
    QVERIFY(writeFile(vendorDir + u"/price.xml"_s, renamed));
    runAndClose(env, logPath, 4);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cartLine().value(u"name"_s).toString(), u"Товар переименован"_s);
    QCOMPARE(cartLine().value(u"price"_s).toDouble(), 12.0);
    QCOMPARE(cartLine().value(u"count"_s).toInt(), 4);
    QCOMPARE(readFile(userDat), userDatBefore);
}

// The test runs itself again inside a network namespace of its own, with loopback up,
// so that neither the program nor the server can reach any other address.
int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("DRAVOLIN_NETNS")) {
        if (std::system("unshare --net sh -c 'ip link set lo up' >/dev/null 2>&1") == 0) {
            setenv("DRAVOLIN_NETNS", "1", 1);
            char self[4096] = {};
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            std::vector<char *> args{const_cast<char *>("unshare"),
                                     const_cast<char *>("--net"),
                                     const_cast<char *>("sh"),
                                     const_cast<char *>("-c"),
                                     const_cast<char *>("ip link set lo up && exec \"$0\" \"$@\""),
                                     n > 0 ? self : argv[0]};
            for (int i = 1; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            execvp("unshare", args.data());
        }
        setenv("DRAVOLIN_NETNS", "unavailable", 1);
    }
    QCoreApplication app(argc, argv);
    TestWholeProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wholeprogram.moc"
