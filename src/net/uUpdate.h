#pragma once

#include <QString>
#include <QThread>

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

protected:
    void run() override; // the thread body (Execute)

private:
    QObject *m_host;
};
