/*
 * Tests HttpClient against a LoopbackServer that plays back queued replies and records each
 * request's raw bytes and the index of the connection that carried it. EndpointAt sends the vendor
 * endpoint to that server for one test scope, and proxy tests instead aim ProxySettings at it.
 * Each network test calls prepareRequest before every perform, then checks status, body, headers
 * and the exact bytes on the wire. A separate group feeds byte strings to ReplyEnvelope::parse and
 * checks which reads succeed and which throw AppError.
 */
#include "data/AppError.h"
#include "data/Cp1251.h"
#include "data/UserData.h"
#include "net/HttpClient.h"
#include "net/ServerApi.h"
#include "net/VendorEndpoint.h"
#include "support/data/PeakMemory.h"
#include "support/net/LoopbackServer.h"

#include <QBuffer>
#include <QTest>

using Reply = LoopbackServer::Reply;
using namespace std::chrono_literals;

namespace {

// What prepareRequest always appends, in order.
const QByteArray kStandardLines = "Accept: text/html\r\n"
                                  "Accept-Language: en-us,en;q=0.5\r\n"
                                  "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
                                  "Keep-Alive: 300\r\n"
                                  "Connection: keep-alive\r\n";

// A minimal well-formed reply with an OK RESULT and one DATA value; wire tests serve it and expect
// http.body to equal it byte for byte.
const QByteArray kEnvelope = "<root><RESULT status=\"OK\"/><DATA><VERSION>1.0</VERSION></DATA></root>";

// Points the vendor endpoint at a loopback server for one test.
struct EndpointAt
{
    explicit EndpointAt(quint16 port) { VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), port); }
    // Runs on scope exit, including the early return of a failed QVERIFY, so the override never
    // carries into a later test.
    ~EndpointAt() { VendorEndpoint::clearOverride(); }
};

// Lets table rows build windows-1251 bytes from readable QString literals.
QByteArray cp1251(const QString &text)
{
    return Cp1251::encode(text);
}

// Takes whatever is written and keeps nothing, counting it.
class CountingSink final : public QIODevice
{
public:
    // The device is opened in the constructor because QIODevice::write refuses a closed device;
    // readData returns -1 since nothing is kept to read.
    CountingSink() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Reports every byte as accepted, so the client never sees a short write; the qint64 total
    // holds a full gigabyte.
    qint64 writeData(const char *, qint64 size) override
    {
        written += size;
        return size;
    }
};

// Builds a raw HTTP/1.1 chunked reply with a hex size line per chunk, e.g. "456789" becomes
// "6\r\n456789\r\n"; with last false the closing "0\r\n\r\n" is left off, so the body never
// finishes.
QByteArray chunked(const QList<QByteArray> &chunks, bool last = true)
{
    QByteArray raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const QByteArray &chunk : chunks)
        raw += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    return last ? raw + "0\r\n\r\n" : raw;
}

} // namespace

// QtTest runs private slots in declaration order, and each _data slot supplies the rows for the
// test slot of the same name.
class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    // First, so that no earlier test has raised the peak it measures.
    void endlessBodyMemoryStaysFlat_data();
    void endlessBodyMemoryStaysFlat();
    void directGetOnTheWire();
    void proxyGetOnTheWire_data();
    void proxyGetOnTheWire();
    void proxyFromSettings_data();
    void proxyFromSettings();
    void secondRequestOnSameClient();
    void connectionReuse_data();
    void connectionReuse();
    void replyReading_data();
    void replyReading();
    void transportFailures_data();
    void transportFailures();
    void bodyLimit_data();
    void bodyLimit();
    void bodyToSink_data();
    void bodyToSink();

    // The envelope slots use no network; they only parse byte strings.
    void envelopeReading_data();
    void envelopeReading();
    void envelopeNumbers_data();
    void envelopeNumbers();
    void envelopeNotXml_data();
    void envelopeNotXml();
};

// Without a proxy, the request line carries only path and query, and Host names the vendor host
// even though the socket goes to the loopback override.
void TestHttpClient::directGetOnTheWire()
{
    LoopbackServer server;
    server.enqueue(Reply::xml(kEnvelope));
    EndpointAt endpoint(server.port());

    HttpClient http;
    prepareRequest(http, ProxySettings{});
    QVERIFY(http.perform("GET", apiUrl(u"check_update")));

    QCOMPARE(http.statusCode(), 200);
    QCOMPARE(http.body, kEnvelope);
    // contains matches a whole raw header line, so this depends on the exact "Name: value" text
    // the server sends.
    QVERIFY(http.headers.contains("Content-Type: text/xml"));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 1);
    // The expected order is request line, Host, User-Agent, the standard lines, then the blank
    // line that ends the headers; a GET carries no body.
    QCOMPARE(requests[0].raw,
             "GET /pricelist/api.php?action=check_update HTTP/1.1\r\n"
             "Host: price.tolvany.ru\r\n"
             "User-Agent: Dravolin 1.0\r\n" +
                 kStandardLines + "\r\n");
}

// Login and pass are QVariants so that a null variant (no value) differs from an empty string;
// neither "no user" nor "empty user" gets a Proxy-Authorization line.
void TestHttpClient::proxyGetOnTheWire_data()
{
    QTest::addColumn<QVariant>("login");
    QTest::addColumn<QVariant>("pass");
    QTest::addColumn<QByteArray>("authorization");

    QTest::newRow("no user") << QVariant() << QVariant(QStringLiteral("secret")) << QByteArray();
    QTest::newRow("empty user") << QVariant(QString()) << QVariant(QStringLiteral("secret")) << QByteArray();
    // The Basic scheme sends base64 of login, a colon, then password.
    QTest::newRow("user and password") << QVariant(QStringLiteral("user")) << QVariant(QStringLiteral("secret"))
                                       << QByteArray("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n");
    // Windows-1251 bytes of "Иван:" — the password without a value leaves the colon alone.
    QTest::newRow("cyrillic user, no password")
        << QVariant(QStringLiteral("Иван")) << QVariant() << QByteArray("Proxy-Authorization: Basic yOLg7To=\r\n");
}

void TestHttpClient::proxyGetOnTheWire()
{
    QFETCH(QVariant, login);
    QFETCH(QVariant, pass);
    QFETCH(QByteArray, authorization);

    LoopbackServer proxy;
    proxy.enqueue(Reply::xml(kEnvelope));

    HttpClient http;
    // The proxy is the loopback server itself, with no EndpointAt, so the request still names the
    // vendor host.
    prepareRequest(http, ProxySettings{QStringLiteral("127.0.0.1"), int(proxy.port()), login, pass});
    QVERIFY(http.perform("GET", apiUrl(u"get_last_modified")));

    const auto requests = proxy.requests();
    QCOMPARE(requests.size(), 1);
    // Through a proxy, the request line holds the absolute URI with an explicit port 80, and any
    // authorization line sits between Host and User-Agent.
    QCOMPARE(requests[0].raw,
             "GET http://price.tolvany.ru:80/pricelist/api.php?action=get_last_modified HTTP/1.1\r\n"
             "Host: price.tolvany.ru\r\n" +
                 authorization + "User-Agent: Dravolin 1.0\r\n" + kStandardLines + "\r\n");
}

// The getters return strings; the rows expect "8080" when PORT has no value, and expect an empty
// or absent HOST to drop the user, password and given port too.
void TestHttpClient::proxyFromSettings_data()
{
    QTest::addColumn<QVariant>("host");
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QVariant>("login");
    QTest::addColumn<QVariant>("pass");
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<QString>("proxyPort");
    QTest::addColumn<QString>("proxyUser");
    QTest::addColumn<QString>("proxyPass");

    const QVariant none;
    QTest::newRow("host and port") << QVariant(QStringLiteral("proxy.lan")) << QVariant(3128) << none << none
                                   << "proxy.lan"
                                   << "3128"
                                   << ""
                                   << "";
    QTest::newRow("port without value") << QVariant(QStringLiteral("proxy.lan")) << none
                                        << QVariant(QStringLiteral("u")) << QVariant(QStringLiteral("p")) << "proxy.lan"
                                        << "8080"
                                        << "u"
                                        << "p";
    QTest::newRow("empty host ignores the rest")
        << QVariant(QString()) << QVariant(3128) << QVariant(QStringLiteral("u")) << QVariant(QStringLiteral("p")) << ""
        << "8080"
        << ""
        << "";
    QTest::newRow("host without value") << none << QVariant(3128) << QVariant(QStringLiteral("u"))
                                        << QVariant(QStringLiteral("p")) << ""
                                        << "8080"
                                        << ""
                                        << "";
}

void TestHttpClient::proxyFromSettings()
{
    QFETCH(QVariant, host);
    QFETCH(QVariant, port);
    QFETCH(QVariant, login);
    QFETCH(QVariant, pass);

    // Fills HOST, PORT, LOGIN and PASS in one posted settings row, then checks what
    // readProxySettings and prepareRequest make of them.
    UserData data;
    MemTable &settings = data.settings();
    settings.append();
    settings.setValue(u"HOST", host);
    settings.setValue(u"PORT", port);
    settings.setValue(u"LOGIN", login);
    settings.setValue(u"PASS", pass);
    settings.post();

    HttpClient http;
    prepareRequest(http, readProxySettings(data));
    QTEST(http.proxyHost(), "proxyHost");
    QTEST(http.proxyPort(), "proxyPort");
    QTEST(http.proxyUser(), "proxyUser");
    QTEST(http.proxyPass(), "proxyPass");
}

// http.body is the request payload before perform and holds the reply afterwards; Set-Cookie
// values from the first reply must come back on the next request over the same connection.
void TestHttpClient::secondRequestOnSameClient()
{
    LoopbackServer server;
    Reply first = Reply::xml(kEnvelope);
    // Only name=value pairs are expected back, joined as "sid=abc123; lang=ru"; path and HttpOnly
    // are dropped.
    first.headers += {"Set-Cookie: sid=abc123; path=/; HttpOnly", "Set-Cookie: lang=ru"};
    server.enqueue(first);
    server.enqueue(Reply::xml(kEnvelope));
    EndpointAt endpoint(server.port());

    HttpClient http;
    prepareRequest(http, ProxySettings{});
    http.body = "action=send_order&inn=1";
    http.setContentType("application/x-www-form-urlencoded");
    QVERIFY(http.perform("POST", orderPostUrl()));
    QCOMPARE(http.body, kEnvelope); // the buffer now holds the reply

    // prepareRequest runs again before the second perform; the expected GET has no Content-Type or
    // Content-Length, so the POST headers must not carry over.
    prepareRequest(http, ProxySettings{});
    QVERIFY(http.perform("GET", apiUrl(u"check_update")));

    const auto requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].raw,
             "POST /pricelist/api.php HTTP/1.1\r\n"
             "Host: price.tolvany.ru\r\n"
             "User-Agent: Dravolin 1.0\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: 23\r\n" +
                 kStandardLines + "\r\naction=send_order&inn=1");
    QCOMPARE(requests[1].raw,
             "GET /pricelist/api.php?action=check_update HTTP/1.1\r\n"
             "Host: price.tolvany.ru\r\n"
             "Cookie: sid=abc123; lang=ru\r\n"
             "User-Agent: Dravolin 1.0\r\n" +
                 kStandardLines + "\r\n");
    QCOMPARE(requests[1].connection, requests[0].connection);
    // One accepted connection proves the keep-alive reuse was real, not a reconnect to the same
    // port.
    QCOMPARE(server.connectionCount(), 1);
}

// secondConnection is the connection index of the second request: 0 for the one the first request
// used, 1 for a fresh one.
void TestHttpClient::connectionReuse_data()
{
    QTest::addColumn<Reply>("first");
    QTest::addColumn<int>("secondConnection");

    QTest::newRow("kept alive") << Reply::ok("x") << 0;
    Reply close = Reply::ok("x");
    close.headers.append("Connection: close");
    close.closeAfter = true;
    QTest::newRow("Connection: close") << close << 1;
    // An HTTP/1.0 reply without a keep-alive header ends the connection, so the client must open a
    // new one.
    QTest::newRow("HTTP/1.0 reply") << Reply::rawBytes("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << 1;
    // The server drops an idle connection it had kept alive: the request goes again on a new one.
    Reply dropped = Reply::ok("x");
    dropped.closeAfter = true;
    // No Connection: close header warns the client, yet exactly two requests are expected, with
    // the second on a new connection.
    QTest::newRow("dropped while idle") << dropped << 1;
}

void TestHttpClient::connectionReuse()
{
    QFETCH(Reply, first);
    QFETCH(int, secondConnection);

    LoopbackServer server;
    server.enqueue(first);
    server.enqueue(Reply::ok("second"));
    EndpointAt endpoint(server.port());

    HttpClient http;
    prepareRequest(http, ProxySettings{});
    QVERIFY(http.perform("GET", apiUrl(u"check_update")));
    prepareRequest(http, ProxySettings{});
    QVERIFY(http.perform("GET", apiUrl(u"get_last_modified")));
    QCOMPARE(http.body, QByteArray("second"));

    const auto requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[1].connection, secondConnection);
    // The request line shows the request on the new connection is the second one, not a repeat of
    // the first.
    QCOMPARE(requests[1].requestLine(), QByteArray("GET /pricelist/api.php?action=get_last_modified HTTP/1.1"));
}

// A non-2xx status still counts as a completed exchange; the 302 points at port 1, so following it
// would fail the test.
void TestHttpClient::replyReading_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("404 with body") << Reply::ok("<root/>", 404) << 404 << QByteArray("<root/>");
    Reply redirect = Reply::ok("moved", 302);
    redirect.headers.append("Location: http://127.0.0.1:1/elsewhere");
    QTest::newRow("redirect not followed") << redirect << 302 << QByteArray("moved");
    // Two chunks of 3 and 4 bytes join into the 7-byte body "abcdefg".
    QTest::newRow("chunked") << Reply::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n")
                             << 200 << QByteArray("abcdefg");
    // With neither a length nor chunking, the body runs until the server ends the connection.
    QTest::newRow("body up to close") << Reply::rawBytes("HTTP/1.1 200 OK\r\n\r\nall of it", true) << 200
                                      << QByteArray("all of it");
}

void TestHttpClient::replyReading()
{
    QFETCH(Reply, reply);

    LoopbackServer server;
    server.enqueue(reply);
    EndpointAt endpoint(server.port());

    HttpClient http;
    prepareRequest(http, ProxySettings{});
    QVERIFY(http.perform("GET", apiUrl(u"get_pricelist")));
    QTEST(http.statusCode(), "status");
    QTEST(http.body, "body");
    QCOMPARE(server.requests().size(), 1);
}

// status is what statusCode reports after the failure: 500 when no status line was read, 200 when
// one was read before the body broke off.
void TestHttpClient::transportFailures_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("status");

    QTest::newRow("connection refused") << true << Reply() << 500;
    QTest::newRow("silent server") << false << Reply::silence() << 500;
    QTest::newRow("closed without a word") << false << Reply::close() << 500;
    // Bytes that are not an HTTP status line fail like a broken connection.
    QTest::newRow("not HTTP") << false << Reply::rawBytes("SSH-2.0-OpenSSH\r\n\r\n", true) << 500;
    // The status line had been read when the body broke off.
    QTest::newRow("closed mid-body") << false << Reply::closeMidBody(QByteArray(4000, 'x')) << 200;
}

void TestHttpClient::transportFailures()
{
    QFETCH(bool, refused);
    QFETCH(Reply, reply);

    LoopbackServer server;
    server.enqueue(reply);
    // The refused row aims at an unused port; the server still exists but is never reached.
    EndpointAt endpoint(refused ? LoopbackServer::unusedPort() : server.port());

    HttpClient http;
    prepareRequest(http, ProxySettings{});
    // Keeps the silent-server row short, since only the read timeout ends it.
    http.setReadTimeout(300ms);
    QVERIFY(!http.perform("GET", apiUrl(u"check_update")));
    QTEST(http.statusCode(), "status");
}

// A gigabyte goes through to a sink while the process stays within a few MB of
// where it was: nothing gathers the body on the way.
void TestHttpClient::endlessBodyMemoryStaysFlat_data()
{
    QTest::addColumn<bool>("isChunked");
    QTest::addColumn<bool>("complete"); // read to close ends well; chunks without their last do not

    QTest::newRow("read to close") << false << true;
    QTest::newRow("chunked without its last chunk") << true << false;
}

void TestHttpClient::endlessBodyMemoryStaysFlat()
{
    QFETCH(bool, isChunked);
    // 1 << 30 = 1073741824 bytes.
    const qint64 gigabyte = qint64(1) << 30;

    LoopbackServer server;
    server.enqueue(Reply::endless(isChunked, gigabyte));
    EndpointAt endpoint(server.port());
    // Peak memory is read in MB just before the exchange, so the check covers only growth from
    // reading the body.
    const qint64 before = peakMemoryMb();

    HttpClient http;
    prepareRequest(http, ProxySettings{});
    // A 2 GB limit keeps the limit from cutting the stream, so the full gigabyte reaches the sink.
    http.setBodyLimit(2 * gigabyte);
    CountingSink sink;
    // A read-to-close body completes when the server closes; a chunked one without its last chunk
    // returns false even after every byte arrived.
    QTEST(http.perform("GET", apiUrl(u"get_pricelist"), &sink), "complete");
    QCOMPARE(sink.written, gigabyte);
    // Bytes sent to a sink never also collect in http.body.
    QVERIFY(http.body.isEmpty());
    const qint64 after = peakMemoryMb();
    qInfo("peak resident memory: %lld MB before, %lld MB after 1 GB", before, after);
    QVERIFY2(after - before < 32, qPrintable(QStringLiteral("grew by %1 MB").arg(after - before)));
}

// Past the limit the exchange fails like a broken connection and the connection is
// not used again; up to the limit, whatever the framing, the body is read whole.
void TestHttpClient::bodyLimit_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("nextConnection"); // of the request that follows on the same client

    // Ten bytes against a limit of 10: exactly 10 is accepted and 11 is refused.
    const QByteArray ten = "0123456789";
    // nextConnection is 0 only when a length or chunked body ended cleanly within the limit; a
    // read-to-close body always ends the connection, even on success.
    QTest::newRow("length at the limit") << Reply::ok(ten) << qint64(10) << true << ten << 0;
    QTest::newRow("length over the limit") << Reply::ok(ten + 'x') << qint64(10) << false << QByteArray() << 1;
    QTest::newRow("read to close at the limit")
        << Reply::rawBytes("HTTP/1.1 200 OK\r\n\r\n" + ten, true) << qint64(10) << true << ten << 1;
    QTest::newRow("read to close over the limit")
        << Reply::rawBytes("HTTP/1.1 200 OK\r\n\r\n" + ten + 'x', true) << qint64(10) << false << QByteArray() << 1;
    QTest::newRow("chunked at the limit")
        << Reply::rawBytes(chunked({"0123", "456789"})) << qint64(10) << true << ten << 0;
    QTest::newRow("chunked over the limit")
        << Reply::rawBytes(chunked({"0123", "456789", "x"})) << qint64(10) << false << QByteArray() << 1;
    // The server keeps the connection open and says nothing more: the over-long
    // chunk is refused at its size line, not after a time-out.
    QTest::newRow("chunk size line over the limit")
        << Reply::rawBytes(chunked({"0123456789x"}, false).chopped(13)) << qint64(10) << false << QByteArray() << 1;
    QTest::newRow("chunked, closed before the last chunk")
        << Reply::rawBytes(chunked({"0123"}, false), true) << qint64(10) << false << QByteArray() << 1;
    // 1 << 20 is a 1 MB limit against a reply that never ends.
    QTest::newRow("endless, read to close") << Reply::endless() << (qint64(1) << 20) << false << QByteArray() << 1;
    QTest::newRow("endless chunks") << Reply::endless(true) << (qint64(1) << 20) << false << QByteArray() << 1;
    // Uses kDefaultBodyLimit itself as the limit, so the default also cuts an endless body.
    QTest::newRow("envelope over the default limit")
        << Reply::endless() << HttpClient::kDefaultBodyLimit << false << QByteArray() << 1;
}

void TestHttpClient::bodyLimit()
{
    QFETCH(Reply, reply);
    QFETCH(qint64, limit);

    LoopbackServer server;
    server.enqueue(reply);
    server.setDefaultReply(Reply::ok("next"));
    EndpointAt endpoint(server.port());

    HttpClient http;
    // A new client starts at kDefaultBodyLimit before any setter runs.
    QCOMPARE(http.bodyLimit(), HttpClient::kDefaultBodyLimit);
    prepareRequest(http, ProxySettings{});
    http.setReadTimeout(30s); // a refusal must not wait for it
    http.setBodyLimit(limit);
    QTEST(http.perform("GET", apiUrl(u"get_pricelist")), "ok");
    // Every row, failing ones included, has read the status line before the body check.
    QCOMPARE(http.statusCode(), 200); // the status line had been read
    QTEST(http.body, "body");
    // For endless replies, this shows reading stopped soon after the limit instead of draining the
    // stream.
    QVERIFY(server.streamedBytes() < limit + 32 * 1024 * 1024); // the stream was cut, not read to its end

    // A follow-up request on the same client gets the server's default "next" reply, showing
    // whether the connection was reused or replaced.
    prepareRequest(http, ProxySettings{});
    QVERIFY(http.perform("GET", apiUrl(u"check_update")));
    QCOMPARE(http.body, QByteArray("next"));
    QTEST(server.requests().constLast().connection, "nextConnection");
}

void TestHttpClient::bodyToSink_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("sinkWorks");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("written");

    const QByteArray body = "<price><items/></price>";
    // With a sink, the body goes to the sink whatever the status or framing, and http.body stays
    // empty.
    QTest::newRow("with a length") << Reply::xml(body) << true << true << body;
    // The split at 7 sends "<price>" as the first chunk and the rest as the second.
    QTest::newRow("chunked") << Reply::rawBytes(chunked({body.left(7), body.mid(7)})) << true << true << body;
    QTest::newRow("404 goes there too") << Reply::xml(body, 404) << true << true << body;
    // The 23-byte body cut in half leaves its first 11 bytes written, and perform returns false.
    QTest::newRow("broken: what came") << Reply::closeMidBody(body) << true << false << body.left(body.size() / 2);
    QTest::newRow("the sink refuses") << Reply::xml(body) << false << false << QByteArray();
}

void TestHttpClient::bodyToSink()
{
    QFETCH(Reply, reply);
    QFETCH(bool, sinkWorks);

    LoopbackServer server;
    server.enqueue(reply);
    EndpointAt endpoint(server.port());

    QByteArray written;
    QBuffer sink(&written);
    // A ReadOnly buffer makes every write fail, standing for a sink that refuses data.
    QVERIFY(sink.open(sinkWorks ? QIODevice::WriteOnly : QIODevice::ReadOnly));
    if (!sinkWorks)
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    HttpClient http;
    prepareRequest(http, ProxySettings{});
    QTEST(http.perform("GET", apiUrl(u"get_pricelist"), &sink), "ok");
    QTEST(written, "written");
    QVERIFY(http.body.isEmpty());
}

// ---- reply envelope ----

void TestHttpClient::envelopeReading_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeded");
    // resultText null means resultText() must throw AppError; value null means hasValue is false
    // and text() throws.
    QTest::addColumn<QString>("resultText"); // null: taking it is an error
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // null: the value is absent

    QTest::newRow("values") << QByteArray("<root><RESULT status=\"OK\"/><DATA><VERSION>1.1</VERSION>"
                                          "<DL_LINK>http://x/y.exe</DL_LINK></DATA></root>")
                            << true << QString() << "DL_LINK"
                            << "http://x/y.exe";
    // Neither the root name nor the order of DATA and RESULT matters.
    QTest::newRow("any root name") << QByteArray(
                                          "<reply><DATA><A>1</A></DATA><RESULT status=\"OK\">fine</RESULT></reply>")
                                   << true << "fine"
                                   << "A"
                                   << "1";
    // The status must be exactly "OK": lower case or a trailing space does not count as success.
    QTest::newRow("status lower case") << QByteArray("<r><RESULT status=\"ok\"/></r>") << false << QString() << "A"
                                       << QString();
    QTest::newRow("status with space") << QByteArray("<r><RESULT status=\"OK \">x</RESULT></r>") << false << "x"
                                       << "A" << QString();
    QTest::newRow("no status") << QByteArray("<r><RESULT>x</RESULT></r>") << false << "x"
                               << "A" << QString();
    // Without RESULT, DATA values can still be read, though the reply does not succeed.
    QTest::newRow("no RESULT") << QByteArray("<r><DATA><A>1</A></DATA></r>") << false << QString() << "A"
                               << "1";
    // RESULT and DATA count only as direct children of the root.
    QTest::newRow("nested deeper") << QByteArray("<r><x><RESULT status=\"OK\"/><DATA><A>1</A></DATA></x></r>") << false
                                   << QString() << "A" << QString();
    // Only the first RESULT and first DATA are read, and the first A inside them wins.
    QTest::newRow("first RESULT and DATA count")
        << QByteArray("<r><RESULT status=\"NO\">first</RESULT><RESULT status=\"OK\"/>"
                      "<DATA><A>1</A><A>2</A></DATA><DATA><B>3</B></DATA></r>")
        << false << "first"
        << "A"
        << "1";
    QTest::newRow("value deeper in DATA")
        << QByteArray("<r><DATA><x><A>1</A></x></DATA></r>") << false << QString() << "A" << QString();
    // An empty element counts as an absent value.
    QTest::newRow("empty value") << QByteArray("<r><RESULT status=\"OK\"></RESULT><DATA><ABOUT></ABOUT></DATA></r>")
                                 << true << QString() << "ABOUT" << QString();
    // The declared windows-1251 encoding is honoured, so Cyrillic text in both RESULT and DATA
    // reads back as written.
    QTest::newRow("windows-1251 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r><RESULT status=\"ERR\">") +
            cp1251(QStringLiteral("Неверный ИНН")) + "</RESULT><DATA><ABOUT>" + cp1251(QStringLiteral("Новое")) +
            "</ABOUT></DATA></r>"
        << false << QStringLiteral("Неверный ИНН") << "ABOUT" << QStringLiteral("Новое");
    // Text the code page cannot hold arrives as it would after a round trip through it.
    QTest::newRow("utf-8 outside the code page") << QByteArray("<r><DATA><A>a\xe2\x82\xac\xe4\xb8\xad</A></DATA></r>")
                                                 << false << QString() << "A" << QStringLiteral("a€?");
}

void TestHttpClient::envelopeReading()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, resultText);
    QFETCH(QString, name);
    QFETCH(QString, value);

    const ReplyEnvelope reply = ReplyEnvelope::parse(body);
    QTEST(reply.succeeded(), "succeeded");
    if (resultText.isNull())
        QVERIFY_THROWS_EXCEPTION(AppError, reply.resultText());
    else
        QCOMPARE(reply.resultText(), resultText);
    // hasValue must agree with whether text() succeeds.
    QCOMPARE(reply.hasValue(name), !value.isNull());
    if (value.isNull())
        QVERIFY_THROWS_EXCEPTION(AppError, reply.text(name));
    else
        QCOMPARE(reply.text(name), value);
    QVERIFY(!reply.hasValue(QStringLiteral("NOT_THERE")));
}

void TestHttpClient::envelopeNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("int64Ok");
    QTest::addColumn<qint64>("int64");
    QTest::addColumn<bool>("int32Ok");
    QTest::addColumn<int>("int32");

    // int64 takes signed whole numbers; int32 also fails when the value is outside 32 bits, as
    // 1700000000000 is far above 2147483647.
    QTest::newRow("small") << QByteArray("57") << true << qint64(57) << true << 57;
    QTest::newRow("negative") << QByteArray("-3") << true << qint64(-3) << true << -3;
    QTest::newRow("beyond 32 bits") << QByteArray("1700000000000") << true << qint64(1700000000000) << false << 0;
    QTest::newRow("not a number") << QByteArray("abc") << false << qint64(0) << false << 0;
    // A fraction or non-digit text fails both reads, as does an empty element, which counts as
    // absent.
    QTest::newRow("fraction") << QByteArray("5.5") << false << qint64(0) << false << 0;
    QTest::newRow("absent") << QByteArray() << false << qint64(0) << false << 0;
}

void TestHttpClient::envelopeNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, int64Ok);
    QFETCH(bool, int32Ok);

    const ReplyEnvelope reply = ReplyEnvelope::parse("<r><DATA><N>" + text + "</N></DATA></r>");
    const QString name = QStringLiteral("N");
    if (int64Ok)
        QTEST(reply.int64(name), "int64");
    else
        QVERIFY_THROWS_EXCEPTION(AppError, reply.int64(name));
    if (int32Ok) {
        QTEST(reply.int32(name), "int32");
    } else {
        // Catches AppError here so the error's kind name and message can be checked as non-empty,
        // not just that something was thrown.
        try {
            reply.int32(name);
            QFAIL("int32 of a non-integer did not fail");
        } catch (const AppError &error) {
            QVERIFY(!error.kindName().isEmpty());
            QVERIFY(!error.message().isEmpty());
        }
    }
}

void TestHttpClient::envelopeNotXml_data()
{
    QTest::addColumn<QByteArray>("body");

    // The bodies cover an empty body, HTML with an unclosed br, plain text, and a document cut off
    // before its closing tags; all are not well-formed XML.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("proxy error page") << QByteArray("<html><body>Bad gateway<br></body></html>");
    QTest::newRow("plain text") << QByteArray("Service unavailable");
    QTest::newRow("cut short") << QByteArray("<root><RESULT status=\"OK\"/><DATA><ORDER_ID>5</ORDER_ID>");
}

void TestHttpClient::envelopeNotXml()
{
    QFETCH(QByteArray, body);
    try {
        ReplyEnvelope::parse(body);
        QFAIL("not well-formed XML was accepted");
    } catch (const AppError &error) {
        // Every not-well-formed body must raise AppError of kind XmlError rather than yield an
        // empty envelope.
        QCOMPARE(error.kind(), ErrorKind::XmlError);
        QVERIFY(!error.message().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
