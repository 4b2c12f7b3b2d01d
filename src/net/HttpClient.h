#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

class HttpReplyReader;
class QIODevice;

// A blocking HTTP/1.x client, one object per conversation with a server.
// Fill `headers` (extra request lines, sent in order after the fixed ones) and
// `body`, call perform(); afterwards `headers` holds the reply's header lines and
// `body` the reply body (unless perform() wrote it to a sink). Redirects are not
// followed. Cookies received are sent back on later requests of the same object,
// and a kept-alive connection is reused for the next request to the same host and
// port.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Request lines before perform(), the reply's header lines ("Name: value") after.
    QList<QByteArray> headers;
    // Request body before perform(), reply body after.
    QByteArray body;

    void setContentType(const QByteArray &value) { m_contentType = value; }
    QByteArray contentType() const { return m_contentType; }
    void setUserAgent(const QByteArray &value) { m_userAgent = value; }
    QByteArray userAgent() const { return m_userAgent; }
    // "1.1" or "1.0".
    void setProtocol(const QByteArray &value) { m_protocol = value; }
    QByteArray protocol() const { return m_protocol; }
    void setKeepAlive(bool value) { m_keepAlive = value; }
    bool keepAlive() const { return m_keepAlive; }
    // Whether the Host line names the port too (it does not by default).
    void setHostWithPort(bool value) { m_hostWithPort = value; }
    bool hostWithPort() const { return m_hostWithPort; }

    // An empty proxy host means a direct connection.
    void setProxyHost(const QString &value) { m_proxyHost = value; }
    QString proxyHost() const { return m_proxyHost; }
    void setProxyPort(const QString &value) { m_proxyPort = value; }
    QString proxyPort() const { return m_proxyPort; }
    void setProxyUser(const QString &value) { m_proxyUser = value; }
    QString proxyUser() const { return m_proxyUser; }
    void setProxyPass(const QString &value) { m_proxyPass = value; }
    QString proxyPass() const { return m_proxyPass; }

    // How long a read may wait for the next bytes (90 s by default).
    void setReadTimeout(std::chrono::milliseconds value) { m_readTimeout = value; }
    std::chrono::milliseconds readTimeout() const { return m_readTimeout; }

    // The longest reply body taken (4 MB by default, far above any reply envelope).
    // A longer one fails the exchange like a broken connection, and the connection
    // is closed.
    static constexpr qint64 kDefaultBodyLimit = 4 * 1024 * 1024;
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }
    qint64 bodyLimit() const { return m_bodyLimit; }

    // Sends the request and reads the reply. True when the exchange worked at the
    // transport level (whatever the status); false on a connection failure, a
    // time-out, a broken reply or a body over the limit. statusCode() is 500 when
    // no status line was read. Given a sink, the reply body is written there as it
    // arrives (also a broken one, up to where it broke) and `body` stays empty.
    bool perform(const QByteArray &method, const QString &url, QIODevice *bodySink = nullptr);
    int statusCode() const { return m_statusCode; }

    // Breaks off the exchange in progress, from any thread: a wait for the network
    // (name lookup, connect, write, read) ends at once, and this perform() and every
    // later one fail as a broken connection would.
    void cancel();
    // Whether bytes of a request have gone out since perform() began, from any thread:
    // after that the server may hold the request, whatever becomes of the reply.
    bool requestWritten() const;

    // The cookies this object sends back ("name=value"), in the order received.
    QList<QByteArray> cookies() const;

private:
    struct Impl;
    struct Target;

    // The steps of perform().
    bool findTarget(const QString &url, Target &target) const;
    QByteArray composeRequest(const QByteArray &method, const Target &target, const QList<QByteArray> &lines,
                              const QByteArray &requestBody) const;
    bool exchange(const QByteArray &request, const Target &target, bool head, QIODevice *bodySink);
    void takeReplyHeader(const HttpReplyReader &reader);

    std::unique_ptr<Impl> d;

    QByteArray m_contentType;
    QByteArray m_userAgent;
    QByteArray m_protocol = "1.1";
    bool m_keepAlive = true;
    bool m_hostWithPort = false;
    QString m_proxyHost;
    QString m_proxyPort = QStringLiteral("8080");
    QString m_proxyUser;
    QString m_proxyPass;
    std::chrono::milliseconds m_readTimeout{std::chrono::seconds(90)};
    qint64 m_bodyLimit = kDefaultBodyLimit;
    int m_statusCode = 500;
};
