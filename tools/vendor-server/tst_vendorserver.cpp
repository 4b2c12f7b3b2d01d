// Drives the local vendor server over a real loopback connection, the way the
// program and the whole-program tests use it.

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Parsed reply: the numeric status, the header block without the blank line that ends it, and the
// body cut to the declared Content-Length.
struct Response
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Server replies are read here as windows-1251, so the tests decode bodies before comparing them
// with Unicode text.
QString fromCp1251(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder(bytes);
}

// Owns one server process, its temporary data directory and one kept-alive socket; start must
// succeed before exchange, get or post are used, and error holds the reason when it does not.
class Server
{
public:
    // Starts the server on a free port with a small price list and connects to it.
    bool start(const QStringList &extraArgs)
    {
        // The server is given dir as its data directory, so the price list must exist before
        // launch; its date attribute is what the last-modified check expects back.
        QFile price(dir.filePath(u"price.xml"_s));
        if (!price.open(QIODevice::WriteOnly))
            return fail(u"cannot write price.xml"_s);
        price.write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<price date=\"1700000123\"><items/></price>\n");
        price.close();
        process.setProgram(QString::fromLocal8Bit(qgetenv("VENDOR_SERVER")));
        // Port 0 lets the server pick a free port and report it on its first output line;
        // extraArgs go after the fixed options.
        process.setArguments(QStringList{u"--port"_s, u"0"_s, u"--data-dir"_s, dir.path(), u"--orders-dir"_s,
                                         dir.filePath(u"orders"_s), u"--log"_s, dir.filePath(u"log.txt"_s)} +
                             extraArgs);
        process.start();
        if (!process.waitForStarted() || !process.waitForReadyRead(10000))
            return fail(u"vendor-server did not start: "_s + process.errorString());
        const QByteArray line = process.readLine().trimmed();
        if (!line.startsWith("listening on 127.0.0.1:"))
            return fail(u"unexpected first line: "_s + QString::fromLocal8Bit(line));
        // NoProxy keeps any system proxy out of the loopback connection.
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(u"127.0.0.1"_s, line.mid(line.lastIndexOf(':') + 1).toUShort());
        // fail returns false, so a connect timeout makes start return false with error set.
        return socket.waitForConnected(10000) || fail(socket.errorString());
    }
    // Keeps the reason as bytes that QVERIFY2 prints as its message; always returns false so
    // callers can return it directly.
    bool fail(const QString &why)
    {
        error = why.toLocal8Bit();
        return false;
    }
    // The body runs before the members are destroyed, so the process is killed and reaped before
    // the temporary directory is removed.
    ~Server()
    {
        process.kill();
        process.waitForFinished();
    }

    // Reads until the header end plus Content-Length body bytes have arrived; on a 10-second read
    // timeout it returns r with status 0 and empty head and body.
    Response exchange(const QByteArray &request)
    {
        Response r;
        socket.write(request);
        QByteArray data;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        while (headEnd < 0 || data.size() < headEnd + 4 + length) {
            if (!socket.waitForReadyRead(10000))
                return r;
            data += socket.readAll();
            // The header end is searched for only once; data may already hold part of the body.
            if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
                // Lowercased so the Content-Length match ignores case; a reply without it counts
                // as having an empty body.
                const QByteArray head = data.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length: ");
                // 16 is the length of "content-length: ", so "content-length: 42\r" yields 42.
                length = at < 0 ? 0 : head.mid(at + 16, head.indexOf('\r', at) - at - 16).toLongLong();
            }
        }
        r.head = data.left(headEnd);
        // In "HTTP/1.1 200 OK" the characters at offsets 9 to 11 are the code, 200.
        r.status = r.head.mid(9, 3).toInt();
        // Bytes beyond the declared length are dropped.
        r.body = data.mid(headEnd + 4, length);
        return r;
    }

    // Returns only the body; keep-alive lets later requests reuse the same socket.
    QByteArray get(const QByteArray &target)
    {
        const Response r = exchange("GET " + target +
                                    " HTTP/1.1\r\nHost: price.tolvany.ru\r\n"
                                    "User-Agent: Dravolin 1.0\r\nConnection: keep-alive\r\n\r\n");
        return r.body;
    }

    // Content-Length is taken from form so the server reads exactly that body.
    Response post(const QByteArray &form)
    {
        return exchange("POST /pricelist/api.php HTTP/1.1\r\nHost: price.tolvany.ru\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        QByteArray::number(form.size()) + "\r\n\r\n" + form);
    }

    // Returns an empty string when the file is missing, so contains checks fail instead of
    // erroring.
    QString file(const QString &name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QProcess process;
    QTcpSocket socket;
    QByteArray error;
};

} // namespace

class TestVendorServer : public QObject
{
    Q_OBJECT

private slots:
    // Stops the whole run early when the variable does not name an existing file.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QString::fromLocal8Bit(qgetenv("VENDOR_SERVER"))),
                 "VENDOR_SERVER must name the vendor-server executable");
    }

    // Three requests on one kept-alive connection, one of them in proxy form.
    void updateActionsOnOneConnection()
    {
        Server s;
        // An empty download-link value, which must leave DL_LINK out of the reply.
        QVERIFY2(s.start({u"--version"_s, u"1.1"_s, u"--about"_s, u"Исправлены ошибки"_s, u"--dl-link"_s, QString()}),
                 s.error);
        const QString update = fromCp1251(s.get("/pricelist/api.php?action=check_update"));
        QVERIFY2(update.contains(u"<RESULT status=\"OK\"/>"_s), qPrintable(update));
        QVERIFY(update.contains(u"<VERSION>1.1</VERSION>"_s));
        QVERIFY(update.contains(u"<ABOUT>Исправлены ошибки</ABOUT>"_s));
        QVERIFY(!update.contains(u"DL_LINK"_s));

        // Absolute-form target, as sent through a proxy; the log must record it verbatim.
        const QString stamp =
            fromCp1251(s.get("http://price.tolvany.ru:80/pricelist/api.php?action=get_last_modified"));
        QVERIFY2(stamp.contains(u"<LAST_MODIFIED>1700000123</LAST_MODIFIED>"_s), qPrintable(stamp));

        QFile price(s.dir.filePath(u"price.xml"_s));
        QVERIFY(price.open(QIODevice::ReadOnly));
        // The price list must come back byte for byte as written by start.
        QCOMPARE(s.get("/pricelist/api.php?action=get_pricelist"), price.readAll());

        const QString log = s.file(u"log.txt"_s);
        // Request 3 on connection 1 shows all three requests shared one connection.
        QVERIFY2(log.contains(u">>> connection 1, request 3,"_s), qPrintable(log));
        QVERIFY(log.contains(
            u"\nGET http://price.tolvany.ru:80/pricelist/api.php?action=get_last_modified HTTP/1.1\nHost: price.tolvany.ru\n"_s));
    }

    // Each row pairs a form body with lines that must appear, in that order, in the second saved
    // order.
    void orderIsDecodedAndNumbered_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("windows-1251 text, plus and line break")
            << QByteArray("action=send_order&organisation=%CC%E8%F0%20%26%20%CA%EE&phone=%2B7%20383"
                          "&comments=%CF%E5%F0%E2%E0%FF%0D%0A%C2%F2%EE%F0%E0%FF")
            << QStringList{u"Организация: Мир & Ко"_s, u"Телефон: +7 383"_s, u"    Первая"_s, u"    Вторая"_s};
        // Each '+' becomes a space, so "+7+383" gives two spaces after the colon.
        QTest::newRow("a bare plus is a space, as on the vendor's server")
            << QByteArray("action=send_order&phone=+7+383") << QStringList{u"Телефон:  7 383"_s};
        QTest::newRow("lines in index order, missing discount mark kept")
            << QByteArray("action=send_order&items[1][id]=7&items[1][name]=B&items[0][id]=5"
                          "&items[0][name]=A&items[0][price]=12,5&items[0][discount]=-")
            << QStringList{u"Позиции: 2"_s, u"  1. A (код 5)"_s, u"скидка -"_s, u"  2. B (код 7)"_s};
        // 70000 encoded bytes, 210000 characters, cannot arrive in one read, so the server must
        // gather the whole body.
        QTest::newRow("a body longer than one read")
            << ("action=send_order&comments=" + QByteArray("%C0").repeated(70000) + "&inn=1")
            << QStringList{u"ИНН: 1"_s, u"    "_s + QString(70000, u'А') + u'\n'};
    }

    void orderIsDecodedAndNumbered()
    {
        QFETCH(QByteArray, form);
        QFETCH(QStringList, lines);
        Server s;
        // Numbering starts at 57; posting the same form twice checks it moves to 58.
        QVERIFY2(s.start({u"--first-order"_s, u"57"_s}), s.error);
        for (int number : {57, 58}) {
            const Response r = s.post(form);
            QCOMPARE(r.status, 200);
            QVERIFY2(r.body.contains(QByteArray("<ORDER_ID>" + QByteArray::number(number) + "</ORDER_ID>")), r.body);
        }
        const QString text = s.file(u"orders/order-58.txt"_s);
        QVERIFY(text.startsWith(u"Заказ № 58\n"_s));
        // from moves past each match, so the lines must occur in listed order.
        qsizetype from = 0;
        for (const QString &line : lines) {
            const qsizetype at = text.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(line + u" missing in:\n"_s + text));
            from = at + line.size();
        }
        // The raw form text is also kept in the order file.
        QVERIFY(text.contains(QString::fromLatin1(form)));
    }

    void refusalAndStagedFailure()
    {
        Server s;
        QVERIFY2(s.start({u"--refuse"_s, u"Неверный ИНН"_s, u"--fail"_s, u"get_pricelist:500"_s}), s.error);
        const Response refused = s.post("action=send_order&inn=1");
        QCOMPARE(refused.status, 200);
        QVERIFY(refused.head.contains("charset=windows-1251"));
        QVERIFY2(fromCp1251(refused.body).contains(u"<RESULT status=\"ERROR\">Неверный ИНН</RESULT>"_s), refused.body);
        // A refused order writes nothing, not even the orders directory.
        QVERIFY(!QDir(s.dir.filePath(u"orders"_s)).exists());

        // exchange is called directly because get discards the status.
        const Response failed = s.exchange("GET /pricelist/api.php?action=get_pricelist HTTP/1.1\r\n"
                                           "Host: price.tolvany.ru\r\n\r\n");
        QCOMPARE(failed.status, 500);
        // The staged failure body is not XML.
        QVERIFY(!failed.body.startsWith("<"));
    }
};

QTEST_GUILESS_MAIN(TestVendorServer)
#include "tst_vendorserver.moc"
