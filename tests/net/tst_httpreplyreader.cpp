/*
 * Drives HttpReplyReader through a table of replies and checks that the outcome does not depend on
 * how the bytes are cut. Each row gives the raw bytes, whether the request was HEAD, whether the
 * peer closes after the last byte, and the expected state, status, body and reuse verdict.
 * framing() feeds every row whole, byte by byte and in pieces of 7, once gathering the body and
 * once writing it to a QBuffer sink. headerLimit() feeds a header that never ends and expects it
 * to fail near kHeaderLimit.
 */
#include "net/HttpReplyReader.h"

#include <QBuffer>
#include <QTest>

using State = HttpReplyReader::State;

// The reader HttpClient frames replies with, fed as a connection would feed it:
// whatever the cuts, the same reply comes out, and a connection is offered again
// only after a clean end.
class TestHttpReplyReader : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void headerLimit();
};

void TestHttpReplyReader::framing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("head");
    // When true, framing() calls finish() after the last piece; without it only a length or a
    // final chunk can end the body.
    QTest::addColumn<bool>("peerCloses"); // after the last byte
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reusable");

    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << false
                            << State::Done << 200 << QByteArray("hello") << true;
    // Chunk sizes are hex, so "A" is the 10 bytes "0123456789"; the ";a=b" extension and the X-Sum
    // trailer must not reach the body, which is 3 + 10 = 13 bytes.
    QTest::newRow("chunks with extensions and a trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3;a=b\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n")
        << false << false << State::Done << 200 << QByteArray("abc0123456789") << true;
    // With neither a length nor chunks the body runs to the close, so the reply is Done but the
    // connection cannot be offered again.
    QTest::newRow("read to close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nup to the end") << false << true << State::Done
                                   << 200 << QByteArray("up to the end") << false;
    // The same reply before the close stays NeedMore, yet the body read so far is already
    // available.
    QTest::newRow("read to close, not closed yet") << QByteArray("HTTP/1.1 200 OK\r\n\r\nso far") << false << false
                                                   << State::NeedMore << 200 << QByteArray("so far") << false;
    QTest::newRow("Connection: close")
        << QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 2\r\n\r\nno") << false << false
        << State::Done << 404 << QByteArray("no") << false;
    QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << false << false
                              << State::Done << 200 << QByteArray("x") << false;
    // One body byte is taken and "HTTP/1.1" is left over, which makes the connection unfit for
    // reuse even though the reply itself is Done.
    QTest::newRow("bytes past the end") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxHTTP/1.1") << false
                                        << false << State::Done << 200 << QByteArray("x") << false;
    // A HEAD reply ends at the blank line, so a length far beyond the int range neither waits for
    // a body nor spoils reuse.
    QTest::newRow("HEAD: a length but no body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n")
                                                << true << false << State::Done << 200 << QByteArray() << true;
    // Only 3 of 9 promised bytes arrive before the close: Failed, but the partial body is still
    // reported.
    QTest::newRow("closed mid-body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << false << true
                                     << State::Failed << 200 << QByteArray("abc") << false;
    QTest::newRow("closed before the last chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n") << false << true
        << State::Failed << 200 << QByteArray("abc") << false;
    // The header never ends, so the status is expected to stay 0 even though the status line was
    // complete.
    QTest::newRow("closed mid-header") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << false << true << State::Failed
                                       << 0 << QByteArray() << false;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << true << State::Failed << 0
                              << QByteArray() << false;
    // "zz" is not a hex size, so the reply fails without any close, while the status already read
    // stays 200.
    QTest::newRow("a bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                      << false << false << State::Failed << 200 << QByteArray() << false;
}

void TestHttpReplyReader::framing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, head);
    QFETCH(bool, peerCloses);
    QFETCH(State, state);

    // All at once, byte by byte, and in pieces of 7; gathered and into a sink.
    for (const qsizetype piece : {bytes.size(), qsizetype(1), qsizetype(7)}) {
        for (const bool toSink : {false, true}) {
            QByteArray sunk;
            QBuffer sink(&sunk);
            QVERIFY(sink.open(QIODevice::WriteOnly));
            // A fresh reader for each cut keeps earlier cuts from leaking state; a null sink makes
            // it gather the body for takeBody().
            HttpReplyReader reader(head, 1024, toSink ? &sink : nullptr);
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                reader.feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
            if (peerCloses)
                reader.finish();
            // Labels a failed check with the piece size and the sink choice.
            const QByteArray cut = QByteArray::number(piece) + (toSink ? " to a sink" : "");
            QVERIFY2(reader.state() == state, cut);
            QTEST(reader.statusCode(), "status");
            const QByteArray body = reader.takeBody();
            QTEST(toSink ? sunk : body, "body");
            // bodySize() counts the body bytes wherever they went.
            QCOMPARE(reader.bodySize(), toSink ? sunk.size() : body.size());
            QTEST(reader.connectionReusable(), "reusable");
        }
    }
}

// A header that never ends fails at the limit instead of growing.
void TestHttpReplyReader::headerLimit()
{
    HttpReplyReader reader(false, 1024);
    // Each line is 11 + 1000 + 2 = 1013 bytes.
    const QByteArray line = "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
    // 17 is the length of the status line.
    QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\n", 17), State::NeedMore);
    qsizetype fed = 17;
    // The bound of four times the limit ends the loop even if the reader never fails.
    while (reader.state() == State::NeedMore && fed < 4 * HttpReplyReader::kHeaderLimit) {
        reader.feed(line.constData(), line.size());
        fed += line.size();
    }
    QCOMPARE(reader.state(), State::Failed);
    // The failure must come no later than one line past the limit.
    QVERIFY(fed <= HttpReplyReader::kHeaderLimit + line.size());
    QVERIFY(!reader.headerDone());
}

QTEST_GUILESS_MAIN(TestHttpReplyReader)
#include "tst_httpreplyreader.moc"
