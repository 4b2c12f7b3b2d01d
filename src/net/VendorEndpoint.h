#pragma once

#include <QString>

// Where the vendor's server lives. The host name is what every request names (Host
// line, absolute-form target through a proxy); tests redirect the connection to a
// loopback server with setOverride() without changing what the request says.
namespace VendorEndpoint {

inline constexpr const char *kHost = "price.tolvany.ru";
inline constexpr quint16 kPort = 80;
inline constexpr const char *kWebSite = "http://www.tolvany.ru/";

QString host(); // always kHost
quint16 port(); // always kPort
QString webSite(); // kWebSite

// Base address of every request: "http://price.tolvany.ru".
QString baseUrl();

// Where a direct (proxy-less) connection goes: kHost:kPort, or the override.
QString connectHost();
quint16 connectPort();

// Tests only: direct connections to the vendor host go to host:port instead.
void setOverride(const QString &host, quint16 port);
void clearOverride();
bool overridden();

} // namespace VendorEndpoint
