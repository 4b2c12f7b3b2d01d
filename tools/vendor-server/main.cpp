// A stand-in for the Tolvany vendor server, for demos and whole-program tests.
// It answers the four actions of /pricelist/api.php on 127.0.0.1 only, also when
// it is reached as an HTTP proxy, and keeps connections alive like the real one.

#include "VendorReplies.h"

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace Qt::StringLiterals;

namespace {

// Printed by --help. The stdout line and the log layout it promises are produced by main and
// serveConnection.
const char kUsage[] = R"(Usage: vendor-server [options]
Plays the Tolvany vendor server (/pricelist/api.php) on 127.0.0.1 for demos and tests.
It also answers requests sent to it as an HTTP proxy ("GET http://host:80/... HTTP/1.1").

  --port N              port to listen on (default 8080; 0 picks a free port)
  --bind ADDRESS        address to listen on; only 127.0.0.1 is accepted
  --data-dir DIR        folder holding the served price.xml (default: current folder)
  --orders-dir DIR      folder for received orders, order-<number>.txt
                        (default: the data folder)
  --first-order N       number of the first accepted order (default 1001)
  --version TEXT        VERSION offered by check_update (default 1.0 = no offer;
                        empty: the element is left out)
  --dl-link URL         DL_LINK of check_update (empty: left out)
  --about-url URL       ABOUT_URL of check_update (empty: left out)
  --about TEXT          ABOUT of check_update (empty: left out)
  --last-modified N     LAST_MODIFIED to report instead of the date attribute
                        of price.xml
  --refuse REASON       refuse every order with this reason (status="ERROR")
  --delay-ms N          wait N milliseconds before each reply
  --fail ACTION:STATUS  answer ACTION with HTTP status STATUS and a body that is
                        not XML; STATUS "drop" closes the connection without a
                        reply (may be given several times)
  --cookie NAME=VALUE   set this cookie in every reply (may be given several times)
  --log FILE            write the request log to FILE instead of stdout
  --help                show this text

The first line on stdout is "listening on 127.0.0.1:PORT". The log has one block per
request: ">>> connection C, request R, PEER", the request line and header lines as
received, an empty line, the body of a POST, then "<<< STATUS, N bytes".
)";

// Fields keep these defaults when an option is absent; ordersDir stays empty until parseOptions
// falls back to dataDir.
struct Options
{
    unsigned short port = 8080;
    QString dataDir = u"."_s;
    QString ordersDir;
    int firstOrder = 1001;
    QString version = u"1.0"_s;
    QString dlLink = u"http://www.tolvany.ru/pricelist/download/"_s;
    QString aboutUrl = u"http://www.tolvany.ru/pricelist/news/"_s;
    QString about = u"Новая версия программы «Толвани: Прайс-лист»."_s;
    // These are optional so that "not given" differs from "given empty": --refuse "" still
    // refuses, with an empty reason that envelope writes as an empty RESULT element.
    std::optional<QString> lastModified;
    std::optional<QString> refuse;
    int delayMs = 0;
    // Maps an action name to "drop" or to the decimal HTTP status it should get.
    std::map<std::string, std::string> fail;
    std::vector<std::string> cookies;
    std::string logFile;
};

// Exit code 2 marks a command-line mistake, as opposed to the 1 main returns when the listener
// fails.
[[noreturn]] void usageError(const std::string &message)
{
    std::cerr << "vendor-server: " << message << "\nTry 'vendor-server --help'.\n";
    std::exit(2);
}

int toInt(const std::string &option, const std::string &text)
{
    try {
        std::size_t used = 0;
        // The whole text must be used, so "12x" is refused. stoi throws both for text that is not
        // a number and for a number outside int, and both cases end in usageError.
        const int value = std::stoi(text, &used);
        if (used == text.size())
            return value;
    } catch (const std::exception &) {
    }
    usageError(option + " wants a whole number, not '" + text + "'");
}

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        // "--port=9000" is split into a name and an inline value. Only arguments that begin with
        // "--" are split, and the lambda below takes the next argument only when there is no
        // inline value.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                usageError(arg + " needs a value");
            return argv[++i];
        };
        // Text options are converted from the local 8-bit encoding, so non-ASCII texts such as
        // --about arrive intact.
        auto text = [&] { return QString::fromLocal8Bit(value()); };
        if (arg == "--port") {
            const int port = toInt(arg, value());
            // Port 0 is allowed: the system picks a free port and main prints the one actually
            // bound.
            if (port < 0 || port > 65535)
                usageError("--port is out of range");
            o.port = static_cast<unsigned short>(port);
        } else if (arg == "--bind") {
            if (const std::string address = value(); address != "127.0.0.1")
                usageError("refusing to listen on " + address + ": only 127.0.0.1 is allowed");
        } else if (arg == "--data-dir") {
            o.dataDir = text();
        } else if (arg == "--orders-dir") {
            o.ordersDir = text();
        } else if (arg == "--first-order") {
            o.firstOrder = toInt(arg, value());
        } else if (arg == "--version") {
            o.version = text();
        } else if (arg == "--dl-link") {
            o.dlLink = text();
        } else if (arg == "--about-url") {
            o.aboutUrl = text();
        } else if (arg == "--about") {
            o.about = text();
        } else if (arg == "--last-modified") {
            o.lastModified = text();
        } else if (arg == "--refuse") {
            o.refuse = text();
        } else if (arg == "--delay-ms") {
            o.delayMs = toInt(arg, value());
        } else if (arg == "--fail") {
            const std::string spec = value();
            const auto colon = spec.find(':');
            if (colon == std::string::npos)
                usageError("--fail wants ACTION:STATUS");
            const std::string status = spec.substr(colon + 1);
            // A numeric status must lie in 100..999. A later --fail for the same action replaces
            // the earlier one.
            if (status != "drop") {
                const int code = toInt(arg, status);
                if (code < 100 || code > 999)
                    usageError("--fail: no such HTTP status " + status);
            }
            o.fail[spec.substr(0, colon)] = status;
        } else if (arg == "--cookie") {
            o.cookies.push_back(value());
        } else if (arg == "--log") {
            o.logFile = value();
        } else {
            usageError("unknown option " + arg);
        }
    }
    // The fallback runs after all arguments are read, so --data-dir and --orders-dir may come in
    // either order.
    if (o.ordersDir.isEmpty())
        o.ordersDir = o.dataDir;
    return o;
}

// Everything the connections share. One lock is plenty for a test server.
class Server
{
public:
    // nextOrder_ is declared after opt_, so it is initialised from options that have already been
    // moved in.
    explicit Server(Options options) : opt_(std::move(options)), nextOrder_(opt_.firstOrder)
    {
        if (!opt_.logFile.empty()) {
            // The log is emptied at start-up. Binary mode writes "\n" unchanged on every platform.
            file_.open(opt_.logFile, std::ios::out | std::ios::trunc | std::ios::binary);
            if (!file_)
                usageError("cannot write the log file " + opt_.logFile);
        }
    }

    const Options &options() const { return opt_; }

    void log(const std::string &block)
    {
        // The lock keeps blocks from different connection threads whole. Each block is flushed at
        // once, so the log can be followed while the server runs.
        std::lock_guard lock(mutex_);
        std::ostream &out = file_.is_open() ? static_cast<std::ostream &>(file_) : std::cout;
        out << block;
        out.flush();
    }

    // Stores an accepted order and gives it the next number; nullopt when it cannot be written.
    std::optional<int> storeOrder(const QList<vendor::FormField> &fields, QByteArrayView body, const QString &peer)
    {
        // The lock is held across the whole file write, so two concurrent orders can never get the
        // same number.
        std::lock_guard lock(mutex_);
        const int number = nextOrder_;
        QDir().mkpath(opt_.ordersDir);
        // QSaveFile writes a temporary file and renames it on commit, so a reader never sees half
        // an order. The result of mkpath is not checked; a folder that cannot be made shows up as
        // an open failure.
        QSaveFile file(QDir(opt_.ordersDir).filePath(u"order-%1.txt"_s.arg(number)));
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
        file.write(vendor::orderText(number, fields, body, peer, QDateTime::currentDateTime()).toUtf8());
        if (!file.commit())
            return std::nullopt;
        // The number advances only after a successful commit, so a failed write leaves its number
        // for the next order.
        ++nextOrder_;
        return number;
    }

private:
    Options opt_;
    std::mutex mutex_;
    std::ofstream file_;
    int nextOrder_;
};

// drop set to true means no response is written and the connection is closed; status and body are
// then unused.
struct Reply
{
    unsigned status = 200;
    std::string contentType = "text/xml; charset=windows-1251";
    QByteArray body;
    bool drop = false;
};

Reply xmlReply(const QByteArray &document)
{
    return Reply{200, "text/xml; charset=windows-1251", document};
}

// Unlike fieldValue, the first pair whose raw, undecoded name matches wins. Only the value is
// decoded, and a missing name gives an empty string. For "a=1&action=get_pricelist" the result is
// "get_pricelist".
std::string queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (const auto eq = pair.find('='); eq != std::string_view::npos && pair.substr(0, eq) == name)
            return vendor::decodeFormText(QByteArrayView(pair.substr(eq + 1))).toStdString();
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

Reply answer(Server &server, const http::request<http::string_body> &req, const QString &peer)
{
    const Options &opt = server.options();
    std::string_view target = req.target();
    // A request sent to us as to a proxy carries the absolute form: drop scheme and host.
    if (target.rfind("http://", 0) == 0) {
        const auto slash = target.find('/', 7);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    const auto qmark = target.find('?');
    const std::string_view path = target.substr(0, qmark);
    const std::string_view query = qmark == std::string_view::npos ? std::string_view() : target.substr(qmark + 1);
    if (path != "/pricelist/api.php")
        return Reply{404, "text/plain; charset=utf-8", "Not found\n"};

    QList<vendor::FormField> form;
    std::string action = queryValue(query, "action");
    // An action field in a POST body overrides the one in the query string.
    if (req.method() == http::verb::post) {
        form = vendor::decodeForm(QByteArrayView(req.body().data(), qsizetype(req.body().size())));
        if (const QString a = vendor::fieldValue(form, u"action"_s); !a.isEmpty())
            action = a.toStdString();
    } else if (req.method() != http::verb::get) {
        return Reply{405, "text/plain; charset=utf-8", "Method not allowed\n"};
    }

    // Staged failures are checked before method and action are matched, so they hit every request
    // naming that action, including ones that would otherwise be refused.
    if (const auto it = opt.fail.find(action); it != opt.fail.end()) {
        if (it->second == "drop")
            return Reply{0, {}, {}, true};
        // stoi cannot throw here, because parseOptions has already checked that the status is a
        // number.
        return Reply{static_cast<unsigned>(std::stoi(it->second)), "text/plain; charset=utf-8",
                     QByteArray("vendor-server: staged failure of ") + action.c_str() + "\n"};
    }

    // Each action answers only its own method; any other method falls through to the
    // unknown-action error at the end.
    if (action == "check_update" && req.method() == http::verb::get) {
        return xmlReply(vendor::envelope(u"OK"_s, {},
                                         {{u"VERSION"_s, opt.version},
                                          {u"DL_LINK"_s, opt.dlLink},
                                          {u"ABOUT_URL"_s, opt.aboutUrl},
                                          {u"ABOUT"_s, opt.about}}));
    }
    const QString priceFile = QDir(opt.dataDir).filePath(u"price.xml"_s);
    if (action == "get_last_modified" && req.method() == http::verb::get) {
        if (opt.lastModified)
            return xmlReply(vendor::envelope(u"OK"_s, {}, {{u"LAST_MODIFIED"_s, *opt.lastModified}}));
        if (!QFile::exists(priceFile))
            return xmlReply(vendor::envelope(u"ERROR"_s, u"Прайс-лист не найден"_s, {}));
        // If price.xml exists but has no date, LAST_MODIFIED is empty and envelope leaves it out,
        // giving OK with an empty DATA.
        return xmlReply(vendor::envelope(
            u"OK"_s, {}, {{u"LAST_MODIFIED"_s, vendor::priceListStamp(priceFile).value_or(QString())}}));
    }
    if (action == "get_pricelist" && req.method() == http::verb::get) {
        QFile file(priceFile);
        if (!file.open(QIODevice::ReadOnly))
            return Reply{404, "text/plain; charset=utf-8", "No price list\n"};
        // The file is sent byte for byte with no charset in the content type, so its own XML
        // declaration decides the encoding.
        return Reply{200, "text/xml", file.readAll()};
    }
    if (action == "send_order" && req.method() == http::verb::post) {
        // A refusal is decided before storeOrder runs, so refused orders use up no number.
        if (opt.refuse)
            return xmlReply(vendor::envelope(u"ERROR"_s, *opt.refuse, {}));
        const auto number =
            server.storeOrder(form, QByteArrayView(req.body().data(), qsizetype(req.body().size())), peer);
        if (!number)
            return xmlReply(vendor::envelope(u"ERROR"_s, u"Заказ не удалось сохранить"_s, {}));
        return xmlReply(vendor::envelope(u"OK"_s, {}, {{u"ORDER_ID"_s, QString::number(*number)}}));
    }
    return xmlReply(vendor::envelope(u"ERROR"_s, u"Неизвестное действие"_s, {}));
}

// Accepts printable ASCII plus CR, LF and tab; any other byte makes the log show only the body's
// size.
bool printable(std::string_view bytes)
{
    for (unsigned char c : bytes)
        if ((c < 0x20 || c > 0x7E) && c != '\r' && c != '\n' && c != '\t')
            return false;
    return true;
}

void serveConnection(Server &server, tcp::socket socket, int connection)
{
    boost::system::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    const std::string peer = remote.address().to_string() + ":" + std::to_string(remote.port());
    // Bytes read past the end of one request stay here for the next one, which keeps pipelined
    // keep-alive requests intact.
    std::string pending;
    for (int request = 1;; ++request) {
        // The header is read by hand first so the log shows it byte for byte.
        const std::size_t headerSize = asio::read_until(socket, asio::dynamic_buffer(pending, 1 << 20), "\r\n\r\n", ec);
        if (ec)
            return; // closed by the client, or a header too large for a test server

        const std::string header = pending.substr(0, headerSize);
        // Each request gets a fresh parser. eager lets one put call go on from the header into the
        // body.
        http::request_parser<http::string_body> parser;
        parser.eager(true);
        parser.body_limit(64u << 20);
        for (;;) {
            // put consumes only what it has parsed, and the rest stays in pending. need_more is
            // cleared so that the loop reads more from the socket.
            const std::size_t used = parser.put(asio::buffer(pending), ec);
            pending.erase(0, used);
            if (ec == http::error::need_more)
                ec = {};
            if (ec || parser.is_done())
                break;
            char chunk[16384];
            const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
            if (ec)
                return; // the client went away in the middle of a body
            pending.append(chunk, n);
        }
        std::ostringstream block;
        block << ">>> connection " << connection << ", request " << request << ", " << peer << "\n";
        // The parser accepts CR LF line ends only, so the log can show plain lines.
        for (std::string_view rest = std::string_view(header).substr(0, headerSize - 4); !rest.empty();) {
            const auto end = rest.find("\r\n");
            block << rest.substr(0, end) << "\n";
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        }
        // A parse error is logged after the header lines, and the connection is then closed.
        if (ec) {
            server.log(block.str() + "\n<<< bad request: " + ec.message() + "\n\n");
            return;
        }
        const auto req = parser.release();

        const std::string &body = req.body();
        block << "\n";
        if (!body.empty())
            block << (printable(body) ? body : "<" + std::to_string(body.size()) + " bytes>") << "\n";

        // The delay comes after the answer is worked out, so an order is already stored when the
        // client is still waiting; dropped replies are delayed too.
        Reply reply = answer(server, req, QString::fromStdString(peer));
        if (server.options().delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(server.options().delayMs));
        if (reply.drop) {
            server.log(block.str() + "<<< dropped\n\n");
            socket.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }

        // 11 selects HTTP/1.1.
        http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
        res.set(http::field::server, "vendor-server");
        res.set(http::field::content_type, reply.contentType);
        for (const std::string &cookie : server.options().cookies)
            res.insert(http::field::set_cookie, cookie + "; path=/");
        res.body().assign(reply.body.constData(), std::size_t(reply.body.size()));
        res.keep_alive(req.keep_alive());
        // prepare_payload sets Content-Length from the body, which keep-alive needs.
        res.prepare_payload();
        // The reply is logged before it is written, so it appears in the log even if the write
        // then fails.
        server.log(block.str() + "<<< " + std::to_string(reply.status) + ", " + std::to_string(reply.body.size()) +
                   " bytes\n\n");
        http::write(socket, res, ec);
        if (ec || !res.keep_alive()) {
            socket.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Options are parsed outside the try, because option errors exit through usageError with code
    // 2.
    Server server(parseOptions(argc, argv));
    try {
        asio::io_context io;
        tcp::acceptor acceptor(io);
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), server.options().port);
        acceptor.open(endpoint.protocol());
        // reuse_address lets a restarted server bind a port that still has connections in
        // TIME_WAIT.
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        // local_endpoint reports the real port when 0 was asked for, and endl flushes so a script
        // reading stdout sees the line at once.
        std::cout << "listening on 127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
        for (int connection = 1;; ++connection) {
            tcp::socket socket = acceptor.accept();
            // Each connection gets a detached thread. server lives in main's frame, which never
            // leaves this loop normally, so the reference stays valid.
            std::thread(serveConnection, std::ref(server), std::move(socket), connection).detach();
        }
    } catch (const std::exception &e) {
        std::cerr << "vendor-server: " << e.what() << "\n";
        return 1;
    }
}
