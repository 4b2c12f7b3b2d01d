#include "net/HttpReplyReader.h"

#include <QIODevice>

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <functional>
#include <utility>

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Bytes waiting for the parser: a header line or a chunk line still incomplete.
// The header limit stops the first; this stops an endless chunk line.
constexpr qsizetype kPendingLimit = 2 * HttpReplyReader::kHeaderLimit;

// Where the parser puts body bytes: straight to the reader, which gathers or
// writes them, so no body buffer of Beast's grows.
struct ForwardBody
{
    using value_type = std::function<bool(const char *, std::size_t)>;

    class reader
    {
    public:
        template<bool isRequest, class Fields>
        reader(http::header<isRequest, Fields> &, value_type &forward) : m_forward(forward)
        {
        }
        void init(const boost::optional<std::uint64_t> &, beast::error_code &ec) { ec = {}; }
        template<class ConstBufferSequence> std::size_t put(const ConstBufferSequence &buffers, beast::error_code &ec)
        {
            std::size_t taken = 0;
            for (const auto buffer : beast::buffers_range_ref(buffers)) {
                if (!m_forward(static_cast<const char *>(buffer.data()), buffer.size())) {
                    ec = make_error_code(boost::system::errc::io_error);
                    return taken;
                }
                taken += buffer.size();
            }
            ec = {};
            return taken;
        }
        void finish(beast::error_code &ec) { ec = {}; }

    private:
        value_type &m_forward;
    };
};

} // namespace

struct HttpReplyReader::Impl
{
    http::response_parser<ForwardBody> parser;
    qint64 bodyLimit = 0;
    QIODevice *sink = nullptr;
    QByteArray pending;
    QByteArray body;
    qint64 bodySize = 0;
    bool leftover = false;
    State state = State::NeedMore;

    bool take(const char *data, std::size_t size)
    {
        // The parser keeps to the limit itself; this is the last word should it not.
        if (qint64(size) > bodyLimit - bodySize)
            return false;
        if (sink) {
            if (sink->write(data, qint64(size)) != qint64(size))
                return false;
        } else {
            body.append(data, qsizetype(size));
        }
        bodySize += qint64(size);
        return true;
    }

    // Hands the pending bytes to the parser for as long as it takes some.
    void parse()
    {
        while (state == State::NeedMore && !pending.isEmpty()) {
            beast::error_code ec;
            const std::size_t used =
                parser.put(boost::asio::const_buffer(pending.constData(), std::size_t(pending.size())), ec);
            pending.remove(0, qsizetype(used));
            if (ec == http::error::need_more) {
                if (pending.size() > kPendingLimit)
                    state = State::Failed;
                return;
            }
            if (ec) {
                state = State::Failed;
                return;
            }
            if (parser.is_done()) {
                state = State::Done;
                leftover = !pending.isEmpty();
                return;
            }
            if (used == 0)
                return;
        }
    }
};

HttpReplyReader::HttpReplyReader(bool head, qint64 bodyLimit, QIODevice *sink) : d(std::make_unique<Impl>())
{
    d->bodyLimit = qMax<qint64>(bodyLimit, 0);
    d->sink = sink;
    d->parser.header_limit(std::uint32_t(kHeaderLimit));
    // Beast refuses a promised length over the limit before reading any of the body.
    d->parser.body_limit(std::uint64_t(d->bodyLimit));
    d->parser.eager(true);
    if (head)
        d->parser.skip(true);
    d->parser.get().body() = [impl = d.get()](const char *data, std::size_t size) { return impl->take(data, size); };
}

HttpReplyReader::~HttpReplyReader() = default;

HttpReplyReader::State HttpReplyReader::feed(const char *data, qsizetype size)
{
    if (d->state != State::NeedMore) {
        if (size > 0)
            d->leftover = true;
        return d->state;
    }
    d->pending.append(data, size);
    d->parse();
    return d->state;
}

HttpReplyReader::State HttpReplyReader::finish()
{
    if (d->state != State::NeedMore)
        return d->state;
    // Closed before a single byte: no reply at all (Beast would take it for an
    // empty one).
    if (!d->parser.got_some()) {
        d->state = State::Failed;
        return d->state;
    }
    beast::error_code ec;
    d->parser.put_eof(ec);
    d->state = !ec && d->parser.is_done() ? State::Done : State::Failed;
    return d->state;
}

HttpReplyReader::State HttpReplyReader::state() const
{
    return d->state;
}

bool HttpReplyReader::headerDone() const
{
    return d->parser.is_header_done();
}

int HttpReplyReader::statusCode() const
{
    return d->parser.is_header_done() ? int(d->parser.get().result_int()) : 0;
}

QList<QByteArray> HttpReplyReader::headerLines() const
{
    QList<QByteArray> lines;
    if (!d->parser.is_header_done())
        return lines;
    for (const auto &field : d->parser.get()) {
        const auto name = field.name_string();
        const auto value = field.value();
        lines.append(QByteArray(name.data(), qsizetype(name.size())) + ": " +
                     QByteArray(value.data(), qsizetype(value.size())));
    }
    return lines;
}

bool HttpReplyReader::connectionReusable() const
{
    return d->state == State::Done && d->parser.get().keep_alive() && !d->parser.need_eof() && !d->leftover;
}

bool HttpReplyReader::hasLeftover() const
{
    return d->leftover;
}

qint64 HttpReplyReader::bodySize() const
{
    return d->bodySize;
}

QByteArray HttpReplyReader::takeBody()
{
    return std::exchange(d->body, QByteArray());
}
