// Feeds arbitrary bytes to the reader that frames HTTP replies for HttpClient, in
// pieces as a connection would deliver them. The first byte picks the options
// (bit 0: the peer closes after the last byte; bit 1: the body goes to a sink;
// bit 2: the reply to a HEAD request; bit 3: a body limit of 16 bytes instead of
// 1024), the second how the rest is cut into pieces. Besides sanitizer findings
// it stops when a body passes its limit, when a sink and the gathered body
// disagree, or when the outcome depends on how the bytes were cut.

#include "net/HttpReplyReader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

struct Outcome
{
    HttpReplyReader::State state;
    bool headerDone;
    int status;
    QList<QByteArray> headers;
    QByteArray body;
    bool reusable;
    bool operator==(const Outcome &) const = default;
};

// Cuts `bytes` into pieces of 1 to 64 bytes chosen by `seed`; 0 feeds them whole.
Outcome read(const QByteArray &bytes, quint8 options, quint8 seed)
{
    const bool closes = options & 1;
    const bool toSink = options & 2;
    const bool head = options & 4;
    const qint64 limit = (options & 8) ? 16 : 1024;
    QByteArray sunk;
    QBuffer sink(&sunk);
    sink.open(QIODevice::WriteOnly);
    HttpReplyReader reader(head, limit, toSink ? &sink : nullptr);

    quint32 state = seed * 2654435761u + 1;
    qsizetype at = 0;
    HttpReplyReader::State s = HttpReplyReader::State::NeedMore;
    while (at < bytes.size()) {
        qsizetype n = bytes.size() - at;
        if (seed != 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            n = qMin<qsizetype>(n, 1 + qsizetype(state % 64));
        }
        s = reader.feed(bytes.constData() + at, n);
        at += n;
    }
    if (closes)
        s = reader.finish();
    check(s == reader.state(), "state reported twice alike");

    Outcome o{s,
              reader.headerDone(),
              reader.statusCode(),
              reader.headerLines(),
              reader.takeBody(),
              reader.connectionReusable()};
    check(reader.bodySize() <= limit, "body within its limit");
    if (toSink) {
        check(o.body.isEmpty(), "nothing gathered beside a sink");
        check(sunk.size() == reader.bodySize(), "the sink holds the body");
        o.body = sunk;
    } else {
        check(o.body.size() == reader.bodySize(), "the gathered body is the body");
    }
    if (head)
        check(o.body.isEmpty(), "no body after HEAD");
    if (s == HttpReplyReader::State::Done)
        check(o.headerDone && o.status >= 0 && o.status <= 999, "a finished reply has its status");
    if (!o.headerDone)
        check(o.status == 0 && o.headers.isEmpty() && o.body.isEmpty(), "nothing before the header");
    if (o.reusable)
        check(s == HttpReplyReader::State::Done && !reader.hasLeftover(), "reuse only after a clean end");
    // How much of a failed body came through depends on the cuts; it is thrown away.
    if (s == HttpReplyReader::State::Failed)
        o.body.clear();
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const quint8 options = data[0];
    const quint8 seed = data[1];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    read(bytes, options, seed);
    // Once the peer has closed, pieces of any size and all bytes at once read alike.
    // (Before that they may not: Beast finds a bad header line at once when the
    // header comes whole, but only when the header is complete when it comes cut.)
    // Short inputs only: a chunk line longer than the reader keeps waiting is
    // refused only when it comes in pieces.
    if (bytes.size() < HttpReplyReader::kHeaderLimit) {
        const Outcome cut = read(bytes, options | 1, seed);
        const Outcome whole = read(bytes, options | 1, 0);
        check(whole == cut, "the outcome does not depend on the cuts");
        // Without the limit in the way, a sink and gathering agree byte for byte.
        check(read(bytes, (options | 1) ^ 2, seed) == cut, "sink and gathered body agree");
    }
    return 0;
}
