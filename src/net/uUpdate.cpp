#include "net/uUpdate.h"

#include "data/AppError.h"
#include "data/dmData.h"
#include "net/HttpClient.h"
#include "net/PriceFileGuard.h"
#include "net/ServerApi.h"
#include "net/VendorEndpoint.h"

#include <QCoreApplication>
#include <QTemporaryFile>

#include <exception>

namespace {

QString valueOr(const ReplyEnvelope &reply, const QString &name, const QString &fallback)
{
    // These three reads are the only errors of the run that are caught.
    try {
        return reply.text(name);
    } catch (const std::exception &) {
        return fallback;
    }
}

} // namespace

TUpdateThread::TUpdateThread(QObject *host, QObject *parent) : QThread(parent), m_host(host)
{
}

TUpdateThread::~TUpdateThread() = default;

void TUpdateThread::run()
{
    Execute();
}

template<typename Fn> void TUpdateThread::handOver(Fn &&fn)
{
    QObject *mainContext = QCoreApplication::instance();
    if (!mainContext)
        throw AppError(QStringLiteral("Нет приложения"));
    std::exception_ptr error;
    const bool queued = QMetaObject::invokeMethod(
        mainContext,
        [&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        },
        Qt::BlockingQueuedConnection);
    if (!queued)
        throw AppError(QStringLiteral("Нет главного потока"));
    if (error)
        std::rethrow_exception(error);
}

void TUpdateThread::Execute()
{
    // The data module is created before the worker starts and never destroyed while
    // the program runs, so this one look from the worker thread is safe.
    if (!TmData::instance())
        return;

    {
        // One client for the whole run, so that a kept-alive connection serves all requests.
        HttpClient http;
        http.setReadTimeout(m_readTimeout);
        try {
            VersionCheck(http);
            PriceListCheck(http);
        } catch (...) {
            // Every error ends the run silently.
        }
    }
    try {
        SetStatus(QString());
    } catch (...) {
    }
}

void TUpdateThread::VersionCheck(HttpClient &http)
{
    SetStatus(QStringLiteral("Проверка обновления программы..."));
    PrepareRequest(http);
    http.setBodyLimit(m_replyLimit);
    http.perform("GET", apiUrl(u"check_update"));
    if (http.statusCode() != 200)
        return;
    const ReplyEnvelope reply = ReplyEnvelope::parse(http.body);
    if (!reply.succeeded() || !reply.hasValue(QStringLiteral("VERSION")))
        return;
    FVersion = reply.text(QStringLiteral("VERSION"));
    // Any other version counts, older ones too.
    if (FVersion == GetProductVersion())
        return;
    const QString webSite = VendorEndpoint::webSite();
    FDlLink = valueOr(reply, QStringLiteral("DL_LINK"), webSite);
    FAboutUrl = valueOr(reply, QStringLiteral("ABOUT_URL"), webSite);
    FAbout = valueOr(reply, QStringLiteral("ABOUT"), FVersion);
    // The answer changes nothing: the price list check follows either way.
    handOver([this] { ShowUpdateOffer(); });
}

void TUpdateThread::PriceListCheck(HttpClient &http)
{
    SetStatus(QStringLiteral("Проверка обновления прайс-листа..."));
    PrepareRequest(http);
    http.setBodyLimit(m_replyLimit);
    http.perform("GET", apiUrl(u"get_last_modified"));
    if (http.statusCode() != 200)
        return;
    const ReplyEnvelope reply = ReplyEnvelope::parse(http.body);
    qint64 localStamp = 0;
    if (!reply.succeeded() || !reply.hasValue(QStringLiteral("LAST_MODIFIED")))
        return;
    const qint64 serverStamp = reply.int64(QStringLiteral("LAST_MODIFIED"));

    const QString path = TmData::GetPriceFileName();
    // A missing or damaged stored file counts as the oldest possible price list:
    // start-up could not load it either, and only a download can mend it.
    try {
        if (const std::optional<qint64> stored = PriceFileGuard::readStamp(path))
            localStamp = *stored;
    } catch (const std::exception &) {
        localStamp = 0;
    }
    if (serverStamp <= localStamp)
        return;

    SetStatus(QStringLiteral("Загрузка прайс-листа..."));
    PrepareRequest(http);
    http.setBodyLimit(m_downloadLimit);
    // The body goes straight to a temporary file beside the price list, never whole
    // into memory; the file is removed unless it is checked and renamed over the old one.
    QTemporaryFile download(PriceFileGuard::temporaryTemplate(path));
    if (!download.open())
        throw AppError(
            QStringLiteral("Не удается создать файл \"%1\": %2").arg(download.fileTemplate(), download.errorString()),
            QStringLiteral("EFCreateError"));
    // A reply broken off after its status line is no price list either.
    const bool complete = http.perform("GET", apiUrl(u"get_pricelist"), &download);
    if (!complete || http.statusCode() != 200)
        return;
    PriceFileGuard::replace(path, download);
    handOver([this] { ReloadPriceList(); });
    SetStatus(QStringLiteral("Прайс-лист обновлен"));
    QThread::msleep(static_cast<unsigned long>(m_updatedPause.count()));
}

void TUpdateThread::PrepareRequest(HttpClient &http)
{
    // The Settings row may be edited on the main thread at any time, so it is read
    // there, at every request, and only a copy crosses over.
    ProxySettings proxy;
    handOver([&proxy] {
        if (const TmData *data = TmData::instance())
            proxy = ReadProxySettings(data);
    });
    ::PrepareRequest(http, proxy);
}

void TUpdateThread::SetStatus(const QString &text)
{
    FStatusText = text;
    handOver([this] { ShowStatus(); });
}

void TUpdateThread::ShowStatus()
{
    if (auto *host = dynamic_cast<UpdateHost *>(m_host.data()))
        host->ShowStatusText(FStatusText);
}

void TUpdateThread::ShowUpdateOffer()
{
    if (auto *host = dynamic_cast<UpdateHost *>(m_host.data()))
        host->OfferUpdate(FVersion, FDlLink, FAbout, FAboutUrl);
}

void TUpdateThread::ReloadPriceList()
{
    if (auto *host = dynamic_cast<UpdateHost *>(m_host.data()))
        host->ReloadPriceList();
}
