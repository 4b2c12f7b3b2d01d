/*
 * Reports the server's fixed host, port and web site, and the host and port that direct
 * connections actually use. A test override, kept under one mutex so any thread may set or read
 * it, replaces only the connection target, while host() and baseUrl() keep naming the fixed host.
 */
#include "net/VendorEndpoint.h"

#include <QMutex>

namespace {
QMutex g_mutex;
QString g_overrideHost;
quint16 g_overridePort = 0;
} // namespace

namespace VendorEndpoint {

QString host()
{
    return QString::fromLatin1(kHost);
}
quint16 port()
{
    return kPort;
}
QString webSite()
{
    return QString::fromLatin1(kWebSite);
}
QString baseUrl()
{
    return QStringLiteral("http://") + host();
}

// An empty override host means no override, so setOverride() with an empty host behaves like
// clearOverride().
QString connectHost()
{
    QMutexLocker lock(&g_mutex);
    return g_overrideHost.isEmpty() ? host() : g_overrideHost;
}

// The port follows the host's emptiness, not its own value: with no override host this is kPort
// even if a port was stored.
quint16 connectPort()
{
    QMutexLocker lock(&g_mutex);
    return g_overrideHost.isEmpty() ? kPort : g_overridePort;
}

void setOverride(const QString &h, quint16 p)
{
    QMutexLocker lock(&g_mutex);
    g_overrideHost = h;
    g_overridePort = p;
}

void clearOverride()
{
    QMutexLocker lock(&g_mutex);
    g_overrideHost.clear();
    g_overridePort = 0;
}

bool overridden()
{
    QMutexLocker lock(&g_mutex);
    return !g_overrideHost.isEmpty();
}

} // namespace VendorEndpoint
