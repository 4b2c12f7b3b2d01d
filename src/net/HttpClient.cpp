#include "net/HttpClient.h"

#include "data/Cp1251.h"
#include "net/HttpReplyReader.h"
#include "net/VendorEndpoint.h"

#include <QUrl>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>

#include <array>
#include <optional>

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// Runs one asynchronous operation to completion on the calling thread; the
// tcp_stream's expiry is what turns a silent peer into a time-out.
template<class Start> beast::error_code runToCompletion(asio::io_context &io, Start start, std::size_t *bytes = nullptr)
{
    beast::error_code result = asio::error::operation_aborted;
    std::size_t count = 0;
    start([&](beast::error_code ec, std::size_t n) {
        result = ec;
        count = n;
    });
    io.restart();
    io.run();
    if (bytes)
        *bytes = count;
    return result;
}

QByteArray stripLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

struct HttpClient::Impl
{
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    std::array<char, 64 * 1024> received;
    QString connectedHost;
    quint16 connectedPort = 0;
    QList<QPair<QByteArray, QByteArray>> cookies;

    void drop()
    {
        if (stream) {
            beast::error_code ec;
            stream->socket().shutdown(tcp::socket::shutdown_both, ec);
            stream->close();
            stream.reset();
        }
        connectedHost.clear();
        connectedPort = 0;
    }

    bool connect(const QString &host, quint16 port, std::chrono::milliseconds timeout)
    {
        drop();
        tcp::resolver resolver(io);
        tcp::resolver::results_type endpoints;
        beast::error_code resolveError = asio::error::operation_aborted;
        resolver.async_resolve(host.toStdString(), std::to_string(port),
                               [&](beast::error_code ec, tcp::resolver::results_type results) {
            resolveError = ec;
            endpoints = std::move(results);
        });
        io.restart();
        io.run();
        if (resolveError)
            return false;

        stream.emplace(io);
        stream->expires_after(timeout);
        beast::error_code connectError = asio::error::operation_aborted;
        stream->async_connect(endpoints, [&](beast::error_code ec, const tcp::endpoint &) { connectError = ec; });
        io.restart();
        io.run();
        if (connectError) {
            drop();
            return false;
        }
        connectedHost = host;
        connectedPort = port;
        return true;
    }

    void storeCookie(std::string_view setCookie)
    {
        // Only name and value count; attributes after the first ';' are ignored.
        QByteArray pair = QByteArray(setCookie.data(), qsizetype(setCookie.size()));
        const qsizetype semicolon = pair.indexOf(';');
        if (semicolon >= 0)
            pair.truncate(semicolon);
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = (eq >= 0 ? pair.left(eq) : pair).trimmed();
        const QByteArray value = eq >= 0 ? pair.mid(eq + 1).trimmed() : QByteArray();
        if (name.isEmpty())
            return;
        for (auto &cookie : cookies) {
            if (cookie.first == name) {
                cookie.second = value;
                return;
            }
        }
        cookies.append({name, value});
    }
};

HttpClient::HttpClient() : d(std::make_unique<Impl>())
{
}

HttpClient::~HttpClient()
{
    d->drop();
}

QList<QByteArray> HttpClient::cookies() const
{
    QList<QByteArray> result;
    for (const auto &cookie : d->cookies)
        result.append(cookie.first + '=' + cookie.second);
    return result;
}

bool HttpClient::perform(const QByteArray &method, const QString &url, QIODevice *bodySink)
{
    m_statusCode = 500;
    const QByteArray requestBody = body;
    const QList<QByteArray> requestLines = headers;
    headers.clear();
    body.clear();

    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QByteArray host = address.host(QUrl::EncodeUnicode).toLatin1();
    const int port = address.port(80);
    QByteArray pathAndQuery = address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!pathAndQuery.startsWith('/'))
        pathAndQuery.prepend('/');

    const bool viaProxy = !m_proxyHost.isEmpty();
    QString connectHost;
    quint16 connectPort = 0;
    if (viaProxy) {
        bool ok = false;
        connectHost = m_proxyHost;
        connectPort = m_proxyPort.trimmed().toUShort(&ok);
        if (!ok || connectPort == 0)
            return false;
    } else if (VendorEndpoint::overridden() &&
               address.host().compare(VendorEndpoint::host(), Qt::CaseInsensitive) == 0) {
        connectHost = VendorEndpoint::connectHost();
        connectPort = VendorEndpoint::connectPort();
    } else {
        connectHost = address.host();
        connectPort = quint16(port);
    }

    // The request is written byte for byte as the server conventions want it
    // (line order, no lines of our own), so it is not left to a serializer.
    QByteArray request = method.toUpper() + ' ';
    if (viaProxy)
        request += "http://" + host + ':' + QByteArray::number(port) + pathAndQuery;
    else
        request += pathAndQuery;
    request += " HTTP/" + m_protocol + "\r\n";
    request += "Host: " + host + (m_hostWithPort ? ':' + QByteArray::number(port) : QByteArray()) + "\r\n";
    if (viaProxy && !m_proxyUser.isEmpty())
        request += "Proxy-Authorization: Basic " +
            QByteArray(Cp1251::encode(m_proxyUser) + ':' + Cp1251::encode(m_proxyPass)).toBase64() + "\r\n";
    if (!d->cookies.isEmpty())
        request += "Cookie: " + cookies().join("; ") + "\r\n";
    request += "User-Agent: " + m_userAgent + "\r\n";
    if (!m_keepAlive)
        request += "Connection: close\r\n";
    if (!requestBody.isEmpty()) {
        request += "Content-Type: " + m_contentType + "\r\n";
        request += "Content-Length: " + QByteArray::number(requestBody.size()) + "\r\n";
    }
    for (const QByteArray &line : requestLines)
        request += stripLineEnd(line) + "\r\n";
    request += "\r\n";
    request += requestBody;

    const bool head = method.compare("HEAD", Qt::CaseInsensitive) == 0;

    try {
        if (d->stream && (d->connectedHost != connectHost || d->connectedPort != connectPort))
            d->drop();

        // A kept-alive connection may have been closed by the server meanwhile; then
        // the request goes once more over a fresh one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool reused = d->stream.has_value();
            if (!reused && !d->connect(connectHost, connectPort, m_readTimeout))
                return false;

            d->stream->expires_after(m_readTimeout);
            const beast::error_code writeError = runToCompletion(d->io, [&](auto handler) {
                asio::async_write(*d->stream, asio::buffer(request.constData(), size_t(request.size())),
                                  std::move(handler));
            });
            if (writeError) {
                d->drop();
                if (reused)
                    continue;
                return false;
            }

            // Bytes go to the reader as they come, so a reply takes no more memory
            // than its header and the body limit allow, whatever the server sends.
            HttpReplyReader reader(head, m_bodyLimit, bodySink);
            HttpReplyReader::State state = HttpReplyReader::State::NeedMore;
            bool gotBytes = false;
            beast::error_code readError;
            while (state == HttpReplyReader::State::NeedMore) {
                // The time-out is for silence, not for the whole reply.
                d->stream->expires_after(m_readTimeout);
                std::size_t n = 0;
                readError = runToCompletion(
                    d->io,
                    [&](auto handler) { d->stream->async_read_some(asio::buffer(d->received), std::move(handler)); },
                    &n);
                if (n > 0) {
                    gotBytes = true;
                    state = reader.feed(d->received.data(), qsizetype(n));
                }
                if (state != HttpReplyReader::State::NeedMore)
                    break;
                if (readError == asio::error::eof)
                    state = reader.finish();
                else if (readError)
                    break;
            }

            if (reader.headerDone()) {
                m_statusCode = reader.statusCode();
                headers = reader.headerLines();
                for (const QByteArray &line : std::as_const(headers)) {
                    const qsizetype colon = line.indexOf(':');
                    if (beast::iequals(std::string_view(line.constData(), size_t(colon)), "Set-Cookie"))
                        d->storeCookie(std::string_view(line.constData() + colon + 2, size_t(line.size() - colon - 2)));
                }
            }

            if (state != HttpReplyReader::State::Done) {
                d->drop();
                if (reused && !gotBytes && readError != beast::error::timeout) {
                    headers.clear();
                    m_statusCode = 500;
                    continue;
                }
                return false;
            }

            body = reader.takeBody();
            if (!m_keepAlive || !reader.connectionReusable())
                d->drop();
            return true;
        }
    } catch (const std::exception &) {
        d->drop();
    }
    return false;
}
