#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

#include <chrono>

class HttpClient;

// What the update worker hands over to the main thread. The main window
// implements it; every call arrives on the main thread while the worker waits.
class UpdateHost
{
public:
    virtual ~UpdateHost() = default;
    // The status line's text; an empty text hides the status line.
    virtual void ShowStatusText(const QString &text) = 0;
    // Shows the update offer and returns its answer (7 "no", 2 "cancel").
    virtual int OfferUpdate(const QString &version, const QString &dlLink, const QString &about,
                            const QString &aboutUrl) = 0;
    // Reloads the price list after a download.
    virtual void ReloadPriceList() = 0;
};

// The background worker: one run per program start (version check and offer,
// price list check, download and reload).
class TUpdateThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUpdateThread)

public:
    // `host` must live on the main thread (a QObject as well as an UpdateHost).
    explicit TUpdateThread(QObject *host, QObject *parent = nullptr);
    ~TUpdateThread() override;

    // How long "Прайс-лист обновлен" stays before the status line is hidden
    // (1 s; tests shorten it). Set before start().
    void setUpdatedPause(std::chrono::milliseconds pause) { m_updatedPause = pause; }
    // Read time-out of each request (90 s; tests shorten it). Set before start().
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }

protected:
    void run() override; // the thread body (Execute)

private:
    void Execute();
    void VersionCheck(HttpClient &http);
    void PriceListCheck(HttpClient &http);

    // Worker thread: prepares the client with the proxy read on the main thread.
    void PrepareRequest(HttpClient &http);
    void SetStatus(const QString &text);

    // Main thread, through handOver() only.
    void ShowStatus();
    void ShowUpdateOffer();
    void ReloadPriceList();

    // Runs `fn` on the main thread and waits; an error raised there is raised again here.
    template<typename Fn> void handOver(Fn &&fn);

    // Dereferenced on the main thread only.
    QPointer<QObject> m_host;
    std::chrono::milliseconds m_updatedPause{1000};
    std::chrono::milliseconds m_readTimeout{std::chrono::seconds(90)};

    // Written by the worker before a hand-over, read by the main thread during it.
    QString FDlLink;
    QString FAboutUrl;
    QString FAbout;
    QString FVersion;
    QString FStatusText;
};
