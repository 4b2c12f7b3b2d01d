#include "support/net/LoopbackServer.h"

#include <QMutex>
#include <QMutexLocker>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

int listenOnLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// False when the client went away before everything was sent.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Length of the first complete request in `buffer`, or -1 while incomplete.
qsizetype completeRequestLength(const QByteArray &buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return -1;
    qsizetype contentLength = 0;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    const qsizetype total = headerEnd + 4 + contentLength;
    return buffer.size() >= total ? total : -1;
}

} // namespace

LoopbackServer::Reply LoopbackServer::Reply::ok(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

LoopbackServer::Reply LoopbackServer::Reply::xml(const QByteArray &body, int status)
{
    Reply r = ok(body, status);
    r.headers.append("Content-Type: text/xml");
    return r;
}

LoopbackServer::Reply LoopbackServer::Reply::rawBytes(const QByteArray &bytes, bool closeAfter)
{
    Reply r;
    r.mode = Mode::Raw;
    r.raw = bytes;
    r.closeAfter = closeAfter;
    return r;
}

LoopbackServer::Reply LoopbackServer::Reply::silence()
{
    Reply r;
    r.mode = Mode::Silence;
    return r;
}

LoopbackServer::Reply LoopbackServer::Reply::closeMidBody(const QByteArray &body)
{
    Reply r;
    r.mode = Mode::CloseMidBody;
    r.body = body;
    return r;
}

LoopbackServer::Reply LoopbackServer::Reply::close()
{
    Reply r;
    r.mode = Mode::Close;
    return r;
}

LoopbackServer::Reply LoopbackServer::Reply::endless(bool chunked, qint64 bytes)
{
    Reply r;
    r.mode = Mode::Stream;
    r.chunked = chunked;
    r.streamBytes = bytes;
    if (chunked)
        r.headers.append("Transfer-Encoding: chunked");
    r.headers.append("Content-Type: text/xml");
    return r;
}

struct LoopbackServer::Impl
{
    struct Connection
    {
        int fd = -1;
        int index = 0;
        QByteArray pending;
        bool silent = false; // a silent connection ignores whatever else arrives
    };

    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    quint16 port = 0;
    std::thread thread;

    mutable QMutex mutex;
    QList<Reply> script;
    Reply defaultReply;
    QList<Request> requests;
    int connections = 0;
    std::atomic<qint64> streamed{0};

    // Sends body bytes until the client stops reading or `streamBytes` are sent. The
    // server answers nobody else meanwhile, which no streaming test needs.
    void stream(int fd, const Reply &reply)
    {
        // A price list that never closes: well-formed for as long as it lasts, so
        // only its size can stop a reader.
        const QByteArray opening = "<price date=\"99\"><items>";
        QByteArray block;
        while (block.size() < 64 * 1024)
            block += "<item id=\"1\"><name>x</name></item>";
        qint64 sent = 0;
        bool first = true;
        while (reply.streamBytes < 0 || sent < reply.streamBytes) {
            QByteArray bytes = first ? opening + block : block;
            first = false;
            if (reply.streamBytes >= 0)
                bytes.truncate(qsizetype(qMin<qint64>(bytes.size(), reply.streamBytes - sent)));
            const qint64 n = bytes.size();
            if (reply.chunked)
                bytes = QByteArray::number(n, 16) + "\r\n" + bytes + "\r\n";
            if (!sendAll(fd, bytes))
                return;
            sent += n;
            streamed += n;
        }
    }

    void run()
    {
        std::vector<Connection> open;
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({wakePipe[0], POLLIN, 0});
            fds.push_back({listenFd, POLLIN, 0});
            for (const Connection &c : open)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    QMutexLocker lock(&mutex);
                    open.push_back({fd, connections++, {}, false});
                }
            }
            std::vector<Connection> still;
            for (size_t i = 0; i < open.size(); ++i) {
                Connection &c = open[i];
                const short revents = fds[i + 2].revents;
                bool keep = true;
                if (revents & (POLLIN | POLLHUP | POLLERR)) {
                    char buffer[65536];
                    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        keep = false;
                    } else if (!c.silent) {
                        c.pending.append(buffer, n);
                        keep = serve(c);
                    }
                }
                if (keep)
                    still.push_back(c);
                else
                    ::close(c.fd);
            }
            open.swap(still);
        }
        for (const Connection &c : open)
            ::close(c.fd);
    }

    // Answers every complete request in the connection's buffer; false to close.
    bool serve(Connection &c)
    {
        for (;;) {
            const qsizetype length = completeRequestLength(c.pending);
            if (length < 0)
                return true;
            Reply reply;
            {
                QMutexLocker lock(&mutex);
                requests.append({c.index, c.pending.left(length)});
                reply = script.isEmpty() ? defaultReply : script.takeFirst();
            }
            c.pending.remove(0, length);
            switch (reply.mode) {
            case Reply::Mode::Silence:
                c.silent = true;
                return true;
            case Reply::Mode::Close:
                return false;
            case Reply::Mode::Raw:
                sendAll(c.fd, reply.raw);
                break;
            case Reply::Mode::Stream: {
                QByteArray head =
                    "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
                for (const QByteArray &line : reply.headers)
                    head += line + "\r\n";
                head += "\r\n";
                if (sendAll(c.fd, head))
                    stream(c.fd, reply);
                return false;
            }
            case Reply::Mode::Answer:
            case Reply::Mode::CloseMidBody: {
                QByteArray bytes =
                    "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
                bool hasLength = false;
                for (const QByteArray &line : reply.headers) {
                    bytes += line + "\r\n";
                    if (line.toLower().startsWith("content-length:") || line.toLower().startsWith("transfer-encoding:"))
                        hasLength = true;
                }
                if (!hasLength)
                    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
                bytes += "\r\n";
                if (reply.mode == Reply::Mode::CloseMidBody) {
                    sendAll(c.fd, bytes + reply.body.left(reply.body.size() / 2));
                    return false;
                }
                sendAll(c.fd, bytes + reply.body);
                break;
            }
            }
            if (reply.closeAfter)
                return false;
        }
    }
};

LoopbackServer::LoopbackServer() : d(std::make_unique<Impl>())
{
    d->defaultReply = Reply::ok(QByteArray(), 404);
    d->listenFd = listenOnLoopback(&d->port);
    if (::pipe2(d->wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    d->thread = std::thread([this] { d->run(); });
}

LoopbackServer::~LoopbackServer()
{
    const char stop = 1;
    [[maybe_unused]] const auto n = ::write(d->wakePipe[1], &stop, 1);
    d->thread.join();
    ::close(d->listenFd);
    ::close(d->wakePipe[0]);
    ::close(d->wakePipe[1]);
}

quint16 LoopbackServer::port() const
{
    return d->port;
}

void LoopbackServer::enqueue(const Reply &reply)
{
    QMutexLocker lock(&d->mutex);
    d->script.append(reply);
}

void LoopbackServer::setDefaultReply(const Reply &reply)
{
    QMutexLocker lock(&d->mutex);
    d->defaultReply = reply;
}

QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

int LoopbackServer::connectionCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

qint64 LoopbackServer::streamedBytes() const
{
    return d->streamed;
}

quint16 LoopbackServer::unusedPort()
{
    quint16 port = 0;
    const int fd = listenOnLoopback(&port);
    ::close(fd);
    return port;
}
