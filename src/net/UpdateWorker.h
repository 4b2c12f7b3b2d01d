#pragma once

#include "net/HttpClient.h"
#include "net/UpdateHost.h"

#include <QPointer>
#include <QString>
#include <QThread>

#include <chrono>
#include <memory>

// The background worker: one run is a version check and offer, then a price list
// check, download and reload; a run of the price list alone leaves the version out
// (the owner starts one at start-up, and later ones of the price list alone). Its owner asks it to stop with
// requestStop() and then waits for the thread; a run asked to stop ends within
// moments wherever it was.
class UpdateWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWorker)

public:
    // `host` must live on the main thread (a QObject as well as an UpdateHost).
    explicit UpdateWorker(QObject *host, QObject *parent = nullptr);
    ~UpdateWorker() override;

    // How long "Прайс-лист обновлен" stays before the status line is hidden
    // (1 s; tests shorten it). Set before start().
    void setUpdatedPause(std::chrono::milliseconds pause) { m_updatedPause = pause; }
    // Read time-out of each request (90 s; tests shorten it). Set before start().
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }
    // The longest reply envelope taken (HttpClient's 4 MB by default) and the longest
    // price list downloaded (256 MB by default, far above any real one). A longer
    // reply ends the run like a broken connection. Set before start().
    static constexpr qint64 kDefaultDownloadLimit = 256 * 1024 * 1024;
    void setReplyLimit(qint64 bytes) { m_replyLimit = bytes; }
    void setDownloadLimit(qint64 bytes) { m_downloadLimit = bytes; }
    // A run of the price list alone: no version check, so no update offer. Set before start().
    void setPriceListOnly(bool only) { m_priceListOnly = only; }

    // Any thread: ends the run as soon as it can. A request in progress is broken
    // off, a hand-over waiting for the main thread is released unanswered (and never
    // made), and nothing more is handed over; the status line is left as it is.
    void requestStop();
    bool stopRequested() const;

protected:
    void run() override; // the thread body (checkForUpdates)

private:
    void checkForUpdates();
    void checkVersion(HttpClient &http);
    void checkPriceList(HttpClient &http);

    // Worker thread: prepares the client with the proxy read on the main thread.
    void prepareClient(HttpClient &http);
    void setStatus(const QString &text);

    // Runs `fn` on the main thread and waits; an error raised there is raised again
    // here. A stop request ends the wait (throwing Stopped); `fn` then either never
    // runs or runs on unwatched, so it holds copies, never references into the worker.
    template<typename Fn> void handOver(Fn fn);
    // Sleeps for `pause`, or less when asked to stop.
    void pauseUnlessStopped(std::chrono::milliseconds pause);

    // Thrown inside the run once a stop is requested.
    struct Stopped
    {
    };
    // Shared with the hand-overs queued to the main thread, which may outlive the worker.
    struct Relay;
    class ActiveClient;

    std::shared_ptr<Relay> m_relay;
    // Dereferenced on the main thread only.
    QPointer<QObject> m_host;
    std::chrono::milliseconds m_updatedPause{1000};
    std::chrono::milliseconds m_readTimeout{std::chrono::seconds(90)};
    qint64 m_replyLimit = HttpClient::kDefaultBodyLimit;
    qint64 m_downloadLimit = kDefaultDownloadLimit;
    bool m_priceListOnly = false;
};
