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
#include <atomic>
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
    // Set by cancel() from any thread; every step looks at it before it waits.
    std::atomic<bool> cancelled{false};
    // Set once a write has passed bytes on to the connection.
    std::atomic<bool> written{false};
    // The name lookup in progress, so that cancel() can break it off.
    tcp::resolver *resolver = nullptr;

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

    // Runs on the thread that waits in io.run() (posted there by cancel()): the
    // operation waited for completes at once with operation_aborted.
    void breakOff()
    {
        if (resolver)
            resolver->cancel();
        if (stream) {
            beast::error_code ec;
            stream->socket().close(ec);
        }
    }

    bool connect(const QString &host, quint16 port, std::chrono::milliseconds timeout)
    {
        drop();
        if (cancelled)
            return false;
        tcp::resolver lookup(io);
        tcp::resolver::results_type endpoints;
        beast::error_code resolveError = asio::error::operation_aborted;
        resolver = &lookup;
        lookup.async_resolve(host.toStdString(), std::to_string(port),
                             [&](beast::error_code ec, tcp::resolver::results_type results) {
            resolveError = ec;
            endpoints = std::move(results);
        });
        io.restart();
        io.run();
        resolver = nullptr;
        if (resolveError || cancelled)
            return false;

        stream.emplace(io);
        stream->expires_after(timeout);
        beast::error_code connectError = asio::error::operation_aborted;
        stream->async_connect(endpoints, [&](beast::error_code ec, const tcp::endpoint &) { connectError = ec; });
        io.restart();
        io.run();
        if (connectError || cancelled) {
            drop();
            return false;
        }
        connectedHost = host;
        connectedPort = port;
        return true;
    }

    bool write(const QByteArray &request, std::chrono::milliseconds timeout)
    {
        if (cancelled)
            return false;
        stream->expires_after(timeout);
        std::size_t n = 0;
        const beast::error_code writeError = runToCompletion(
            io,
            [&](auto handler) {
            asio::async_write(*stream, asio::buffer(request.constData(), size_t(request.size())), std::move(handler));
            },
            &n);
        // Also part of a request broken off counts: what the server makes of it is not known here.
        if (n > 0)
            written = true;
        return !writeError;
    }

    struct ReadOutcome
    {
        bool gotBytes = false;
        bool timedOut = false;
    };

    // Feeds the reader until it has a whole reply, a broken one, or the connection
    // fails; the time-out is for silence, not for the whole reply.
    ReadOutcome readReply(HttpReplyReader &reader, std::chrono::milliseconds timeout)
    {
        ReadOutcome outcome;
        HttpReplyReader::State state = HttpReplyReader::State::NeedMore;
        while (state == HttpReplyReader::State::NeedMore && !cancelled) {
            stream->expires_after(timeout);
            std::size_t n = 0;
            const beast::error_code readError = runToCompletion(
                io, [&](auto handler) { stream->async_read_some(asio::buffer(received), std::move(handler)); }, &n);
            if (n > 0) {
                outcome.gotBytes = true;
                state = reader.feed(received.data(), qsizetype(n));
            }
            if (state != HttpReplyReader::State::NeedMore)
                break;
            if (readError == asio::error::eof) {
                state = reader.finish();
            } else if (readError) {
                outcome.timedOut = readError == beast::error::timeout;
                break;
            }
        }
        return outcome;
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

// Where a request goes: the address it names and the connection that carries it.
struct HttpClient::Target
{
    QByteArray host; // as the Host line and a proxy's absolute-form target name it
    int port = 80;
    QByteArray pathAndQuery;
    bool viaProxy = false;
    QString connectHost;
    quint16 connectPort = 0;
};

void HttpClient::cancel()
{
    d->cancelled = true;
    // Posting to the io_context is safe from any thread; the handler runs on the
    // client's own thread, inside its wait, or at the start of the next one.
    asio::post(d->io, [impl = d.get()] { impl->breakOff(); });
}

bool HttpClient::requestWritten() const
{
    return d->written;
}

bool HttpClient::perform(const QByteArray &method, const QString &url, QIODevice *bodySink)
{
    m_statusCode = 500;
    d->written = false;
    const QByteArray requestBody = std::exchange(body, QByteArray());
    const QList<QByteArray> requestLines = std::exchange(headers, QList<QByteArray>());

    Target target;
    if (!findTarget(url, target))
        return false;
    const QByteArray request = composeRequest(method, target, requestLines, requestBody);
    const bool head = method.compare("HEAD", Qt::CaseInsensitive) == 0;
    try {
        return exchange(request, target, head, bodySink);
    } catch (const std::exception &) {
        d->drop();
    }
    return false;
}

bool HttpClient::findTarget(const QString &url, Target &target) const
{
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        return false;
    target.host = address.host(QUrl::EncodeUnicode).toLatin1();
    target.port = address.port(80);
    target.pathAndQuery = address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.pathAndQuery.startsWith('/'))
        target.pathAndQuery.prepend('/');

    target.viaProxy = !m_proxyHost.isEmpty();
    if (target.viaProxy) {
        bool ok = false;
        target.connectHost = m_proxyHost;
        target.connectPort = m_proxyPort.trimmed().toUShort(&ok);
        return ok && target.connectPort != 0;
    }
    if (VendorEndpoint::overridden() && address.host().compare(VendorEndpoint::host(), Qt::CaseInsensitive) == 0) {
        target.connectHost = VendorEndpoint::connectHost();
        target.connectPort = VendorEndpoint::connectPort();
    } else {
        target.connectHost = address.host();
        target.connectPort = quint16(target.port);
    }
    return true;
}

QByteArray HttpClient::composeRequest(const QByteArray &method, const Target &target, const QList<QByteArray> &lines,
                                      const QByteArray &requestBody) const
{
    // The request is written byte for byte as the server conventions want it
    // (line order, no lines of our own), so it is not left to a serializer.
    const QByteArray port = QByteArray::number(target.port);
    QByteArray request = method.toUpper() + ' ';
    if (target.viaProxy)
        request += "http://" + target.host + ':' + port + target.pathAndQuery;
    else
        request += target.pathAndQuery;
    request += " HTTP/" + m_protocol + "\r\n";
    request += "Host: " + target.host + (m_hostWithPort ? ':' + port : QByteArray()) + "\r\n";
    if (target.viaProxy && !m_proxyUser.isEmpty())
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
    for (const QByteArray &line : lines)
        request += stripLineEnd(line) + "\r\n";
    request += "\r\n";
    request += requestBody;
    return request;
}

bool HttpClient::exchange(const QByteArray &request, const Target &target, bool head, QIODevice *bodySink)
{
    if (d->stream && (d->connectedHost != target.connectHost || d->connectedPort != target.connectPort))
        d->drop();

    // A kept-alive connection may have been closed by the server meanwhile; then
    // the request goes once more over a fresh one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = d->stream.has_value();
        if (!reused && !d->connect(target.connectHost, target.connectPort, m_readTimeout))
            return false;

        if (!d->write(request, m_readTimeout)) {
            d->drop();
            if (reused)
                continue;
            return false;
        }

        // Bytes go to the reader as they come, so a reply takes no more memory
        // than its header and the body limit allow, whatever the server sends.
        HttpReplyReader reader(head, m_bodyLimit, bodySink);
        const Impl::ReadOutcome read = d->readReply(reader, m_readTimeout);
        takeReplyHeader(reader);

        if (reader.state() != HttpReplyReader::State::Done) {
            d->drop();
            // A reused connection the server had closed: not a word came back.
            if (reused && !read.gotBytes && !read.timedOut && !d->cancelled) {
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
    return false;
}

void HttpClient::takeReplyHeader(const HttpReplyReader &reader)
{
    if (!reader.headerDone())
        return;
    m_statusCode = reader.statusCode();
    headers = reader.headerLines();
    for (const QByteArray &line : std::as_const(headers)) {
        const qsizetype colon = line.indexOf(':');
        if (beast::iequals(std::string_view(line.constData(), size_t(colon)), "Set-Cookie"))
            d->storeCookie(std::string_view(line.constData() + colon + 2, size_t(line.size() - colon - 2)));
    }
}
