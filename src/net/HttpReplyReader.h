#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

class QIODevice;

// Reads one HTTP/1.x reply from the bytes of a connection as they arrive: status
// line, header lines and a body framed by Content-Length, by chunks or by the end of
// the connection. Nothing grows without a bound: the header is limited, and a body
// longer than the limit fails the reply. The body is gathered (takeBody()) or, given
// a sink, written there piece by piece as it arrives.
class HttpReplyReader
{
public:
    enum class State {
        NeedMore, // feed more bytes, or finish() when the peer closed
        Done, // a complete reply
        Failed, // a broken reply, one over a limit, or a sink that refused to write
    };

    // Header lines and status line together.
    static constexpr qsizetype kHeaderLimit = 64 * 1024;

    // `head`: the reply to a HEAD request, which has no body whatever its header says.
    HttpReplyReader(bool head, qint64 bodyLimit, QIODevice *sink = nullptr);
    ~HttpReplyReader();
    HttpReplyReader(const HttpReplyReader &) = delete;
    HttpReplyReader &operator=(const HttpReplyReader &) = delete;

    // Takes bytes received. Bytes after the end of the reply are not part of it
    // (hasLeftover()). Once the state is not NeedMore, further bytes are ignored.
    State feed(const char *data, qsizetype size);
    // The peer closed the connection: the end of a body read to close, or a
    // broken reply.
    State finish();
    State state() const;

    bool headerDone() const;
    int statusCode() const; // 0 until the header is read
    QList<QByteArray> headerLines() const; // "Name: value"
    // The reply allows the connection to be used again (HTTP/1.1 without
    // "Connection: close", nothing read past its end).
    bool connectionReusable() const;
    bool hasLeftover() const;
    // Body bytes taken so far (gathered or written to the sink).
    qint64 bodySize() const;
    // The gathered body (empty with a sink); it is moved out.
    QByteArray takeBody();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
