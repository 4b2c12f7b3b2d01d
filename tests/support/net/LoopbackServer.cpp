#include "support/net/LoopbackServer.h"

#include <QMutex>
#include <QMutexLocker>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Any code not listed gets the generic text, so 418 produces the status line "HTTP/1.1 418
// Status".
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

// Opens `acceptor` on 127.0.0.1 with a port the system picks. No address reuse: on
// Windows that would let another listener share the port.
void listenOnLoopback(tcp::acceptor &acceptor)
{
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen(16);
}

// Length of the first complete request in `buffer`, or -1 while incomplete.
qsizetype completeRequestLength(const QByteArray &buffer)
{
    // Example: for "GET / HTTP/1.1\r\nHost: x\r\n\r\n", headerEnd is 23, the length is 0, and the
    // total is 27, the whole buffer.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return -1;
    qsizetype contentLength = 0;
    // Lines split on '\n' keep their trailing '\r', which trimmed() removes. The name is matched
    // case-insensitively, the last Content-Length wins, and a value that does not parse counts as
    // 0.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    // With Content-Length: 5 and only 3 body bytes present, this returns -1 so the caller reads
    // more. Bytes past the total belong to a pipelined next request and stay buffered.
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
    // Content-Type is neither a length nor an encoding header, so answer() still adds
    // Content-Length.
    Reply r = ok(body, status);
    r.headers.append("Content-Type: text/xml");
    return r;
}

// The bytes go out verbatim, with no status line and no added length, so a test can send malformed
// responses. closeAfter decides between closing and waiting for the next request.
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

// answer() declares the full length but sends only half of the body before closing. A 7-byte body
// gives Content-Length: 7 followed by 3 bytes.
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

// A copy of the reply, so the same reply can be enqueued both held and not held.
LoopbackServer::Reply LoopbackServer::Reply::heldBack() const
{
    Reply r = *this;
    r.held = true;
    return r;
}

// A negative byte count streams without limit. Chunked mode frames each block, and the unchunked
// form has no length at all.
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
    // One accepted connection. It lives as long as an operation of its own is pending:
    // when nothing more is scheduled on it, the last reference goes and the socket closes.
    struct Connection : std::enable_shared_from_this<Connection>
    {
        Connection(Impl &server, tcp::socket socket, int index)
            : server(server), socket(std::move(socket)), index(index)
        {
        }

        Impl &server;
        tcp::socket socket;
        // The order of acceptance, counted from 0 and stored with each request so a test can tell
        // which connection carried it.
        int index = 0;
        QByteArray pending;
        bool silent = false; // a silent connection ignores whatever else arrives
        // Kept in the Connection so the target of a pending read stays alive as long as the
        // handler's reference does.
        std::array<char, 65536> buffer;

        void read()
        {
            socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](error_code error, size_t n) {
                if (error)
                    return; // the client closed, or the server stops
                // The connection keeps reading and discarding so it stays open with no reply,
                // until the client or the server ends it.
                if (self->silent) {
                    self->read();
                    return;
                }
                self->pending.append(self->buffer.data(), qsizetype(n));
                self->serveNext();
            });
        }

        // Sends `bytes`; then closes, or goes on with the next request.
        void send(QByteArray bytes, bool closeAfter)
        {
            // Shared and captured by the handler so the bytes outlive the asynchronous write.
            auto kept = std::make_shared<QByteArray>(std::move(bytes));
            asio::async_write(socket, asio::buffer(kept->constData(), size_t(kept->size())),
                              [self = shared_from_this(), kept, closeAfter](error_code error, size_t) {
                // Going back to serveNext rather than read answers any pipelined request that is
                // already buffered.
                if (closeAfter || error)
                    self->close();
                else
                    self->serveNext();
            });
        }

        void close()
        {
            error_code ignored;
            socket.close(ignored);
        }

        // Answers the first complete request in the buffer, or reads on for one.
        void serveNext()
        {
            const qsizetype length = completeRequestLength(pending);
            if (length < 0) {
                read();
                return;
            }
            Reply reply;
            {
                QMutexLocker lock(&server.mutex);
                // The request is logged before its reply is chosen, so held, silent and closing
                // replies still record it. The script is consumed first-in first-out across all
                // connections.
                server.requests.append({index, pending.left(length)});
                reply = server.script.isEmpty() ? server.defaultReply : server.script.takeFirst();
            }
            pending.remove(0, length);
            if (reply.held) {
                hold(reply);
                return;
            }
            answer(reply);
        }

        // Keeps `reply` back until the server releases it or its hold limit passes.
        void hold(Reply reply)
        {
            reply.held = false;
            // The timer uses the socket's executor, so it fires on the server thread. The limit is
            // read under the mutex, so a changed limit applies only to holds started afterwards.
            auto timer = std::make_shared<asio::steady_timer>(socket.get_executor());
            {
                QMutexLocker lock(&server.mutex);
                timer->expires_after(server.holdLimit);
                server.held.append(timer);
            }
            // The error is ignored, so both expiry and a cancel from releaseHeld send the reply.
            timer->async_wait([self = shared_from_this(), timer, reply](error_code) {
                {
                    QMutexLocker lock(&self->server.mutex);
                    self->server.held.removeOne(timer);
                }
                self->answer(reply);
            });
        }

        void answer(const Reply &reply)
        {
            switch (reply.mode) {
            case Reply::Mode::Silence:
                silent = true;
                read();
                return;
            case Reply::Mode::Close:
                close();
                return;
            case Reply::Mode::Raw:
                send(reply.raw, reply.closeAfter);
                return;
            case Reply::Mode::Stream: {
                // Only the head is written here, with no Content-Length added. Without chunking,
                // the reader can find the end only when the connection closes.
                QByteArray head =
                    "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
                for (const QByteArray &line : reply.headers)
                    head += line + "\r\n";
                head += "\r\n";
                auto kept = std::make_shared<QByteArray>(std::move(head));
                asio::async_write(socket, asio::buffer(kept->constData(), size_t(kept->size())),
                                  [self = shared_from_this(), kept, reply](error_code error, size_t) {
                    if (error)
                        self->close();
                    else
                        self->stream(reply, 0);
                });
                return;
            }
            case Reply::Mode::Answer:
            case Reply::Mode::CloseMidBody: {
                QByteArray bytes =
                    "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
                // Content-Length is added only when the reply's own headers set neither a length
                // nor a transfer encoding.
                bool hasLength = false;
                for (const QByteArray &line : reply.headers) {
                    bytes += line + "\r\n";
                    if (line.toLower().startsWith("content-length:") || line.toLower().startsWith("transfer-encoding:"))
                        hasLength = true;
                }
                if (!hasLength)
                    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
                bytes += "\r\n";
                if (reply.mode == Reply::Mode::CloseMidBody)
                    send(bytes + reply.body.left(reply.body.size() / 2), true);
                else
                    send(bytes + reply.body, reply.closeAfter);
                return;
            }
            }
        }

        // Sends body bytes a block at a time until the client stops reading or
        // `streamBytes` are sent, then closes. Other connections are served meanwhile.
        void stream(const Reply &reply, qint64 sent)
        {
            if (reply.streamBytes >= 0 && sent >= reply.streamBytes) {
                close();
                return;
            }
            // A price list that never closes: well-formed for as long as it lasts, so
            // only its size can stop a reader.
            static const QByteArray opening = "<price date=\"99\"><items>";
            // The item is repeated until the block reaches 64 KiB: 1928 items of 34 bytes, 65552
            // bytes in all.
            static const QByteArray block = [] {
                QByteArray b;
                while (b.size() < 64 * 1024)
                    b += "<item id=\"1\"><name>x</name></item>";
                return b;
            }();
            // The 24-byte opening goes only before the first block.
            QByteArray bytes = sent == 0 ? opening + block : block;
            // Example: with streamBytes 100000, the first write is 65576 bytes, the second is
            // trimmed to 34424, and the next call closes.
            if (reply.streamBytes >= 0)
                bytes.truncate(qsizetype(qMin<qint64>(bytes.size(), reply.streamBytes - sent)));
            const qint64 n = bytes.size();
            // The hex size counts only the payload, and so does streamed. Closing at the limit
            // sends no final zero-length chunk.
            if (reply.chunked)
                bytes = QByteArray::number(n, 16) + "\r\n" + bytes + "\r\n";
            auto kept = std::make_shared<QByteArray>(std::move(bytes));
            asio::async_write(socket, asio::buffer(kept->constData(), size_t(kept->size())),
                              [self = shared_from_this(), kept, reply, sent, n](error_code error, size_t) {
                if (error) {
                    self->close();
                    return;
                }
                // Atomic, because the test thread reads it without the mutex.
                self->server.streamed += n;
                self->stream(reply, sent + n);
            });
        }
    };

    asio::io_context io;
    tcp::acceptor acceptor{io};
    quint16 port = 0;
    std::thread thread;

    mutable QMutex mutex;
    QList<Reply> script;
    Reply defaultReply;
    QList<Request> requests;
    // Counts accepted connections and supplies each one's index.
    int connections = 0;
    std::atomic<qint64> streamed{0};
    // Timers of held replies still pending. Each handler removes its own timer when it runs.
    QList<std::shared_ptr<asio::steady_timer>> held;
    // The 30-second default means a held reply is sent eventually even if it is never released.
    std::chrono::milliseconds holdLimit{30000};

    void accept()
    {
        acceptor.async_accept([this](error_code error, tcp::socket socket) {
            // Aborted means the acceptor is closed or the server is stopping. Other errors skip
            // that socket but keep accepting.
            if (error == asio::error::operation_aborted)
                return;
            if (!error) {
                int index = 0;
                {
                    QMutexLocker lock(&mutex);
                    index = connections++;
                }
                // Nothing else owns the Connection: its pending read keeps it alive.
                std::make_shared<Connection>(*this, std::move(socket), index)->read();
            }
            accept();
        });
    }
};

LoopbackServer::LoopbackServer() : d(std::make_unique<Impl>())
{
    d->defaultReply = Reply::ok(QByteArray(), 404);
    listenOnLoopback(d->acceptor);
    d->port = d->acceptor.local_endpoint().port();
    d->accept();
    // The thread starts last, so the io_context already has the accept pending when run() begins.
    d->thread = std::thread([this] { d->io.run(); });
}

LoopbackServer::~LoopbackServer()
{
    // Stops the thread; the open connections close when the io_context drops the
    // operations that hold them.
    d->io.stop();
    d->thread.join();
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

int LoopbackServer::heldCount() const
{
    QMutexLocker lock(&d->mutex);
    return int(d->held.size());
}

void LoopbackServer::releaseHeld()
{
    // Timers belong to the server's thread: the release is made there.
    asio::post(d->io, [impl = d.get()] {
        QList<std::shared_ptr<asio::steady_timer>> waiting;
        {
            QMutexLocker lock(&impl->mutex);
            waiting = impl->held;
        }
        for (const auto &timer : waiting)
            timer->cancel();
    });
}

void LoopbackServer::releaseOldestHeld()
{
    // The first entry is the earliest held reply still pending.
    asio::post(d->io, [impl = d.get()] {
        std::shared_ptr<asio::steady_timer> oldest;
        {
            QMutexLocker lock(&impl->mutex);
            if (!impl->held.isEmpty())
                oldest = impl->held.first();
        }
        if (oldest)
            oldest->cancel();
    });
}

void LoopbackServer::setHoldLimit(std::chrono::milliseconds limit)
{
    QMutexLocker lock(&d->mutex);
    d->holdLimit = limit;
}

quint16 LoopbackServer::unusedPort()
{
    // The acceptor closes on return, which gives a port that had nothing else on it at that
    // moment.
    asio::io_context io;
    tcp::acceptor acceptor(io);
    listenOnLoopback(acceptor);
    return acceptor.local_endpoint().port();
}

struct FullListener::Impl
{
    asio::io_context io;
    tcp::acceptor acceptor{io};
    // Connected to the acceptor but never accepted, so it stays in the listen queue.
    tcp::socket queued{io};
};

FullListener::FullListener() : d(std::make_unique<Impl>())
{
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    d->acceptor.open(endpoint.protocol());
    d->acceptor.bind(endpoint);
    // A queue of none: the one connection made here fills it.
    d->acceptor.listen(0);
    d->queued.connect(d->acceptor.local_endpoint());
}

FullListener::~FullListener() = default;

quint16 FullListener::port() const
{
    return d->acceptor.local_endpoint().port();
}
