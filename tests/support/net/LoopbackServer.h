#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <chrono>
#include <memory>

// A scripted HTTP server on 127.0.0.1 for tests. It runs on its own thread, so a
// client may block on the test's thread while the server answers. Every complete
// request is recorded with the index of the connection it came on (0, 1, ... in
// accept order), then answered with the next scripted reply, or with the default
// reply when the script is empty. It serves just as well as a proxy stand-in: it
// records whatever request line arrives and answers from the same script.
class LoopbackServer
{
public:
    struct Reply
    {
        enum class Mode {
            Answer, // status line, headers, Content-Length (unless given), body
            Raw, // `raw` exactly as it stands
            Silence, // say nothing and keep the connection open
            CloseMidBody, // promise the whole body, send half of it, close
            Close, // close the connection without a word
            // Status line and `headers` as given (no Content-Length added), then body
            // bytes for as long as the client reads them or up to `streamBytes`, then
            // close. With `chunked` the bytes go as chunks and the last chunk never comes.
            Stream,
        };
        Mode mode = Mode::Answer;
        int status = 200;
        QList<QByteArray> headers; // "Name: value"
        QByteArray body;
        QByteArray raw;
        bool closeAfter = false; // close the connection once the reply is sent
        qint64 streamBytes = -1; // Stream: how many body bytes at most; -1 for no end
        bool chunked = false; // Stream: as chunks of a chunked body
        bool held = false; // kept back after the request came, until releaseHeld() or the hold limit

        static Reply ok(const QByteArray &body, int status = 200);
        static Reply xml(const QByteArray &body, int status = 200);
        static Reply rawBytes(const QByteArray &bytes, bool closeAfter = false);
        static Reply silence();
        static Reply closeMidBody(const QByteArray &body);
        static Reply close();
        // A body that never ends (read until the connection closes), or a chunked body
        // without its last chunk; at most `bytes` body bytes when given.
        static Reply endless(bool chunked = false, qint64 bytes = -1);
        // This reply, kept back once its request has come.
        Reply heldBack() const;
    };

    struct Request
    {
        int connection = 0;
        QByteArray raw; // request line, header lines, empty line and body
        QByteArray requestLine() const { return raw.left(raw.indexOf("\r\n")); }
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    quint16 port() const;

    void enqueue(const Reply &reply);
    // Answer to requests that find the script empty (404, empty body, by default).
    void setDefaultReply(const Reply &reply);

    QList<Request> requests() const;
    int connectionCount() const;
    // Body bytes sent by Stream replies so far (all connections).
    qint64 streamedBytes() const;

    // Held replies: how many wait now; sending those that wait; how long one waits at
    // most when nobody releases it (30 s by default), so that a client which never
    // gets to release it is not kept for ever.
    int heldCount() const;
    void releaseHeld();
    void releaseOldestHeld();
    void setHoldLimit(std::chrono::milliseconds limit);

    // A port on 127.0.0.1 where nothing listens (for refused connections).
    static quint16 unusedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A listener on 127.0.0.1 whose queue is full and which never accepts: a connection
// to its port stays unanswered on Linux, which drops the new connection's first packet
// (other systems may refuse it at once).
class FullListener
{
public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;

    quint16 port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

Q_DECLARE_METATYPE(LoopbackServer::Reply)
