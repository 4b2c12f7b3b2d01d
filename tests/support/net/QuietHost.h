#pragma once

#include "data/UserData.h"
#include "net/ServerApi.h"
#include "net/UpdateHost.h"
#include "net/UpdateWorker.h"

#include <QEventLoop>
#include <QObject>

#include <chrono>

// An update worker's host with no window: it shows nothing, declines every offer, reloads
// nothing, and gives the proxy settings of the user data it was made with.
class QuietHost final : public QObject, public UpdateHost
{
public:
    explicit QuietHost(const UserData &user) : m_user(user) { }
    void showStatusText(const QString &) override { }
    UpdateAnswer offerUpdate(const QString &, const QString &, const QString &, const QString &) override
    {
        return UpdateAnswer::Declined;
    }
    void reloadPriceList() override { }
    ProxySettings proxySettings() const override { return readProxySettings(m_user); }

private:
    const UserData &m_user;
};

// One whole update run for `user` with a quiet host, on the worker's own thread.
inline void runUpdateQuietly(const UserData &user)
{
    QuietHost host(user);
    UpdateWorker worker(&host);
    worker.setUpdatedPause(std::chrono::milliseconds(0));
    QEventLoop loop;
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker.start();
    loop.exec();
    worker.wait();
}
