#include "net/UpdateWorker.h"

#include "data/AppError.h"
#include "data/UserData.h"
#include "net/HttpClient.h"
#include "net/NetLog.h"
#include "net/PriceFileGuard.h"
#include "net/ServerApi.h"
#include "net/VendorEndpoint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <exception>
#include <optional>

namespace {

// Each request's outcome, so that the log tells where a quiet run stopped.
void logOutcome(const char *action, const HttpClient &http)
{
    // The client reports 500 also when no status line came at all.
    if (http.statusCode() == 200)
        qCDebug(lcNet, "%s: HTTP status 200", action);
    else if (http.statusCode() == 500)
        qCInfo(lcNet, "%s: no reply, or HTTP status 500; this step ends here", action);
    else
        qCInfo(lcNet, "%s: HTTP status %d; this step ends here", action, http.statusCode());
}

// Why an envelope ends a check: not "OK", or the value the check needs is missing.
void logEnvelope(const char *action, const ReplyEnvelope &reply, const QString &name)
{
    if (!reply.succeeded())
        qCInfo(lcNet, "%s: the reply's status is not OK; this step ends here", action);
    else if (!reply.hasValue(name))
        qCInfo(lcNet, "%s: the reply has no %s; this step ends here", action, qPrintable(name));
}

QString valueOr(const ReplyEnvelope &reply, const QString &name, const QString &fallback)
{
    // These three reads are the only errors of the run that are caught.
    try {
        return reply.text(name);
    } catch (const std::exception &) {
        qCInfo(lcNet).noquote() << name << "unreadable, using" << fallback
                                << "instead:" << errorReason(std::current_exception());
        return fallback;
    }
}

UpdateHost *hostOf(const QPointer<QObject> &host)
{
    return dynamic_cast<UpdateHost *>(host.data());
}

} // namespace

struct UpdateWorker::Relay
{
    QMutex mutex;
    QWaitCondition changed; // a hand-over done, or a stop requested
    bool stop = false;
    HttpClient *client = nullptr; // the run's client while it exists
};

// The run's client, known to requestStop() for as long as it exists.
class UpdateWorker::ActiveClient
{
public:
    ActiveClient(Relay &relay, HttpClient &client) : m_relay(relay)
    {
        QMutexLocker lock(&m_relay.mutex);
        m_relay.client = &client;
        if (m_relay.stop)
            client.cancel();
    }
    ~ActiveClient()
    {
        QMutexLocker lock(&m_relay.mutex);
        m_relay.client = nullptr;
    }
    Q_DISABLE_COPY_MOVE(ActiveClient)

private:
    Relay &m_relay;
};

UpdateWorker::UpdateWorker(QObject *host, QObject *parent)
    : QThread(parent), m_relay(std::make_shared<Relay>()), m_host(host)
{
}

UpdateWorker::~UpdateWorker() = default;

void UpdateWorker::requestStop()
{
    QMutexLocker lock(&m_relay->mutex);
    m_relay->stop = true;
    if (m_relay->client)
        m_relay->client->cancel();
    m_relay->changed.wakeAll();
}

bool UpdateWorker::stopRequested() const
{
    QMutexLocker lock(&m_relay->mutex);
    return m_relay->stop;
}

void UpdateWorker::run()
{
    checkForUpdates();
}

template<typename Fn> void UpdateWorker::handOver(Fn fn)
{
    QObject *mainContext = QCoreApplication::instance();
    if (!mainContext)
        throw AppError(QStringLiteral("Нет приложения"));
    if (stopRequested())
        throw Stopped();

    // Guarded by the relay's mutex. Not a blocking queued call: the main thread may
    // be waiting for this thread, and a stop must release the worker unanswered.
    struct Call
    {
        enum class State { Queued, Running, Done, Released } state = State::Queued;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    // Run now or later by the host; a hand-over released meanwhile is never made.
    std::function<void()> handOver = [relay = m_relay, call, fn] {
        {
            QMutexLocker lock(&relay->mutex);
            if (call->state != Call::State::Queued)
                return;
            call->state = Call::State::Running;
        }
        std::exception_ptr error;
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        QMutexLocker lock(&relay->mutex);
        call->error = error;
        call->state = Call::State::Done;
        relay->changed.wakeAll();
    };
    const bool queued = QMetaObject::invokeMethod(
        mainContext,
        [host = m_host, handOver] {
        if (UpdateHost *h = hostOf(host))
            h->runWhenFree(handOver);
        else
            handOver();
        },
        Qt::QueuedConnection);
    if (!queued)
        throw AppError(QStringLiteral("Нет главного потока"));

    QMutexLocker lock(&m_relay->mutex);
    while (call->state != Call::State::Done && !m_relay->stop)
        m_relay->changed.wait(&m_relay->mutex);
    if (call->state != Call::State::Done) {
        call->state = Call::State::Released;
        throw Stopped();
    }
    if (call->error)
        std::rethrow_exception(call->error);
}

void UpdateWorker::pauseUnlessStopped(std::chrono::milliseconds pause)
{
    QDeadlineTimer deadline(pause);
    QMutexLocker lock(&m_relay->mutex);
    while (!m_relay->stop && !deadline.hasExpired())
        m_relay->changed.wait(&m_relay->mutex, deadline);
}

void UpdateWorker::checkForUpdates()
{
    {
        // One client for the whole run, so that a kept-alive connection serves all requests.
        HttpClient http;
        http.setReadTimeout(m_readTimeout);
        const ActiveClient active(*m_relay, http);
        try {
            if (!m_priceListOnly)
                checkVersion(http);
            checkPriceList(http);
        } catch (const Stopped &) {
            qCDebug(lcNet, "update run stopped");
        } catch (...) {
            // Every error ends the run silently.
            qCInfo(lcNet).noquote() << "update run ended on an error:" << errorReason(std::current_exception());
        }
    }
    try {
        setStatus(QString());
    } catch (const Stopped &) {
        // The window is closing: its status line stays as it is.
    } catch (...) {
        qCInfo(lcNet).noquote() << "status line not hidden:" << errorReason(std::current_exception());
    }
    qCDebug(lcNet, "update run finished");
}

void UpdateWorker::checkVersion(HttpClient &http)
{
    setStatus(QStringLiteral("Проверка обновления программы..."));
    prepareClient(http);
    qCDebug(lcNet, "version check");
    http.setBodyLimit(m_replyLimit);
    http.perform("GET", apiUrl(u"check_update"));
    logOutcome("check_update", http);
    if (http.statusCode() != 200)
        return;
    const ReplyEnvelope reply = ReplyEnvelope::parse(http.body);
    logEnvelope("check_update", reply, QStringLiteral("VERSION"));
    if (!reply.succeeded() || !reply.hasValue(QStringLiteral("VERSION")))
        return;
    const QString version = reply.text(QStringLiteral("VERSION"));
    // Any other version counts, older ones too.
    qCDebug(lcNet).noquote() << "server version" << version << "- this program is" << productVersion();
    if (version == productVersion())
        return;
    const QString webSite = VendorEndpoint::webSite();
    const QString downloadLink = valueOr(reply, QStringLiteral("DL_LINK"), webSite);
    const QString aboutUrl = valueOr(reply, QStringLiteral("ABOUT_URL"), webSite);
    const QString about = valueOr(reply, QStringLiteral("ABOUT"), version);
    // The answer changes nothing: the price list check follows either way.
    qCDebug(lcNet, "offering the update");
    handOver([host = m_host, version, downloadLink, about, aboutUrl] {
        if (UpdateHost *h = hostOf(host))
            h->offerUpdate(version, downloadLink, about, aboutUrl);
    });
}

void UpdateWorker::checkPriceList(HttpClient &http)
{
    setStatus(QStringLiteral("Проверка обновления прайс-листа..."));
    prepareClient(http);
    qCDebug(lcNet, "price list check");
    http.setBodyLimit(m_replyLimit);
    http.perform("GET", apiUrl(u"get_last_modified"));
    logOutcome("get_last_modified", http);
    if (http.statusCode() != 200)
        return;
    const ReplyEnvelope reply = ReplyEnvelope::parse(http.body);
    qint64 localStamp = 0;
    logEnvelope("get_last_modified", reply, QStringLiteral("LAST_MODIFIED"));
    if (!reply.succeeded() || !reply.hasValue(QStringLiteral("LAST_MODIFIED")))
        return;
    const qint64 serverStamp = reply.int64(QStringLiteral("LAST_MODIFIED"));

    const QString path = UserData::priceFileName();
    // A missing or damaged stored file counts as the oldest possible price list:
    // start-up could not load it either, and only a download can mend it.
    try {
        if (const std::optional<qint64> stored = PriceFileGuard::readStamp(path))
            localStamp = *stored;
    } catch (const std::exception &) {
        qCInfo(lcNet).noquote() << "stored price list unreadable, counted as the oldest:"
                                << errorReason(std::current_exception());
        localStamp = 0;
    }
    qCDebug(lcNet, "price list stamps: server %lld, stored %lld", serverStamp, localStamp);
    const auto checked = [this] {
        handOver([host = m_host] {
            if (UpdateHost *h = hostOf(host))
                h->priceListChecked();
        });
    };
    if (serverStamp <= localStamp) {
        checked();
        return;
    }

    setStatus(QStringLiteral("Загрузка прайс-листа..."));
    prepareClient(http);
    http.setBodyLimit(m_downloadLimit);
    // The body goes straight to a temporary file beside the price list, never whole
    // into memory; the file is removed unless it is checked and renamed over the old one.
    PriceFileGuard::DownloadFile download(path);
    if (!download.create())
        throw AppError(QStringLiteral("Не удается создать файл \"%1\": %2")
                           .arg(path + QStringLiteral(".*"), download.errorString()),
                       ErrorKind::FCreateError);
    // A reply broken off after its status line is no price list either.
    const bool complete = http.perform("GET", apiUrl(u"get_pricelist"), &download);
    if (!complete)
        qCInfo(lcNet, "get_pricelist: the reply broke off or passed its limit; the download ends here");
    logOutcome("get_pricelist", http);
    if (!complete || http.statusCode() != 200)
        return;
    PriceFileGuard::replace(path, download);
    qCDebug(lcNet, "price list stored; reloading");
    handOver([host = m_host] {
        if (UpdateHost *h = hostOf(host))
            h->reloadPriceList();
    });
    checked();
    setStatus(QStringLiteral("Прайс-лист обновлен"));
    pauseUnlessStopped(m_updatedPause);
}

void UpdateWorker::prepareClient(HttpClient &http)
{
    // The Settings row may be edited on the main thread at any time, so the host reads
    // it there, at every request, and only a copy crosses over.
    auto proxy = std::make_shared<std::optional<ProxySettings>>();
    handOver([host = m_host, proxy] {
        if (UpdateHost *h = hostOf(host))
            *proxy = h->proxySettings();
    });
    // Without the host's settings a request could go around the user's proxy: none is made.
    if (!*proxy)
        throw AppError(QStringLiteral("Нет окна программы"));
    ::prepareRequest(http, **proxy);
}

void UpdateWorker::setStatus(const QString &text)
{
    handOver([host = m_host, text] {
        if (UpdateHost *h = hostOf(host))
            h->showStatusText(text);
    });
}
