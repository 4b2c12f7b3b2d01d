/*
 * Drives the order-sending code against a loopback HTTP server and checks the exact form-encoded
 * POST it writes, the one message the user then sees and what becomes of the order's NUMBER field.
 * Each slot gets fresh application data from init, with a Russian default locale so decimals are
 * written with a comma. Orders and lines are built through fillTwoOrders and appendLine.
 * EndpointAt redirects the global vendor endpoint for one scope only. Some slots call
 * OrderSender::build and encodeValue directly to check the body without a network. cancelling runs
 * an OrderExchange on a second thread and cancels it at chosen moments.
 */
#include "data/AppData.h"
#include "data/Cp1251.h"
#include "data/TableWalk.h"
#include "net/OrderSender.h"
#include "net/VendorEndpoint.h"
#include "support/data/ScriptedPrompts.h"
#include "support/net/LoopbackServer.h"

#include <QLocale>
#include <QTest>

#include <thread>

using Reply = LoopbackServer::Reply;
using namespace std::chrono_literals;

namespace {

// The exact text shown after the vendor accepts an order; outcomes and cancelling compare against
// it character for character.
const QString kSuccess = QStringLiteral(
    "Ваш заказ успешно отправлен на сервер. Вы можете сохранить бланк заказа в формате Word в окне \"Заказы\"");

// Builds the exact failure message, so a row only supplies the reason: a fixed heading, the
// reason, then fixed advice, joined by CRLF blank lines.
QString failure(const QString &reason)
{
    return QStringLiteral("Заказ не отправлен!\r\n\r\n") + reason +
        QStringLiteral("\r\n\r\nВы можете перейти в окно \"Заказы\", экспортировать Ваш заказ в формате Word и "
                       "отправить нам по электронной почте или факсу.");
}

// Wraps a RESULT fragment and DATA contents into the reply document the sender parses; an empty
// result or empty data gives the rows where that element is missing. The declared encoding is
// windows-1251, so any reason text spliced in must first go through Cp1251::encode.
QByteArray envelope(const QByteArray &result, const QByteArray &data)
{
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?><response>" + result + "<DATA>" + data +
        "</DATA></response>";
}

struct EndpointAt
{
    explicit EndpointAt(quint16 port) { VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), port); }
    ~EndpointAt() { VendorEndpoint::clearOverride(); }
};

// Appends and posts one order line; orderId ties it to an order's recId. An invalid QVariant
// discount leaves the field null, and the sender writes that as '-', as in item 1 of
// kInterleavedOrderBody.
void appendLine(MemTable &details, int orderId, int id, const QString &name, double price, int currency, int count,
                const QVariant &discount)
{
    details.append();
    details.setValue(u"ORDER_ID", orderId);
    details.setValue(u"ID", id);
    details.setValue(u"NAME", name);
    details.setValue(u"ItemPrice", price);
    details.setValue(u"ItemCurrency", currency);
    details.setValue(u"COUNT", count);
    details.setValue(u"Discount", discount);
    details.post();
}

// Two saved orders whose lines stand interleaved; the second order is current.
void fillTwoOrders(AppData &data)
{
    MemTable &orders = data.user().orders();
    orders.append();
    orders.setValue(u"NAME", QStringLiteral("Первая фирма"));
    orders.setValue(u"INN", QStringLiteral("1111111111"));
    orders.post();

    orders.append();
    orders.setValue(u"NAME", QStringLiteral("Мир & Ко"));
    orders.setValue(u"ADDR_YUR", QStringLiteral("г. Москва, ул. Ленина, д. 1"));
    orders.setValue(u"INN", QStringLiteral("7701234567"));
    // An empty KPP is stored on purpose: kInterleavedOrderBody has no kpp pair, which shows that
    // empty fields are left out of the body.
    orders.setValue(u"KPP", QStringLiteral(""));
    orders.setValue(u"PHONE", QStringLiteral("+7 (495) 123-45-67"));
    orders.setValue(u"EMAIL", QStringLiteral("zakaz@vet.ru"));
    orders.setValue(u"NOTES", QStringLiteral("Доставка до 12:00\r\nСклад №2"));
    // 12 is the NUMBER that outcomes and cancelling expect to remain after a failed or cancelled
    // send; a success replaces it with the vendor's ORDER_ID.
    orders.setValue(u"NUMBER", QStringLiteral("12"));
    orders.post();
    // first is taken as second - 1, so this relies on the two orders getting consecutive ids in
    // the freshly opened table.
    const int second = orders.recId();
    const int first = second - 1;

    MemTable &details = data.user().orderDetails();
    appendLine(details, first, 900, QStringLiteral("Чужая строка"), 1, 1, 1, 1.0);
    appendLine(details, second, 101, QStringLiteral("Ивермек 1% (50 мл)"), 12.5, 1, 3, 5.0);
    appendLine(details, first, 901, QStringLiteral("Чужая строка 2"), 2, 1, 1, QVariant());
    // Null discount here, so item 1 carries discount '-'. A price of 1500 is written with no
    // grouping separator.
    appendLine(details, second, 202, QStringLiteral("Шприц \"Рекорд\""), 1500, 2, 10, QVariant());
    appendLine(details, second, 303, QStringLiteral("Bandage_A+B"), 0.75, 1, 1, 0.0);
}

// The exact body expected for the current order: action first, then the non-empty order fields,
// then items indexed from 0. KPP and NUMBER do not appear. Prices use a decimal comma (12,5 and
// 0,75). Commas and parentheses stay literal, which matches the unchanged set in encodeValue_data.
const QByteArray kInterleavedOrderBody =
    "action=send_order"
    "&organisation=%CC%E8%F0%20%26%20%CA%EE"
    "&official_address=%E3.%20%CC%EE%F1%EA%E2%E0,%20%F3%EB.%20%CB%E5%ED%E8%ED%E0,%20%E4.%201"
    "&inn=7701234567"
    "&phone=%2B7%20(495)%20123-45-67"
    "&email=zakaz%40vet.ru"
    "&comments=%C4%EE%F1%F2%E0%E2%EA%E0%20%E4%EE%2012%3A00%0D%0A%D1%EA%EB%E0%E4%20%B92"
    "&items[0][id]=101&items[0][name]=%C8%E2%E5%F0%EC%E5%EA%201%25%20(50%20%EC%EB)&items[0][price]=12,5"
    "&items[0][currency_id]=1&items[0][quantity]=3&items[0][discount]=5"
    "&items[1][id]=202&items[1][name]=%D8%EF%F0%E8%F6%20%22%D0%E5%EA%EE%F0%E4%22&items[1][price]=1500"
    "&items[1][currency_id]=2&items[1][quantity]=10&items[1][discount]=-"
    "&items[2][id]=303&items[2][name]=Bandage%5FA%2BB&items[2][price]=0,75"
    "&items[2][currency_id]=1&items[2][quantity]=1&items[2][discount]=0";

} // namespace

// Every slot starts from the state init builds; m_script collects each prompt shown, so a row can
// check that exactly one message appeared and what it said.
class TestSendOrder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void postOnTheWire();
    void orderWithoutLines();
    void floatFields_data();
    void floatFields();
    void outcomes_data();
    void outcomes();
    void encodeValue_data();
    void encodeValue();
    void cancelling_data();
    void cancelling();

private:
    // Rebuilt in init and dropped in cleanup, so no order data leaks from one row into the next.
    std::unique_ptr<AppData> m_data;
    // The ScriptedPrompts built in init keep this object's address, so it is cleared in place and
    // never replaced.
    ScriptedPrompts::Script m_script;
};

void TestSendOrder::init()
{
    // The Russian locale gives the decimal comma the expected bodies contain; cleanup puts the C
    // locale back.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_script = {};
    m_data = std::make_unique<AppData>();
    m_data->setPrompts(std::make_unique<ScriptedPrompts>(&m_script));
    // Opens every user table, so orders and orderDetails exist before any slot appends to them.
    m_data->user().openTables(UserData::tableNames());
    // A short read timeout lets the silent-server row finish in a fraction of a second; cancelling
    // raises it, and the next init lowers it again.
    setSendOrderReadTimeout(300ms);
}

void TestSendOrder::cleanup()
{
    // The data, and the prompts with it, are destroyed while m_script is still alive.
    m_data.reset();
    QLocale::setDefault(QLocale::c());
}

void TestSendOrder::postOnTheWire()
{
    fillTwoOrders(*m_data);
    MemTable &details = m_data->user().orderDetails();
    // The cursor is put on a known row so the test can check afterwards that sending leaves it
    // there.
    details.setCurrentRow(2);

    LoopbackServer server;
    server.enqueue(Reply::xml(envelope("<RESULT status=\"OK\"/>", "<ORDER_ID>57</ORDER_ID>")));
    EndpointAt endpoint(server.port());
    // Blocks until the exchange is over; by then the server has recorded the raw request bytes.
    sendOrder(m_data->user(), m_data->prompts());

    const auto requests = server.requests();
    QCOMPARE(requests.size(), 1);
    // The whole request is compared byte for byte: the request line, the headers in fixed order
    // with Content-Length taken from the expected body's size, the blank line, then the body.
    QCOMPARE(requests[0].raw,
             "POST /pricelist/api.php HTTP/1.1\r\n"
             "Host: price.tolvany.ru\r\n"
             "User-Agent: Dravolin 1.0\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: " +
                 QByteArray::number(kInterleavedOrderBody.size()) +
                 "\r\n"
                 "Accept: text/html\r\n"
                 "Accept-Language: en-us,en;q=0.5\r\n"
                 "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
                 "Keep-Alive: 300\r\n"
                 "Connection: keep-alive\r\n"
                 "\r\n" +
                 kInterleavedOrderBody);
    // The lines' cursor and views are as they were.
    QCOMPARE(details.currentRow(), 2);
    // Sending must give the lines their view back: controls enabled again, and orders still on the
    // second record.
    QVERIFY(!details.controlsDisabled());
    QCOMPARE(m_data->user().orders().recNo(), 2);
}

void TestSendOrder::orderWithoutLines()
{
    fillTwoOrders(*m_data);
    MemTable &orders = m_data->user().orders();
    // A third order with no lines becomes current. build then writes only its two fields, with no
    // items and no trailing separator.
    orders.append();
    orders.setValue(u"NAME", QStringLiteral("ООО Б"));
    orders.setValue(u"INN", QStringLiteral("12"));
    orders.post();
    QCOMPARE(OrderSender::build(m_data->user()), QByteArray("action=send_order&organisation=%CE%CE%CE%20%C1&inn=12"));
}

void TestSendOrder::floatFields_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("discount");
    // The price and the discount are written as one string, separated by '|'.
    QTest::addColumn<QByteArray>("pairs"); // price and discount as sent

    // 1234567.5 is written '1234567,5', with the locale's comma and no thousands grouping.
    QTest::newRow("regional separator, no grouping") << 1234567.5 << 12.5 << QByteArray("1234567,5|12,5");
    // At most 15 significant digits: 100000000000000.5 rounds to 100000000000001, and 1/3 keeps
    // fifteen threes.
    QTest::newRow("15 significant digits, .5 rounds up")
        << 100000000000000.5 << 1.0 / 3 << QByteArray("100000000000001|0,333333333333333");
    // From 16 digits before the point, the exponent form is used, with 'E' and no '+': 1e15 is
    // written '1E15'.
    QTest::newRow("16 digits before the point: E and no sign") << 1e15 << 1.5e20 << QByteArray("1E15|1,5E20");
    // 0.00001 is still written plainly, but 0.0000099 is written '9,9E-6'.
    QTest::newRow("below 0.00001: negative exponent") << 0.00001 << 0.0000099 << QByteArray("0,00001|9,9E-6");
    // 999999999999999.38 rounds down to its 15 digits, and a negative discount keeps its minus
    // sign.
    QTest::newRow("999999999999999.38") << 999999999999999.38 << -0.5 << QByteArray("999999999999999|-0,5");
}

// Prices and discounts go as the shared number form writes them.
void TestSendOrder::floatFields()
{
    QFETCH(double, price);
    QFETCH(double, discount);
    QFETCH(QByteArray, pairs);

    // A bare order with only an INN and one line, so the price and the discount are the only parts
    // of the body that change between rows.
    MemTable &orders = m_data->user().orders();
    orders.append();
    orders.setValue(u"INN", QStringLiteral("12"));
    orders.post();
    appendLine(m_data->user().orderDetails(), orders.recId(), 7, QStringLiteral("N"), price, 1, 2, discount);
    const QList<QByteArray> sent = pairs.split('|');
    QCOMPARE(OrderSender::build(m_data->user()),
             "action=send_order&inn=12&items[0][id]=7&items[0][name]=N&items[0][price]=" + sent.at(0) +
                 "&items[0][currency_id]=1&items[0][quantity]=2&items[0][discount]=" + sent.at(1));
}

void TestSendOrder::outcomes_data()
{
    // When true, the endpoint points at a port nobody listens on, so the connection is refused and
    // the queued reply goes unused.
    QTest::addColumn<bool>("refused");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");
    // The NUMBER expected afterwards: the vendor's ORDER_ID on success, otherwise the stored 12.
    QTest::addColumn<QString>("number");

    const QByteArray ok = "<RESULT status=\"OK\"/>";
    QTest::newRow("success") << false << Reply::xml(envelope(ok, "<ORDER_ID>57</ORDER_ID>")) << kSuccess << "57";
    // A 404 status is ignored: the body is parsed, and the order counts as sent with 58.
    QTest::newRow("status 404, envelope read anyway")
        << false << Reply::xml(envelope(ok, "<ORDER_ID>58</ORDER_ID>"), 404) << kSuccess << "58";
    // The reason is Cp1251-encoded to match the envelope's declared encoding, and the message
    // shows it unchanged.
    QTest::newRow("refused") << false
                             << Reply::xml(envelope(
                                    "<RESULT status=\"ERROR\">" + Cp1251::encode(u"Неверный ИНН") + "</RESULT>", ""))
                             << failure(QStringLiteral("Неверный ИНН")) << "12";
    // A missing error text, a missing RESULT and a missing ORDER_ID all surface as this conversion
    // error text.
    const QString nullText =
        QStringLiteral("EVariantTypeCastError: Could not convert variant of type (Null) into type (String)");
    QTest::newRow("refused without text")
        << false << Reply::xml(envelope("<RESULT status=\"ERROR\"/>", "")) << failure(nullText) << "12";
    QTest::newRow("no RESULT") << false << Reply::xml(envelope("", "<ORDER_ID>57</ORDER_ID>")) << failure(nullText)
                               << "12";
    QTest::newRow("no ORDER_ID") << false << Reply::xml(envelope(ok, "")) << failure(nullText) << "12";
    QTest::newRow("ORDER_ID not an integer")
        << false << Reply::xml(envelope(ok, "<ORDER_ID>A-17</ORDER_ID>"))
        << failure(QStringLiteral("EConvertError: 'A-17' is not a valid integer value")) << "12";
    // ORDER_ID 0 is written to NUMBER even though the user is told of an unknown error.
    QTest::newRow("ORDER_ID 0 is stored") << false << Reply::xml(envelope(ok, "<ORDER_ID>0</ORDER_ID>"))
                                          << failure(QStringLiteral("Неизвестная ошибка")) << "0";
    // A refused connection, a silent server and a broken-off reply all give this same message.
    const QString noConnection = failure(QStringLiteral("Невозможно соединиться с сервером"));
    QTest::newRow("connection refused") << true << Reply() << noConnection << "12";
    QTest::newRow("silent server") << false << Reply::silence() << noConnection << "12";
    // A reply cut off mid-body counts as no connection, even though its head arrived.
    QTest::newRow("reply broken off") << false << Reply::closeMidBody(envelope(ok, "<ORDER_ID>57</ORDER_ID>"))
                                      << noConnection << "12";
}

void TestSendOrder::outcomes()
{
    QFETCH(bool, refused);
    QFETCH(Reply, reply);
    QFETCH(QString, message);

    fillTwoOrders(*m_data);
    LoopbackServer server;
    server.enqueue(reply);
    EndpointAt endpoint(refused ? LoopbackServer::unusedPort() : server.port());

    sendOrder(m_data->user(), m_data->prompts());

    // Exactly one plain message each time, captioned with the application title, with no icon and
    // an OK button.
    QCOMPARE(m_script.shown.size(), 1);
    const auto &shown = m_script.shown.first();
    QCOMPARE(shown.kind, QStringLiteral("message"));
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.caption, appTitle());
    QCOMPARE(shown.icon, Prompts::Icon::None);
    QCOMPARE(shown.buttons, Prompts::Buttons::Ok);
    QTEST(m_data->user().orders().asString(u"NUMBER"), "number");
    // Whatever the outcome, the orders table must be back in browse state and not left in edit.
    QCOMPARE(m_data->user().orders().state(), MemTable::State::Browse);
}

void TestSendOrder::encodeValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");

    // These characters pass through unescaped.
    QTest::newRow("sent unchanged") << "AZaz09!$'()*,-." << QByteArray("AZaz09!$'()*,-.");
    // Every other printable ASCII sign, '_' and '~' included, is escaped as an uppercase %XX.
    QTest::newRow("ASCII punctuation") << "\"#%&+/:;<=>?@[\\]^_`{|}~"
                                       << QByteArray(
                                              "%22%23%25%26%2B%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%5F%60%7B%7C%7D%7E");
    // Controls and space are escaped too; space never becomes '+'.
    QTest::newRow("controls and space") << QStringLiteral("\t \x7f") << QByteArray("%09%20%7F");
    // Non-ASCII text is converted to Windows-1251 first, and then each byte is escaped.
    QTest::newRow("cyrillic") << QStringLiteral("Мир & Ко") << QByteArray("%CC%E8%F0%20%26%20%CA%EE");
    // A null string gives an empty result.
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestSendOrder::encodeValue()
{
    QFETCH(QString, value);
    QTEST(OrderSender::encodeValue(value), "encoded");
}

// When the cancel comes in the exchange's life.
enum class CancelAt { BeforeRun, WhileConnecting, WhileReplyHeld, AfterReply };

void TestSendOrder::cancelling_data()
{
    QTest::addColumn<CancelAt>("at");
    QTest::addColumn<int>("requests"); // requests the vendor got
    // Whether the request bytes had been written when the cancel came.
    QTest::addColumn<bool>("wentOut");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("number");

    // A cancel before or during the connect means nothing reached the server: no message, and
    // NUMBER stays 12.
    QTest::newRow("before the run") << CancelAt::BeforeRun << 0 << false << QStringList() << "12";
    QTest::newRow("while connecting") << CancelAt::WhileConnecting << 0 << false << QStringList() << "12";
    // The server held the request when the cancel came, so the user is warned that the vendor may
    // have the order.
    QTest::newRow("while the reply is held")
        << CancelAt::WhileReplyHeld << 1 << true
        << QStringList{QStringLiteral("Заказ мог дойти до поставщика. Проверьте, прежде чем отправлять снова.")}
        << "12";
    // Once the reply has been read, a late cancel changes nothing: success is shown and NUMBER
    // becomes 57.
    QTest::newRow("after the reply: the vendor's number counts")
        << CancelAt::AfterReply << 1 << true << QStringList{kSuccess} << "57";
}

// A cancelled exchange leaves the order unsent; once its bytes had gone out, the user
// is told that the vendor may have it all the same.
void TestSendOrder::cancelling()
{
    QFETCH(CancelAt, at);
    QFETCH(int, requests);
    QFETCH(bool, wentOut);
    QFETCH(QStringList, messages);
#ifndef Q_OS_LINUX
    // On other systems the connect would not stay pending, so the cancel could not land while
    // connecting.
    if (at == CancelAt::WhileConnecting)
        QSKIP("only Linux leaves a connection to a full listener unanswered");
#endif
    fillTwoOrders(*m_data);
    LoopbackServer server;
    const Reply accepted = Reply::xml(envelope("<RESULT status=\"OK\"/>", "<ORDER_ID>57</ORDER_ID>"));
    // heldBack makes the server keep its reply, so the exchange sits waiting for it.
    server.enqueue(at == CancelAt::WhileReplyHeld ? accepted.heldBack() : accepted);
    FullListener full;
    // Only the WhileConnecting row aims at FullListener, whose port does not complete new
    // connections.
    EndpointAt endpoint(at == CancelAt::WhileConnecting ? full.port() : server.port());
    // Far beyond the test: only the cancel ends the wait.
    setSendOrderReadTimeout(60s);

    // The exchange is split in two: run does the network work and may be cancelled from another
    // thread, and finish then applies the result and shows messages on this thread.
    OrderExchange exchange(m_data->user());
    if (at == CancelAt::BeforeRun)
        exchange.cancel();
    std::thread thread([&exchange] { exchange.run(); });
    if (at == CancelAt::WhileReplyHeld)
        QTRY_COMPARE(server.heldCount(), 1);
    if (at == CancelAt::AfterReply)
        thread.join();
    // Every row cancels here; for BeforeRun this is a second cancel on an exchange that never
    // started its work.
    exchange.cancel();
    if (thread.joinable())
        thread.join();
    // finish must come after the join, since it reads what run left in the exchange.
    exchange.finish(m_data->user(), m_data->prompts());

    QCOMPARE(server.requests().size(), requests);
    QCOMPARE(exchange.requestWentOut(), wentOut);
    QStringList shown;
    for (const auto &message : std::as_const(m_script.shown))
        shown.append(message.text);
    QCOMPARE(shown, messages);
    QTEST(m_data->user().orders().asString(u"NUMBER"), "number");
    QCOMPARE(m_data->user().orders().state(), MemTable::State::Browse);
}

QTEST_GUILESS_MAIN(TestSendOrder)
#include "tst_sendorder.moc"
