/*
 * Builds a URL-encoded order form from the current order row and its detail lines, sends it by
 * POST through HttpClient and reports the outcome to the user. OrderExchange fixes the form and
 * the order's record id when it is constructed, so later cursor moves do not change what is sent.
 * run() blocks on the exchange, cancel() sets a flag and breaks the exchange off, and finish()
 * must come after run() to store the order number and show the result. sendOrder() runs these
 * steps in sequence on the calling thread.
 */
#include "net/OrderSender.h"

#include "data/AppError.h"
#include "data/Cp1251.h"
#include "data/NumberFormat.h"
#include "data/Prompts.h"
#include "data/UserData.h"
#include "net/HttpClient.h"
#include "net/NetLog.h"
#include "net/ServerApi.h"

#include <atomic>
#include <utility>

namespace {

// Shared by the whole process and read once by each OrderExchange constructor, so a change only
// affects exchanges built afterwards.
std::atomic<std::chrono::milliseconds> g_readTimeout{std::chrono::seconds(90)};

// Letters, digits and these marks go out as they are; anything else, such as a space or '_',
// becomes %XX (for example '_' becomes "%5F").
bool sentUnchanged(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '$' ||
        c == '\'' || c == '(' || c == ')' || c == '*' || c == ',' || c == '-' || c == '.';
}

// A field's value as form text: integers in decimal, floats by formatFloat, texts as they are.
QString fieldText(const MemTable &table, int row, QStringView field)
{
    const QVariant value = table.valueAt(row, field);
    // A null value gives an empty text, which Form::add then leaves out entirely.
    if (!value.isValid())
        return QString();
    const int index = table.fieldIndex(field);
    const FieldType type = table.field(index).type;
    if (type == FieldType::Float || type == FieldType::Currency)
        return formatFloat(value.toDouble());
    return value.toString();
}

class Form
{
public:
    // Only the value is encoded; the name goes as given, so brackets in item names stay literal.
    void add(const QByteArray &name, const QString &value)
    {
        const QByteArray encoded = OrderSender::encodeValue(value);
        // An empty encoded value drops the whole pair, so empty fields are not sent at all.
        if (!encoded.isEmpty())
            m_pairs.append(name + '=' + encoded);
    }
    void addRaw(const QByteArray &pair) { m_pairs.append(pair); }
    QByteArray joined() const { return m_pairs.join('&'); }

private:
    QList<QByteArray> m_pairs;
};

} // namespace

namespace OrderSender {

// Encodes the text as Cp1251 bytes, then percent-encodes each byte outside sentUnchanged with
// uppercase hex: byte 0xC0 gives 0xC0 >> 4 = 12 ('C') and 0xC0 & 0x0F = 0 ('0'), making "%C0". The
// reserve covers the worst case of three characters per byte.
QByteArray encodeValue(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = Cp1251::encode(value);
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (sentUnchanged(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

QByteArray build(const UserData &user)
{
    Form form;
    // The action is a name of the server's own and goes as it stands (its underscore unencoded).
    form.addRaw("action=send_order");

    const MemTable &orders = user.orders();
    const int orderRow = orders.currentRow();
    static constexpr std::pair<const char *, QStringView> orderFields[] = {
        {"organisation", OrdersField::Name},
        {"official_address", OrdersField::LegalAddress},
        {"postal_address", OrdersField::PostalAddress},
        {"inn", OrdersField::Inn},
        {"kpp", OrdersField::Kpp},
        {"phone", OrdersField::Phone},
        {"email", OrdersField::Email},
        {"comments", OrdersField::Notes},
    };
    for (const auto &[name, field] : orderFields)
        form.add(name, fieldText(orders, orderRow, field));

    // Rows are read in place, so the lines' current row and bound views stay as they were.
    const MemTable &details = user.orderDetails();
    const int orderId = orders.recId();
    int line = 0;
    // Only rows whose OrderId matches the current order count, and `line` numbers just those rows.
    // If rows 0 and 2 match, they become items[0] and items[1].
    for (int row = 0; row < details.recordCount(); ++row) {
        bool ok = false;
        // A row whose OrderId cannot be read as an integer is skipped.
        const int owner = details.valueAt(row, OrderDetailsField::OrderId).toInt(&ok);
        if (!ok || owner != orderId)
            continue;
        const QByteArray prefix = "items[" + QByteArray::number(line) + ']';
        form.add(prefix + "[id]", fieldText(details, row, OrderDetailsField::Id));
        form.add(prefix + "[name]", fieldText(details, row, OrderDetailsField::Name));
        form.add(prefix + "[price]", fieldText(details, row, OrderDetailsField::ItemPrice));
        form.add(prefix + "[currency_id]", fieldText(details, row, OrderDetailsField::ItemCurrency));
        form.add(prefix + "[quantity]", fieldText(details, row, OrderDetailsField::Count));
        // A null discount is sent as "-" rather than left out, because Form::add would drop an
        // empty value.
        const QVariant discount = details.valueAt(row, OrderDetailsField::Discount);
        form.add(prefix + "[discount]",
                 discount.isValid() ? fieldText(details, row, OrderDetailsField::Discount) : QStringLiteral("-"));
        ++line;
    }
    return form.joined();
}

} // namespace OrderSender

void setSendOrderReadTimeout(std::chrono::milliseconds timeout)
{
    g_readTimeout = timeout;
}

// Blocks until the reply is read; the exchange is local, so nothing here can cancel it.
void sendOrder(UserData &user, Prompts &prompts)
{
    OrderExchange exchange(user);
    exchange.run();
    exchange.finish(user, prompts);
}

OrderExchange::OrderExchange(const UserData &user)
    : m_http(std::make_unique<HttpClient>()), m_form(OrderSender::build(user)), m_orderId(user.orders().recId())
{
    // The content type and body are set after prepareRequest, so the form and its type are what go
    // out.
    m_http->setReadTimeout(g_readTimeout.load());
    prepareRequest(*m_http, readProxySettings(user));
    m_http->body = m_form;
    m_http->setContentType("application/x-www-form-urlencoded");
}

OrderExchange::~OrderExchange() = default;

void OrderExchange::run()
{
    // True only when the transport worked, whatever the status. requestWritten() is read right
    // after so that finish() can tell whether the server may hold the order.
    m_completed = m_http->perform("POST", orderPostUrl());
    m_wentOut = m_http->requestWritten();
}

void OrderExchange::cancel()
{
    m_cancelled = true;
    m_http->cancel();
}

QString OrderExchange::mayHaveArrivedText()
{
    return QStringLiteral("Заказ мог дойти до поставщика. Проверьте, прежде чем отправлять снова.");
}

// After a cancel, nothing is shown if no bytes went out; otherwise a warning says the order may
// have arrived. A cancel that came after a complete reply is ignored, and that reply is handled as
// usual.
void OrderExchange::finish(UserData &user, Prompts &prompts)
{
    // A reply read whole before the cancel took hold is the vendor's answer all the same.
    if (m_cancelled && !m_completed) {
        qCInfo(lcNet, "order sending cancelled %s the request went out", m_wentOut ? "after" : "before");
        if (m_wentOut)
            prompts.messageBox(mayHaveArrivedText(), appTitle(), Prompts::Icon::Warning, Prompts::Buttons::Ok);
        return;
    }

    // The success message appears only when the number stays above zero; -1000 keeps the failure
    // text unless a reply supplies a positive ORDER_ID.
    int number = -1000;
    QString reason = QStringLiteral("Неизвестная ошибка");
    MemTable &orders = user.orders();
    try {
        if (!m_completed) {
            reason = QStringLiteral("Невозможно соединиться с сервером");
        } else {
            // The status code is not looked at: an error page with an envelope is read all the same.
            const ReplyEnvelope reply = ReplyEnvelope::parse(m_http->body);
            if (!reply.succeeded()) {
                reason = reply.resultText();
            } else {
                number = reply.int32(QStringLiteral("ORDER_ID"));
                // The number belongs to the order that was sent, wherever the cursor went meanwhile.
                if (orders.recId() != m_orderId) {
                    // The cursor is moved to the sent order and left there.
                    const int row = orders.rowOfRecId(m_orderId);
                    if (row < 0)
                        throw AppError(QStringLiteral("Отправленный заказ не найден"));
                    orders.setCurrentRow(row);
                }
                // Only an edit started here is cancelled on failure, so an edit the user already
                // had open is not thrown away.
                const bool wasEditing = orders.isEditing();
                try {
                    orders.edit();
                    orders.setValue(OrdersField::Number, QString::number(number));
                    orders.post();
                } catch (...) {
                    // A number that could not be stored leaves no half-edited row behind.
                    if (!wasEditing && orders.isEditing())
                        orders.cancel();
                    throw;
                }
            }
        }
    } catch (const std::exception &error) {
        // Any std::exception from parsing the reply, repositioning or storing the number becomes
        // the reason shown.
        reason = errorReason(error);
    }

    const QString text = number > 0
        ? QStringLiteral("Ваш заказ успешно отправлен на сервер. Вы можете сохранить бланк заказа в формате Word в "
                         "окне \"Заказы\"")
        : QStringLiteral("Заказ не отправлен!\r\n\r\n%1\r\n\r\nВы можете перейти в окно \"Заказы\", экспортировать Ваш "
                         "заказ в формате Word и отправить нам по электронной почте или факсу.")
              .arg(reason);
    // Success and failure both end in the same plain message box, with no icon.
    prompts.messageBox(text, appTitle(), Prompts::Icon::None, Prompts::Buttons::Ok);
}
