#include "net/HttpClient.h"

#include "data/Cp1251.h"
#include "net/VendorEndpoint.h"

#include <QUrl>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <optional>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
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
    beast::flat_buffer buffer;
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
        buffer.clear();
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

bool HttpClient::perform(const QByteArray &method, const QString &url)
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

            http::response_parser<http::string_body> parser;
            parser.header_limit(64 * 1024);
            parser.body_limit(boost::none);
            if (head)
                parser.skip(true);

            bool gotBytes = false;
            beast::error_code readError;
            while (!parser.is_done()) {
                // The time-out is for silence, not for the whole reply.
                d->stream->expires_after(m_readTimeout);
                std::size_t n = 0;
                readError = runToCompletion(
                    d->io,
                    [&](auto handler) { http::async_read_some(*d->stream, d->buffer, parser, std::move(handler)); },
                    &n);
                if (n > 0 || parser.got_some())
                    gotBytes = true;
                if (readError)
                    break;
            }

            if (parser.is_header_done()) {
                const auto &message = parser.get();
                m_statusCode = int(message.result_int());
                for (const auto &field : message) {
                    const auto name = field.name_string();
                    const auto value = field.value();
                    headers.append(QByteArray(name.data(), qsizetype(name.size())) + ": " +
                                   QByteArray(value.data(), qsizetype(value.size())));
                    if (beast::iequals(name, "Set-Cookie"))
                        d->storeCookie(value);
                }
            }

            if (readError) {
                d->drop();
                if (reused && !gotBytes && readError != beast::error::timeout) {
                    headers.clear();
                    m_statusCode = 500;
                    continue;
                }
                return false;
            }

            auto message = parser.release();
            body = QByteArray(message.body().data(), qsizetype(message.body().size()));
            if (!m_keepAlive || !message.keep_alive() || message.need_eof() || d->buffer.size() > 0)
                d->drop();
            return true;
        }
    } catch (const std::exception &) {
        d->drop();
    }
    return false;
}
