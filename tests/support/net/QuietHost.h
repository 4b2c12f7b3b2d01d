#pragma once

#include "data/UserData.h"
#include "net/ServerApi.h"
#include "net/UpdateHost.h"

#include <QObject>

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
