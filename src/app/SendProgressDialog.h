#pragma once

#include <QDialog>

class OrderExchange;
class Prompts;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class UserData;

// The progress window of an order being sent: "Отправка заказа…" with "Отмена",
// modal over its owner, while the exchange waits on a thread of its own, so that
// every window keeps painting. The outcome is handled on the main thread once the
// exchange has ended.
class SendProgressDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendProgressDialog)

public:
    // Sends the current order of `user` and tells the user the outcome; returns once
    // that is done. The order number received is stored in the order that was sent.
    static void sendCurrentOrder(UserData &user, Prompts &prompts, QWidget *owner);

    // The window of the sending under way, or nullptr. It is destroyed (`destroyed`)
    // once the exchange has ended and its outcome has been told.
    static SendProgressDialog *active();

    ~SendProgressDialog() override;

    // Escape and the close box cancel the sending; the window closes when the exchange has ended.
    void reject() override;

private:
    SendProgressDialog(OrderExchange &exchange, QWidget *owner);
    void cancelSending();

    OrderExchange &m_exchange;
    QThread *m_thread = nullptr;

    // Each widget's object name is its member name.
    QLabel *m_textLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancelButton = nullptr; // "Отмена"
};
