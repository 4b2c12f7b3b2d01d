/*
 * Runs UpdateWorker on its own thread against loopback servers that act as the proxy. It checks
 * the requests sent, the hand-overs to the host in order, and what becomes of the stored
 * price.xml. FakeHost takes the main window's place: it records each call and whether that call
 * ran on the main thread, lets a test react to a status or to an open offer, and reads the proxy
 * settings only on the main thread. runWorker spins an event loop until the worker's thread
 * finishes, and that loop delivers the worker's calls to the host. Each test starts with a fresh
 * UserData and no price.xml.
 */
#include "net/UpdateWorker.h"

#include "data/AppError.h"
#include "data/UserData.h"
#include "net/VendorEndpoint.h"
#include "support/data/PeakMemory.h"
#include "support/data/TestEnv.h"
#include "support/net/LoopbackServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

using Reply = LoopbackServer::Reply;

namespace {

// The data folder lives in a temporary folder for the whole run.
const TestDataHome g_home;

// Each status as FakeHost records it, with the 'status:' prefix; kHidden is the empty text that
// ends every run that is not stopped.
const QString kCheckingProgram = QStringLiteral("status:Проверка обновления программы...");
const QString kCheckingPrice = QStringLiteral("status:Проверка обновления прайс-листа...");
const QString kDownloading = QStringLiteral("status:Загрузка прайс-листа...");
const QString kUpdated = QStringLiteral("status:Прайс-лист обновлен");
const QString kHidden = QStringLiteral("status:");
// The link the offer uses for both of its links when the reply gives none.
const QString kWebSite = QStringLiteral("http://www.tolvany.ru/");

// A missing fixture aborts the whole run through qFatal.
QByteArray fixture(const QString &name)
{
    QFile file(testDataPath(QStringLiteral("update/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Gives an empty array for a missing file, so a missing file and an empty one compare equal; run
// checks existence separately.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A reply envelope; values with an empty name are left out.
Reply envelope(const QList<std::pair<QByteArray, QByteArray>> &values, const QByteArray &status = "OK")
{
    // status fills RESULT's attribute, so passing "ok" in lower case gives the failed-status row.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reply><RESULT status=\"" + status + "\"/><DATA>";
    for (const auto &[name, value] : values)
        xml += '<' + name + '>' + value + "</" + name + '>';
    return Reply::xml(xml + "</DATA></reply>");
}

// A full version reply. An offer passes its values on as version, download link, about text, about
// link, which is the order of the recorded offer strings.
Reply version(const QByteArray &v)
{
    return envelope({{"VERSION", v},
                     {"DL_LINK", "http://127.0.0.1/dl"},
                     {"ABOUT_URL", "http://127.0.0.1/about"},
                     {"ABOUT", "Исправлены ошибки"}});
}

Reply stamp(const QByteArray &value)
{
    return envelope({{"LAST_MODIFIED", value}});
}

// Stands in for the main window: records every hand-over and the thread it ran on;
// the proxy comes from `user`'s settings.
class FakeHost final : public QObject, public UpdateHost
{
public:
    explicit FakeHost(const UserData *user) : m_user(user) { }

    QStringList calls;
    // note clears it if any recorded call ran off the main thread; run asserts that it stays true.
    bool allOnMainThread = true;
    // Makes reloadPriceList throw an AppError after recording the call.
    bool failReload = false;
    // The contents of price.xml at the moment reload is asked for, so run can check that the file
    // was replaced first.
    QByteArray fileAtReload;
    std::function<void(const QString &)> onStatus;
    // Called from inside offerUpdate, while the worker is still waiting for the answer.
    std::function<void()> onOffer; // runs while the offer is open

    void showStatusText(const QString &text) override
    {
        note(QStringLiteral("status:") + text);
        if (onStatus)
            onStatus(text);
    }
    UpdateAnswer offerUpdate(const QString &v, const QString &dlLink, const QString &about,
                             const QString &aboutUrl) override
    {
        note(QStringLiteral("offer:") + QStringList{v, dlLink, about, aboutUrl}.join(u'|'));
        if (onOffer)
            onOffer();
        // Always declines, so the run goes on to the price check.
        return UpdateAnswer::Declined;
    }
    void reloadPriceList() override
    {
        note(QStringLiteral("reload"));
        fileAtReload = readFile(UserData::priceFileName());
        if (failReload)
            throw AppError(QStringLiteral("Ошибка разбора прайс-листа"));
    }

    int checkedCount = 0; // priceListChecked() calls, kept apart from `calls`
    void priceListChecked() override { ++checkedCount; }

    // Aborts off the main thread, so each read the worker makes must go through the main thread,
    // as proxyReadAtEveryRequest relies on.
    ProxySettings proxySettings() const override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            qFatal("proxy settings read off the main thread");
        return readProxySettings(*m_user);
    }

private:
    void note(const QString &call)
    {
        calls.append(call);
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            allOnMainThread = false;
    }

    const UserData *m_user;
};

// Limits below zero leave the worker's defaults; `host` may be null.
void runWorker(QObject *host, qint64 replyLimit = -1, qint64 downloadLimit = -1, bool priceListOnly = false)
{
    UpdateWorker worker(host);
    worker.setPriceListOnly(priceListOnly);
    // No pause after an update, so rows end as soon as the work is done.
    worker.setUpdatedPause(std::chrono::milliseconds(0));
    if (replyLimit >= 0)
        worker.setReplyLimit(replyLimit);
    if (downloadLimit >= 0)
        worker.setDownloadLimit(downloadLimit);
    QEventLoop loop;
    // Queued, so a finish that comes before exec still quits the loop once it starts.
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker.start();
    loop.exec();
    // Joins the thread before the worker goes out of scope.
    worker.wait();
}

// Takes the action parameter from each request line: '...api.php?action=check_update HTTP/1.1'
// gives 'check_update'. A line without one gives an empty string.
QStringList actionsOf(const LoopbackServer &server)
{
    static const QRegularExpression action(QStringLiteral("[?&]action=(\\w+)"));
    QStringList actions;
    for (const LoopbackServer::Request &r : server.requests())
        actions.append(action.match(QString::fromLatin1(r.requestLine())).captured(1));
    return actions;
}

} // namespace

class TestUpdateThread : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UserData> m_data;
    QString m_priceFile;

    // Edits the single settings row and creates it on first use, so it can be called again during
    // a run to move the proxy.
    void setProxy(quint16 port)
    {
        MemTable &settings = m_data->settings();
        if (settings.isEmpty())
            settings.append();
        else
            settings.edit();
        settings.setValue(u"HOST", QStringLiteral("127.0.0.1"));
        settings.setValue(u"PORT", int(port));
        settings.post();
    }

private slots:
    void init()
    {
        m_data = std::make_unique<UserData>();
        m_priceFile = UserData::priceFileName();
        // Any price.xml left behind is removed, so a row without a stored fixture really has none.
        QFile::remove(m_priceFile);
    }
    void cleanup() { m_data.reset(); }

    void run_data()
    {
        QTest::addColumn<QString>("stored"); // fixture stored as price.xml; empty: none
        QTest::addColumn<QList<Reply>>("replies"); // the server's answers, in order
        QTest::addColumn<bool>("unreachable"); // the proxy port refuses connections
        QTest::addColumn<QStringList>("actions"); // the requests the server saw
        QTest::addColumn<QStringList>("calls"); // the hand-overs, in order
        QTest::addColumn<bool>("replaced"); // price.xml now holds the download
        // Connections the server accepted; 1 means every request shared a single connection.
        QTest::addColumn<int>("connections");

        const QString stored = QStringLiteral("stored-date-100.xml");
        const QByteArray download = fixture(QStringLiteral("download-cp1251.xml"));
        const QStringList checks{QStringLiteral("check_update"), QStringLiteral("get_last_modified")};
        const QStringList all = checks + QStringList{QStringLiteral("get_pricelist")};
        const QStringList quiet{kCheckingProgram, kCheckingPrice, kHidden};
        const QStringList downloadFailed{kCheckingProgram, kCheckingPrice, kDownloading, kHidden};
        const QStringList updated{kCheckingProgram,         kCheckingPrice, kDownloading,
                                  QStringLiteral("reload"), kUpdated,       kHidden};

        // Version check.
        QTest::newRow("same version: no offer")
            << stored << QList<Reply>{version("1.0"), stamp("100")} << false << checks << quiet << false << 1;
        // '1.00' counts as differing from 1.0, so the versions are not compared as numbers.
        QTest::newRow("1.00 differs: offer with the four values")
            << stored << QList<Reply>{version("1.00"), stamp("100")} << false << checks
            << QStringList{kCheckingProgram,
                           QStringLiteral("offer:1.00|http://127.0.0.1/dl|Исправлены ошибки|http://127.0.0.1/about"),
                           kCheckingPrice, kHidden}
            << false << 1;
        // An older version is still offered. The empty DL_LINK and the missing ABOUT and ABOUT_URL
        // fall back: both links go to the web site, and the about text becomes the version itself.
        QTest::newRow("older version, links and description missing: fallbacks")
            << stored << QList<Reply>{envelope({{"VERSION", "0.9"}, {"DL_LINK", ""}}), stamp("100")} << false << checks
            << QStringList{kCheckingProgram, QStringLiteral("offer:0.9|%1|0.9|%1").arg(kWebSite), kCheckingPrice,
                           kHidden}
            << false << 1;
        // A status of 'ok' in lower case does not count as OK, so no offer is made.
        QTest::newRow("failed status: no offer")
            << stored << QList<Reply>{envelope({{"VERSION", "2.0"}}, "ok"), stamp("100")} << false << checks << quiet
            << false << 1;
        QTest::newRow("check_update 404: price check still made")
            << stored << QList<Reply>{Reply::xml("<x/>", 404), stamp("100")} << false << checks << quiet << false << 1;
        // After the drop, the price check needs a second connection, hence 2.
        QTest::newRow("check_update connection dropped: price check still made")
            << stored << QList<Reply>{Reply::close(), stamp("100")} << false << checks << quiet << false << 2;
        // With the proxy unreachable there are no requests and no connections, yet the status
        // lines still appear.
        QTest::newRow("server unreachable") << stored << QList<Reply>{} << true << QStringList{} << quiet << false << 0;
        // A non-XML reply ends the run after the version check: the queued stamp is never asked
        // for.
        QTest::newRow("check_update not XML: run ends")
            << stored << QList<Reply>{Reply::ok("<html><body>busy"), stamp("200")} << false
            << QStringList{QStringLiteral("check_update")} << QStringList{kCheckingProgram, kHidden} << false << 1;

        // Price list check.
        QTest::newRow("no LAST_MODIFIED: no download, stored file not read")
            << QStringLiteral("stored-not-well-formed.xml") << QList<Reply>{version("1.0"), envelope({})} << false
            << checks << quiet << false << 1;
        QTest::newRow("get_last_modified 404") << stored << QList<Reply>{version("1.0"), Reply::xml("<x/>", 404)}
                                               << false << checks << quiet << false << 1;
        QTest::newRow("LAST_MODIFIED not an integer")
            << stored << QList<Reply>{version("1.0"), stamp("2e5")} << false << checks << quiet << false << 1;
        // Only a strictly greater server stamp leads to a download; equal or smaller stamps do
        // not.
        QTest::newRow("equal stamps") << stored << QList<Reply>{version("1.0"), stamp("100")} << false << checks
                                      << quiet << false << 1;
        QTest::newRow("smaller server stamp")
            << stored << QList<Reply>{version("1.0"), stamp("99")} << false << checks << quiet << false << 1;
        // A missing stored date acts as 0: stamp -5 is not greater, while stamp 1 in a later row
        // is.
        QTest::newRow("negative server stamp, no date stored")
            << QStringLiteral("stored-no-date.xml") << QList<Reply>{version("1.0"), stamp("-5")} << false << checks
            << quiet << false << 1;
        // A stored file that cannot be read is replaced by a download.
        QTest::newRow("stored date not an integer: downloaded")
            << QStringLiteral("stored-date-not-integer.xml")
            << QList<Reply>{version("1.0"), stamp("200"), Reply::xml(download)} << false << all << updated << true << 1;
        QTest::newRow("stored file not XML: downloaded")
            << QStringLiteral("stored-not-well-formed.xml")
            << QList<Reply>{version("1.0"), stamp("200"), Reply::xml(download)} << false << all << updated << true << 1;
        QTest::newRow("stored file missing: downloaded")
            << QString() << QList<Reply>{version("1.0"), stamp("200"), Reply::xml(download)} << false << all << updated
            << true << 1;

        // Download.
        QTest::newRow("greater stamp: downloaded and reloaded")
            << stored << QList<Reply>{version("1.0"), stamp("101"), Reply::xml(download)} << false << all << updated
            << true << 1;
        QTest::newRow("no date stored, stamp 1: downloaded")
            << QStringLiteral("stored-no-date.xml") << QList<Reply>{version("1.0"), stamp("1"), Reply::xml(download)}
            << false << all << updated << true << 1;
        // A declined offer still goes on to the download, with all three requests over one
        // connection.
        QTest::newRow("offer, then download, one connection")
            << stored << QList<Reply>{version("1.1"), stamp("200"), Reply::xml(download)} << false << all
            << QStringList{kCheckingProgram,
                           QStringLiteral("offer:1.1|http://127.0.0.1/dl|Исправлены ошибки|http://127.0.0.1/about"),
                           kCheckingPrice,
                           kDownloading,
                           QStringLiteral("reload"),
                           kUpdated,
                           kHidden}
            << true << 1;
        // Every failed download leaves price.xml byte for byte as it was, with no reload and no
        // 'updated' status.
        QTest::newRow("download 404: file untouched")
            << stored << QList<Reply>{version("1.0"), stamp("200"), Reply::xml(download, 404)} << false << all
            << downloadFailed << false << 1;
        QTest::newRow("download without items: file untouched")
            << stored
            << QList<Reply>{version("1.0"), stamp("200"),
                            Reply::xml(fixture(QStringLiteral("download-without-items.xml")))}
            << false << all << downloadFailed << false << 1;
        QTest::newRow("download with an item the import cannot take: file untouched")
            << stored
            << QList<Reply>{version("1.0"), stamp("200"),
                            Reply::xml(fixture(QStringLiteral("download-item-without-id.xml")))}
            << false << all << downloadFailed << false << 1;
        QTest::newRow("download is an HTML page: file untouched")
            << stored
            << QList<Reply>{version("1.0"), stamp("200"), Reply::ok(fixture(QStringLiteral("download-html-page.html")))}
            << false << all << downloadFailed << false << 1;
        QTest::newRow("download cut in half: file untouched")
            << stored << QList<Reply>{version("1.0"), stamp("200"), Reply::xml(download.left(download.size() / 2))}
            << false << all << downloadFailed << false << 1;
        QTest::newRow("connection dropped mid-body: file untouched")
            << stored << QList<Reply>{version("1.0"), stamp("200"), Reply::closeMidBody(download)} << false << all
            << downloadFailed << false << 1;
        // What arrived before the break happens to be a whole document.
        QTest::newRow("connection dropped after a whole document: file untouched")
            << stored
            << QList<Reply>{version("1.0"), stamp("200"),
                            Reply::closeMidBody(download + QByteArray(download.size() * 2, ' '))}
            << false << all << downloadFailed << false << 1;
    }
    void run()
    {
        QFETCH(QString, stored);
        QFETCH(QList<Reply>, replies);
        QFETCH(bool, unreachable);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, calls);
        QFETCH(bool, replaced);
        QFETCH(int, connections);

        // Empty when no file is stored; readFile also gives empty for a missing file, so the
        // comparison below holds either way.
        const QByteArray before = stored.isEmpty() ? QByteArray() : fixture(stored);
        if (!stored.isEmpty()) {
            QFile file(m_priceFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        LoopbackServer server;
        for (const Reply &r : replies)
            server.enqueue(r);
        setProxy(unreachable ? LoopbackServer::unusedPort() : server.port());

        FakeHost host(m_data.get());
        runWorker(&host);

        QCOMPARE(actionsOf(server), actions);
        // Prints the real sequence first, since a failed QCOMPARE of two long lists shows little
        // of it.
        if (host.calls != calls)
            qWarning() << "calls:" << host.calls;
        QCOMPARE(host.calls, calls);
        QVERIFY(host.allOnMainThread);
        QCOMPARE(server.connectionCount(), connections);
        const QByteArray after = readFile(m_priceFile);
        if (replaced) {
            QCOMPARE(after, fixture(QStringLiteral("download-cp1251.xml")));
            QCOMPARE(host.fileAtReload, after); // stored before the reload was asked for
        } else {
            QCOMPARE(after, before);
            QCOMPARE(QFile::exists(m_priceFile), !stored.isEmpty());
        }
        // No temporary file is left beside the price list.
        QCOMPARE(QDir(UserData::dataDir()).entryList(QDir::Files),
                 stored.isEmpty() && !replaced ? QStringList{} : QStringList{QStringLiteral("price.xml")});
    }

    // The later runs (F5, every few hours) ask about the price list alone: no version
    // check, so never a second update offer; the host hears when the list in use is
    // the server's latest.
    void priceListOnlyRun_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("checked");

        const QByteArray download = fixture(QStringLiteral("download-cp1251.xml"));
        // An equal stamp still confirms the list to the host through priceListChecked.
        QTest::newRow("equal stamp: confirmed")
            << QList<Reply>{stamp("100")} << QStringList{QStringLiteral("get_last_modified")}
            << QStringList{kCheckingPrice, kHidden} << 1;
        QTest::newRow("greater stamp: downloaded, then confirmed")
            << QList<Reply>{stamp("101"), Reply::xml(download)}
            << QStringList{QStringLiteral("get_last_modified"), QStringLiteral("get_pricelist")}
            << QStringList{kCheckingPrice, kDownloading, QStringLiteral("reload"), kUpdated, kHidden} << 1;
        // A server error or a cut download gives no confirmation.
        QTest::newRow("server error: not confirmed")
            << QList<Reply>{Reply::xml("<x/>", 500)} << QStringList{QStringLiteral("get_last_modified")}
            << QStringList{kCheckingPrice, kHidden} << 0;
        QTest::newRow("download cut: not confirmed")
            << QList<Reply>{stamp("101"), Reply::xml(download.left(download.size() / 2))}
            << QStringList{QStringLiteral("get_last_modified"), QStringLiteral("get_pricelist")}
            << QStringList{kCheckingPrice, kDownloading, kHidden} << 0;
    }
    void priceListOnlyRun()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, calls);
        QFETCH(int, checked);

        QFile file(m_priceFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture(QStringLiteral("stored-date-100.xml")));
        file.close();
        LoopbackServer server;
        for (const Reply &r : replies)
            server.enqueue(r);
        setProxy(server.port());

        FakeHost host(m_data.get());
        // -1 keeps both default limits; true asks for the price list only.
        runWorker(&host, -1, -1, true);
        QCOMPARE(actionsOf(server), actions);
        QCOMPARE(host.calls, calls);
        QCOMPARE(host.checkedCount, checked);
    }

    // A reply over its limit ends the run like a broken connection: no more
    // requests, price.xml untouched, no temporary file left, and memory flat even
    // when the download never ends (it streams into its file up to the limit).
    void repliesOverTheirLimits_data()
    {
        QTest::addColumn<qint64>("replyLimit"); // -1: the default
        QTest::addColumn<qint64>("downloadLimit"); // -1: the default
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("replaced");

        const QByteArray download = fixture(QStringLiteral("download-cp1251.xml"));
        const QStringList all{QStringLiteral("check_update"), QStringLiteral("get_last_modified"),
                              QStringLiteral("get_pricelist")};
        const QStringList downloadFailed{kCheckingProgram, kCheckingPrice, kDownloading, kHidden};
        const Reply v = version("1.0");
        const Reply s = stamp("200");

        // An endless envelope ends the run at the default reply limit, right after the version
        // check.
        QTest::newRow("endless envelope: run ends")
            << qint64(-1) << qint64(-1) << QList<Reply>{Reply::endless()} << QStringList{QStringLiteral("check_update")}
            << QStringList{kCheckingProgram, kHidden} << false;
        // A limit equal to the body size still passes, so the limit is inclusive.
        QTest::newRow("envelopes at a set limit")
            << qint64(v.body.size()) << qint64(-1) << QList<Reply>{v, stamp("100")} << all.mid(0, 2)
            << QStringList{kCheckingProgram, kCheckingPrice, kHidden} << false;
        // One byte below the body size, the first reply fails and the run ends.
        QTest::newRow("envelope over a set limit: run ends")
            << qint64(v.body.size() - 1) << qint64(-1) << QList<Reply>{v, s} << all.mid(0, 1)
            << QStringList{kCheckingProgram, kHidden} << false;
        QTest::newRow("download at a set limit: stored")
            << qint64(-1) << qint64(download.size()) << QList<Reply>{v, s, Reply::xml(download)} << all
            << QStringList{kCheckingProgram, kCheckingPrice, kDownloading, QStringLiteral("reload"), kUpdated, kHidden}
            << true;
        // The same inclusive rule holds for the download: one byte over leaves the stored file
        // untouched.
        QTest::newRow("download over a set limit: file untouched")
            << qint64(-1) << qint64(download.size() - 1) << QList<Reply>{v, s, Reply::xml(download)} << all
            << downloadFailed << false;
        // Endless downloads, read to close or chunked, stop at the default download limit.
        QTest::newRow("endless download, read to close: file untouched")
            << qint64(-1) << qint64(-1) << QList<Reply>{v, s, Reply::endless()} << all << downloadFailed << false;
        QTest::newRow("endless download, chunked: file untouched")
            << qint64(-1) << qint64(-1) << QList<Reply>{v, s, Reply::endless(true)} << all << downloadFailed << false;
    }
    void repliesOverTheirLimits()
    {
        QFETCH(qint64, replyLimit);
        QFETCH(qint64, downloadLimit);
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, calls);
        QFETCH(bool, replaced);

        const QByteArray before = fixture(QStringLiteral("stored-date-100.xml"));
        {
            QFile file(m_priceFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        LoopbackServer server;
        for (const Reply &r : replies)
            server.enqueue(r);
        setProxy(server.port());
        const qint64 peakBefore = peakMemoryMb();

        FakeHost host(m_data.get());
        runWorker(&host, replyLimit, downloadLimit);

        QCOMPARE(actionsOf(server), actions);
        QCOMPARE(host.calls, calls);
        QCOMPARE(readFile(m_priceFile), replaced ? fixture(QStringLiteral("download-cp1251.xml")) : before);
        QCOMPARE(QDir(UserData::dataDir()).entryList(QDir::Files), QStringList{QStringLiteral("price.xml")});
        const qint64 peakAfter = peakMemoryMb();
        qInfo("peak resident memory: %lld MB before, %lld MB after; %lld MB streamed", peakBefore, peakAfter,
              server.streamedBytes() >> 20);
        // Peak resident memory may grow by less than 32 MB, so the download must not be gathered
        // in memory.
        QVERIFY2(peakAfter - peakBefore < 32, qPrintable(QStringLiteral("grew by %1 MB").arg(peakAfter - peakBefore)));
    }

    // A reload that throws ends the run: no 'updated' status follows, only the hidden one.
    void reloadErrorEndsTheRun()
    {
        QFile file(m_priceFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture(QStringLiteral("stored-date-100.xml")));
        file.close();
        LoopbackServer server;
        for (const Reply &r :
             {version("1.0"), stamp("200"), Reply::xml(fixture(QStringLiteral("download-cp1251.xml")))})
            server.enqueue(r);
        setProxy(server.port());

        FakeHost host(m_data.get());
        host.failReload = true;
        runWorker(&host);
        QCOMPARE(host.calls,
                 (QStringList{kCheckingProgram, kCheckingPrice, kDownloading, QStringLiteral("reload"), kHidden}));
    }

    // The proxy is read afresh for every request, so a change made on the main
    // thread while the worker runs applies to its next request.
    void proxyReadAtEveryRequest()
    {
        LoopbackServer first;
        LoopbackServer second;
        first.enqueue(version("1.0"));
        second.enqueue(stamp("100"));
        setProxy(first.port());
        FakeHost host(m_data.get());
        // Fires when the price-check status is shown, between the two requests, and moves the
        // proxy to the second server.
        host.onStatus = [&](const QString &text) {
            if (text == u"Проверка обновления прайс-листа...")
                setProxy(second.port());
        };
        QFile file(m_priceFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture(QStringLiteral("stored-date-100.xml")));
        file.close();
        runWorker(&host);
        QCOMPARE(actionsOf(first), QStringList{QStringLiteral("check_update")});
        QCOMPARE(actionsOf(second), QStringList{QStringLiteral("get_last_modified")});
        // Through a proxy, the request line carries the absolute URL with the host and port 80.
        QVERIFY(first.requests().first().requestLine().startsWith(
            "GET http://price.tolvany.ru:80/pricelist/api.php?action=check_update "));
    }

    // A stop releases a worker that waits for an answer the main thread has not
    // given yet, as an offer open while the window closes; nothing more is handed over.
    void stopReleasesAnOpenOffer()
    {
        LoopbackServer server;
        server.enqueue(version("1.1"));
        setProxy(server.port());
        FakeHost host(m_data.get());
        UpdateWorker worker(&host);
        bool ended = false;
        // Runs on the main thread while the worker waits for the offer's answer; wait returns true
        // only if the stop freed that wait.
        host.onOffer = [&] {
            worker.requestStop();
            ended = worker.wait();
        };
        worker.start();
        // QTRY processes events while polling, and that is what delivers the offer to the host.
        QTRY_VERIFY(worker.isFinished());
        QVERIFY(ended);
        QCOMPARE(
            host.calls,
            (QStringList{kCheckingProgram,
                         QStringLiteral("offer:1.1|http://127.0.0.1/dl|Исправлены ошибки|http://127.0.0.1/about")}));
        // Anything still queued for the host would arrive here; the count must stay at two.
        QCoreApplication::processEvents();
        QCOMPARE(host.calls.size(), 2);
        // The stop came before the price check, so the server saw only one request.
        QCOMPARE(actionsOf(server), QStringList{QStringLiteral("check_update")});
    }

    // The pause that leaves "Прайс-лист обновлен" on screen ends with a stop.
    void stopCutsThePauseAfterAnUpdate()
    {
        QFile file(m_priceFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture(QStringLiteral("stored-date-100.xml")));
        file.close();
        LoopbackServer server;
        for (const Reply &r :
             {version("1.0"), stamp("200"), Reply::xml(fixture(QStringLiteral("download-cp1251.xml")))})
            server.enqueue(r);
        setProxy(server.port());
        FakeHost host(m_data.get());
        UpdateWorker worker(&host);
        // An hour-long pause, so the test passes only if requestStop cuts it short.
        worker.setUpdatedPause(std::chrono::hours(1));
        worker.start();
        QTRY_VERIFY(host.calls.contains(kUpdated));
        worker.requestStop();
        QVERIFY(worker.wait());
        QCoreApplication::processEvents();
        QCOMPARE(host.calls.last(), kUpdated); // the status line is not hidden by a stopped run
    }

    // Without a host there are no proxy settings to go by: the worker asks nothing, not
    // even of the vendor's own address.
    void noHostNoRequest()
    {
        LoopbackServer server;
        setProxy(server.port());
        // The vendor endpoint also points at the server, so any request at all would show as a
        // connection.
        VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), server.port());
        runWorker(nullptr);
        VendorEndpoint::clearOverride();
        QCOMPARE(server.connectionCount(), 0);
    }
};

QTEST_MAIN(TestUpdateThread)
#include "tst_updatethread.moc"
