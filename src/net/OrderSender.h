#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class HttpClient;
class Prompts;
class UserData;

// Posts the current Orders row of `user` with its lines to the vendor (through the
// proxy of its settings) and tells the user the outcome in one message box. It
// waits for the reply on the calling thread; a window sends through OrderExchange.
void sendOrder(UserData &user, Prompts &prompts);

// One sending of the current order, cut where the waiting is, so that the wait can
// run on a thread of its own while the tables stay on the main thread: made there
// (the form and proxy are read at once), run() on any thread, finish() back there.
class OrderExchange
{
public:
    explicit OrderExchange(const UserData &user);
    ~OrderExchange();
    OrderExchange(const OrderExchange &) = delete;
    OrderExchange &operator=(const OrderExchange &) = delete;

    // Any thread, once: posts the order and reads the reply.
    void run();
    // Any thread, also before run() or after it: breaks the exchange off. An
    // exchange that had already ended keeps its outcome.
    void cancel();
    bool cancelled() const { return m_cancelled; }
    // After run(): whether bytes of the request had gone out, i.e. whether the vendor
    // may hold the order even though no reply came.
    bool requestWentOut() const { return m_wentOut; }

    // Main thread, after run(): stores the order number received in the order the
    // exchange was made for and tells the user the outcome (nothing when it was
    // cancelled before the request went out).
    void finish(UserData &user, Prompts &prompts);

    // The message after a cancel once the request had gone out.
    static QString mayHaveArrivedText();

private:
    std::unique_ptr<HttpClient> m_http;
    QByteArray m_form;
    int m_orderId = -1;
    bool m_completed = false;
    bool m_wentOut = false;
    std::atomic<bool> m_cancelled{false};
};

// How long sending an order waits for the server's reply (90 s unless changed).
void setSendOrderReadTimeout(std::chrono::milliseconds timeout);

// The pieces of the order form.
namespace OrderSender {

// Windows-1251 bytes of the value; every byte other than letters, digits and
// ! $ ' ( ) * , - . as %XX.
QByteArray encodeValue(const QString &value);
// The form body of the current order (pairs joined by '&', empty values left out).
QByteArray build(const UserData &user);

} // namespace OrderSender
