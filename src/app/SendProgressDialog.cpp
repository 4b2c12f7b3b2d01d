#include "app/SendProgressDialog.h"

#include "app/AppLog.h"
#include "data/Prompts.h"
#include "net/OrderSender.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Main thread only.
QPointer<SendProgressDialog> g_active;

} // namespace

void SendProgressDialog::sendCurrentOrder(UserData &user, Prompts &prompts, QWidget *owner)
{
    // The form is read from the tables here, on the main thread; the thread only waits.
    OrderExchange exchange(user);
    SendProgressDialog progress(exchange, owner);
    progress.exec();
    // The window closes only when the thread has ended; the wait makes that certain
    // before the outcome is read.
    progress.m_thread->wait();
    // The number and the messages belong to the main thread, after the exchange.
    exchange.finish(user, prompts);
}

SendProgressDialog *SendProgressDialog::active()
{
    return g_active.data();
}

SendProgressDialog::SendProgressDialog(OrderExchange &exchange, QWidget *owner) : QDialog(owner), m_exchange(exchange)
{
    setObjectName(QStringLiteral("sendProgressDialog"));
    setWindowTitle(appTitle());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_textLabel = new QLabel(QStringLiteral("Отправка заказа…"), this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    // Not a measure of the exchange, which tells nothing of its progress: it shows the
    // program is alive.
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setAccessibleName(QStringLiteral("Отправка заказа"));
    m_cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, &SendProgressDialog::cancelSending);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_textLabel);
    layout->addWidget(m_progressBar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_progressBar->setMinimumWidth(280);

    g_active = this;
    // Started before exec(): an exchange that ends at once closes the window as soon
    // as its event loop runs.
    m_thread = QThread::create([&exchange] { exchange.run(); });
    m_thread->setObjectName(QStringLiteral("orderSending"));
    connect(m_thread, &QThread::finished, this, &QDialog::accept);
    m_thread->start();
}

SendProgressDialog::~SendProgressDialog()
{
    // The exchange outlives this window only by moments; the thread never outlives it.
    if (m_thread->isRunning()) {
        m_exchange.cancel();
        m_thread->wait();
    }
    delete m_thread;
}

void SendProgressDialog::reject()
{
    cancelSending();
}

void SendProgressDialog::cancelSending()
{
    if (!m_cancelButton->isEnabled())
        return;
    qCInfo(lcApp, "order sending cancelled by the user");
    m_exchange.cancel();
    m_cancelButton->setEnabled(false);
    m_textLabel->setText(QStringLiteral("Отмена отправки…"));
    // An exchange already over closes the window through its thread's end all the same.
}
