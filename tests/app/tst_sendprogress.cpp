#include "ChildWidgets.h"
#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/OrderWizard.h"
#include "app/OrdersPage.h"
#include "app/SendProgressDialog.h"
#include "app/UpdateOfferDialog.h"
#include "net/OrderSender.h"
#include "net/VendorEndpoint.h"
#include "support/net/LoopbackServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = LoopbackServer::Reply;

namespace {

// Where the order is sent from.
enum class From { Wizard, OrdersPage };
// When "Отмена" is pressed: while connecting (nothing of the request has gone out), or
// while the vendor holds its reply (the whole request has gone out).
enum class CancelWhen { BeforeRequest, AfterRequest };

const QByteArray kAccepted = kit::vendorEnvelope("<RESULT status=\"OK\"/>", "<ORDER_ID>57</ORDER_ID>");

// The event loop and the painting of one window, watched every 10 ms while the
// vendor holds a reply: how often the loop came round, the longest time it did not,
// and how often the window painted itself when asked to.
class LoopWatch : public QObject
{
public:
    LoopWatch(const LoopbackServer &server, QWidget *window) : m_server(server), m_window(window)
    {
        m_window->installEventFilter(this);
        m_clock.start();
        m_last = m_clock.elapsed();
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &LoopWatch::tick);
        m_timer.start();
    }

    int ticksWhileHeld() const { return m_ticks; }
    int paintsWhileHeld() const { return m_paints; }
    qint64 longestStallMs() const { return m_longest; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && m_server.heldCount() > 0)
            ++m_paints;
        return false;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        if (m_server.heldCount() > 0) {
            ++m_ticks;
            m_longest = std::max(m_longest, now - m_last);
            m_window->update();
        }
        m_last = now;
    }

    const LoopbackServer &m_server;
    QWidget *m_window;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
    int m_paints = 0;
};

// Calls `step` every loop round (a 0 ms timer) until it returns true.
void repeatUntil(QObject *context, std::function<bool()> step)
{
    auto *timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [timer, step] {
        if (step()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

SendProgressDialog *progressWindow()
{
    return qobject_cast<SendProgressDialog *>(QApplication::activeModalWidget());
}

} // namespace

Q_DECLARE_METATYPE(From)
Q_DECLARE_METATYPE(CancelWhen)

class TestSendProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowPaintsWhileTheReplyIsHeld_data();
    void windowPaintsWhileTheReplyIsHeld();
    void cancelLeavesTheOrderUnsent_data();
    void cancelLeavesTheOrderUnsent();
    void updateOfferWaitsForTheSending();

private:
    // One unsent order, saved through the wizard (which stays on its last page) or
    // put into the tables for the orders page; returns a widget of the window that
    // sends it, one that paints itself when asked to.
    QWidget *prepareOrder(From from);
    // Presses "Отправить"; returns once the sending and its outcome are over.
    void pressSend(From from);

    ScriptedPrompts::Script m_script;
    std::unique_ptr<kit::LoadedData> m_module;
    std::unique_ptr<OrderWizard> m_wizard;
    std::unique_ptr<OrdersPage> m_page;
    QStringList m_errors;
};

void TestSendProgress::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestSendProgress::init()
{
    m_script = {};
    m_errors.clear();
    // Far beyond every wait of these tests: only a reply or "Отмена" ends one.
    setSendOrderReadTimeout(60s);
}

void TestSendProgress::cleanup()
{
    m_wizard.reset();
    m_page.reset();
    m_module.reset();
    VendorEndpoint::clearOverride();
    QVERIFY(m_errors.isEmpty());
}

QWidget *TestSendProgress::prepareOrder(From from)
{
    m_module = std::make_unique<kit::LoadedData>(&m_script);
    AppData &data = *m_module->data;
    kit::fill(data.user().requisites(), {{{u"NAME"_s, u"ООО Альфа"_s}, {u"INN"_s, u"7701"_s}}});
    data.user().requisites().first();
    if (from == From::Wizard) {
        m_module->addToCart(kit::kRubItem);
        m_wizard = std::make_unique<OrderWizard>(data, nullptr);
        m_wizard->show();
        for (const QString &next : {u"cartNextButton"_s, u"requisitesNextButton"_s, u"notesNextButton"_s})
            child<QPushButton>(m_wizard.get(), next)->click();
        if (m_wizard->currentPage() != OrderWizard::Page4)
            qFatal("the wizard did not reach its last page");
        return m_wizard.get();
    }
    kit::fill(data.user().orders(), {{{u"NAME"_s, u"ООО Альфа"_s}, {u"INN"_s, u"7701"_s}}});
    kit::fill(data.user().orderDetails(),
              {{{u"ORDER_ID"_s, 1}, {u"ID"_s, int(kit::kRubItem)}, {u"NAME"_s, u"Товар"_s}, {u"COUNT"_s, 2}}});
    data.user().orders().first();
    m_page = std::make_unique<OrdersPage>(data);
    m_page->resize(792, 400);
    m_page->show();
    // The page itself is covered by its grid.
    return child<GridTableView>(m_page.get(), u"orderView"_s)->viewport();
}

void TestSendProgress::pressSend(From from)
{
    if (from == From::Wizard) {
        child<QPushButton>(m_wizard.get(), u"sendButton"_s)->click();
        return;
    }
    auto *grid = child<GridTableView>(m_page.get(), u"orderView"_s);
    const QModelIndex cell = grid->model()->index(0, OrdersPage::ColExport);
    QVERIFY(child<ButtonDelegate>(m_page.get(), u"actionsDelegate"_s)->press(cell, OrdersPage::ActionSend));
}

void TestSendProgress::windowPaintsWhileTheReplyIsHeld_data()
{
    QTest::addColumn<From>("from");
    QTest::newRow("wizard") << From::Wizard;
    QTest::newRow("orders page") << From::OrdersPage;
}

// The vendor holds its reply; meanwhile the progress window is up and the window
// behind it goes on painting. Then the reply comes and is handled as ever.
void TestSendProgress::windowPaintsWhileTheReplyIsHeld()
{
    QFETCH(From, from);
    LoopbackServer server;
    // A sending that holds the main thread would otherwise wait here for ever.
    server.setHoldLimit(10s);
    server.enqueue(Reply::xml(kAccepted).heldBack());
    VendorEndpoint::setOverride(u"127.0.0.1"_s, server.port());
    QWidget *painted = prepareOrder(from);

    LoopWatch watch(server, painted);
    bool seen = false;
    QString title, text, button;
    bool modal = false;
    repeatUntil(this, [&] {
        SendProgressDialog *progress = progressWindow();
        if (!progress)
            return false;
        if (!seen) {
            seen = true;
            title = progress->windowTitle();
            text = child<QLabel>(progress, u"textLabel"_s)->text();
            button = child<QPushButton>(progress, u"cancelButton"_s)->text();
            modal = progress->isModal();
        }
        // Long enough for the loop to have come round many times.
        if (watch.ticksWhileHeld() < 30)
            return false;
        server.releaseHeld();
        return true;
    });
    pressSend(from);

    qInfo("longest event-loop stall while the reply was held: %lld ms (%d rounds of a 10 ms timer, %d paints)",
          watch.longestStallMs(), watch.ticksWhileHeld(), watch.paintsWhileHeld());
    QVERIFY2(seen, "no progress window came up");
    QCOMPARE(title, appTitle());
    QCOMPARE(text, u"Отправка заказа…"_s);
    QCOMPARE(button, u"Отмена"_s);
    QVERIFY(modal);
    QVERIFY(watch.ticksWhileHeld() >= 30);
    QVERIFY(watch.paintsWhileHeld() > 0);
    QVERIFY(!progressWindow());
    QVERIFY(!SendProgressDialog::active());

    // The outcome as without a wait.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(m_module->data->user().orders().asString(u"NUMBER"), u"57"_s);
    QCOMPARE(m_script.shown.size(), 1);
    QVERIFY(m_script.shown.at(0).text.startsWith(u"Ваш заказ успешно отправлен"_s));
    if (from == From::Wizard)
        QVERIFY(!m_wizard->isVisible());
}

void TestSendProgress::cancelLeavesTheOrderUnsent_data()
{
    QTest::addColumn<From>("from");
    QTest::addColumn<CancelWhen>("when");
    QTest::addColumn<bool>("escape"); // Escape instead of the button
    QTest::addColumn<QStringList>("messages");

    const QStringList mayHaveArrived{u"Заказ мог дойти до поставщика. Проверьте, прежде чем отправлять снова."_s};
    QTest::newRow("wizard, before the request") << From::Wizard << CancelWhen::BeforeRequest << false << QStringList();
    QTest::newRow("wizard, after the request") << From::Wizard << CancelWhen::AfterRequest << false << mayHaveArrived;
    QTest::newRow("wizard, Escape after the request")
        << From::Wizard << CancelWhen::AfterRequest << true << mayHaveArrived;
    QTest::newRow("orders page, before the request")
        << From::OrdersPage << CancelWhen::BeforeRequest << false << QStringList();
    QTest::newRow("orders page, after the request")
        << From::OrdersPage << CancelWhen::AfterRequest << false << mayHaveArrived;
}

void TestSendProgress::cancelLeavesTheOrderUnsent()
{
    QFETCH(From, from);
    QFETCH(CancelWhen, when);
    QFETCH(bool, escape);
    QFETCH(QStringList, messages);
#ifndef Q_OS_LINUX
    if (when == CancelWhen::BeforeRequest)
        QSKIP("only Linux leaves a connection to a full listener unanswered");
#endif
    LoopbackServer server;
    server.setHoldLimit(10s);
    server.enqueue(Reply::xml(kAccepted).heldBack());
    // Before the request: the connection is never answered, so nothing can go out.
    FullListener full;
    VendorEndpoint::setOverride(u"127.0.0.1"_s, when == CancelWhen::BeforeRequest ? full.port() : server.port());
    prepareOrder(from);

    bool pressed = false;
    repeatUntil(this, [&] {
        SendProgressDialog *progress = progressWindow();
        if (!progress || (when == CancelWhen::AfterRequest && server.heldCount() == 0))
            return false;
        pressed = true;
        if (escape)
            QTest::keyClick(progress, Qt::Key_Escape);
        else
            child<QPushButton>(progress, u"cancelButton"_s)->click();
        return true;
    });
    pressSend(from);

    QVERIFY2(pressed, "no progress window came up");
    QVERIFY(!progressWindow());
    QStringList shown;
    for (const auto &message : std::as_const(m_script.shown))
        shown.append(message.text);
    QCOMPARE(shown, messages);
    const MemTable &orders = m_module->data->user().orders();
    QCOMPARE(orders.recordCount(), 1);
    QVERIFY(orders.asString(u"NUMBER").isEmpty());
    QCOMPARE(server.requests().size(), when == CancelWhen::AfterRequest ? 1 : 0);
}

// While an order is being sent the update worker's offer waits; it comes once the
// outcome has been told.
void TestSendProgress::updateOfferWaitsForTheSending()
{
    TestDataHome home;
    QVERIFY(kit::putPriceList(home));
    LoopbackServer server;
    server.setHoldLimit(10s);
    server.enqueue(Reply::xml(kit::vendorEnvelope("<RESULT status=\"OK\"/>",
                                                  "<VERSION>9.9</VERSION><DL_LINK>http://127.0.0.1/dl</DL_LINK>"))
                       .heldBack());
    server.enqueue(Reply::xml(kAccepted).heldBack());
    VendorEndpoint::setOverride(u"127.0.0.1"_s, server.port());
    UpdateOfferDialog::countdownSeconds = 1;
    UpdateOfferDialog::tickIntervalMs = 1;

    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    AppData &data = *form.data();
    data.setPrompts(std::make_unique<ScriptedPrompts>(&m_script));
    // The worker's version check waits for its reply first.
    QTRY_COMPARE(server.heldCount(), 1);
    kit::fill(data.user().orders(), {{{u"NAME"_s, u"ООО Альфа"_s}, {u"INN"_s, u"7701"_s}}});
    data.user().orders().first();
    auto *page = child<OrdersPage>(&form, u"ordersPage"_s);
    child<QTabWidget>(&form, u"pages"_s)->setCurrentWidget(page->parentWidget());

    enum class Step { BothHeld, OfferWaiting, Done } step = Step::BothHeld;
    bool offerDuringSending = false;
    bool offerSeen = false;
    int roundsWithOfferWaiting = 0;
    const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS");
    repeatUntil(this, [&] {
        if (qobject_cast<UpdateOfferDialog *>(QApplication::activeModalWidget()))
            offerDuringSending = true;
        switch (step) {
        case Step::BothHeld:
            if (!progressWindow() || server.heldCount() < 2)
                return false;
            if (!shots.isEmpty()) {
                // The progress window over the main window, as the screen shows them.
                QDir().mkpath(shots);
                QApplication::processEvents();
                progressWindow()->screen()->grabWindow(0).save(shots + u"/sending-progress.png"_s);
            }
            // The version reply comes; the offer must wait for the order's.
            server.releaseOldestHeld();
            step = Step::OfferWaiting;
            return false;
        case Step::OfferWaiting:
            if (form.waitingHandOvers() == 0 || ++roundsWithOfferWaiting < 20)
                return false;
            server.releaseHeld();
            step = Step::Done;
            return true;
        case Step::Done:
            break;
        }
        return true;
    });
    // Watches for the offer after the sending.
    QTimer offerWatch;
    offerWatch.setInterval(0);
    connect(&offerWatch, &QTimer::timeout, this, [&] {
        if (qobject_cast<UpdateOfferDialog *>(QApplication::activeModalWidget()))
            offerSeen = true;
    });
    auto *grid = child<GridTableView>(page, u"orderView"_s);
    QVERIFY(child<ButtonDelegate>(page, u"actionsDelegate"_s)
                ->press(grid->model()->index(0, OrdersPage::ColExport), OrdersPage::ActionSend));
    offerWatch.start();

    QCOMPARE(step, Step::Done);
    QVERIFY(!offerDuringSending);
    QCOMPARE(m_script.shown.size(), 1);
    QCOMPARE(data.user().orders().asString(u"NUMBER"), u"57"_s);
    // Then the offer comes (and closes itself), and the worker goes on to its end.
    QTRY_VERIFY(offerSeen);
    QTRY_VERIFY_WITH_TIMEOUT(!child<QStatusBar>(&form, u"statusBar"_s)->isVisibleTo(&form), 30000);
    QCOMPARE(form.waitingHandOvers(), 0);
}

QTEST_MAIN(TestSendProgress)
#include "tst_sendprogress.moc"
