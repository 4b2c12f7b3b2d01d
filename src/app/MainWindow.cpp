#include "app/MainWindow.h"

#include "app/AboutPage.h"
#include "app/AppLog.h"
#include "app/Application.h"
#include "app/CartHistory.h"
#include "app/Look.h"
#include "app/OrderWizard.h"
#include "app/OrdersPage.h"
#include "app/PricePage.h"
#include "app/RequisitesDialog.h"
#include "app/RequisitesPage.h"
#include "app/SendProgressDialog.h"
#include "app/SettingsPage.h"
#include "app/SplashScreen.h"
#include "app/UpdateOfferDialog.h"
#include "app/WidgetPrompts.h"
#include "app/WindowPlacement.h"
#include "data/AppData.h"
#include "data/PriceCatalog.h"
#include "data/ProgramSettings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 566;
constexpr int kTabHeight = 40;
constexpr int kStatusBarHeight = 19;
// How long closing waits for the update worker; it needs moments once asked to stop.
constexpr std::chrono::milliseconds kWorkerStopWait{1000};
// How long a note of what was just done stays in the status bar.
constexpr std::chrono::milliseconds kNoteTime{6000};
// A saved file's note stays longer: it offers its folder.
constexpr std::chrono::milliseconds kSavedNoteTime{15000};
// Hours between checks of the price list while the program is open, unless settings.ini says.
constexpr int kPriceCheckHours = 4;

// Tabs drawn as flat buttons: no frame until hovered or chosen.
const char kTabStyle[] = R"(
QTabBar::tab {
    height: %1px;
    padding: 0px 10px;
    margin: 0px 2px 0px 0px;
    border: 1px solid transparent;
    border-radius: 3px;
    background: transparent;
}
QTabBar::tab:hover { border-color: palette(mid); background: palette(light); }
QTabBar::tab:selected { border-color: palette(dark); background: palette(midlight); }
)";

QWidget *pageContainer(QWidget *parent, const char *name)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), m_settings(std::make_unique<ProgramSettings>())
{
    Application::initResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(appTitle());
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    auto *client = new QWidget(this);
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 3, 0, 0);
    clientLayout->setSpacing(0);

    m_pages = new QTabWidget(client);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setDocumentMode(true);
    m_pages->setIconSize(QSize(16, 16));
    // On the tab bar only, so that the pages keep the plain style.
    m_pages->tabBar()->setStyleSheet(QString::fromLatin1(kTabStyle).arg(kTabHeight - 2));
    clientLayout->addWidget(m_pages);
    setCentralWidget(client);

    m_priceTab = pageContainer(m_pages, "priceTab");
    m_ordersTab = pageContainer(m_pages, "ordersTab");
    m_requisitesTab = pageContainer(m_pages, "requisitesTab");
    m_settingsTab = pageContainer(m_pages, "settingsTab");
    m_aboutTab = pageContainer(m_pages, "aboutTab");
    // A missing picture gives an empty icon, which leaves the caption alone.
    m_pages->addTab(m_priceTab, QIcon(QStringLiteral(":/images/tabs/price.png")), QStringLiteral("Прайс-лист"));
    m_pages->addTab(m_ordersTab, QIcon(QStringLiteral(":/images/tabs/orders.png")), QStringLiteral("Заказы"));
    m_pages->addTab(m_requisitesTab, QIcon(QStringLiteral(":/images/tabs/requisites.png")),
                    QStringLiteral("Реквизиты"));
    m_pages->addTab(m_settingsTab, QIcon(QStringLiteral(":/images/tabs/settings.png")), QStringLiteral("Настройки"));
    m_pages->addTab(m_aboutTab, QIcon(QStringLiteral(":/images/tabs/about.png")), QStringLiteral("О программе"));

    // The about page needs no data, and start-up fills its viewer before the data exists.
    m_aboutPage = new AboutPage(m_aboutTab);
    m_aboutPage->setObjectName(QStringLiteral("aboutPage"));
    m_aboutTab->layout()->addWidget(m_aboutPage);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setFixedHeight(kStatusBarHeight);
    m_statusText = new QLabel(m_statusBar);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusBar->addWidget(m_statusText, 1);
    // The notes sit beside the worker's text and never replace it.
    m_noteLabel = new QLabel(m_statusBar);
    m_noteLabel->setObjectName(QStringLiteral("noteLabel"));
    m_noteLabel->hide();
    connect(m_noteLabel, &QLabel::linkActivated, this, &MainWindow::openNoteLink);
    m_statusBar->addPermanentWidget(m_noteLabel);
    m_noteTimer = new QTimer(this);
    m_noteTimer->setObjectName(QStringLiteral("noteTimer"));
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(kNoteTime);
    connect(m_noteTimer, &QTimer::timeout, this, &MainWindow::hideNote);
    setStatusBar(m_statusBar);

    // While the program stays open the price list is checked again every few hours; F5
    // checks it at once. The line under the grid is refreshed as the day turns.
    m_priceCheckTimer = new QTimer(this);
    m_priceCheckTimer->setObjectName(QStringLiteral("priceCheckTimer"));
    m_priceCheckTimer->setSingleShot(true);
    const int hours = std::clamp(m_settings->intValue(SettingsKey::PriceCheckHours, kPriceCheckHours), 1, 24 * 7);
    m_priceCheckTimer->setInterval(std::chrono::hours(hours));
    connect(m_priceCheckTimer, &QTimer::timeout, this, [this] {
        if (!checkPriceListNow())
            m_priceCheckTimer->start(); // a run was going on: the next interval then
    });
    m_listAgeTimer = new QTimer(this);
    m_listAgeTimer->setInterval(std::chrono::minutes(10));
    connect(m_listAgeTimer, &QTimer::timeout, this, &MainWindow::showListAge);
    m_listAgeTimer->start();
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setObjectName(QStringLiteral("refreshShortcut"));
    connect(refresh, &QShortcut::activated, this, &MainWindow::checkPriceListNow);

    // The look the user chose last time.
    if (const Look::Kind look = Look::fromName(m_settings->value(Look::settingsKey()).toString());
        look != Look::current())
        Look::apply(look);
    // Centred at its own size on the first start, later where it was left, always on a
    // screen that is there.
    WindowPlacement::placeMainWindow(this, QSize(kClientWidth, kClientHeight), *m_settings);

    startUp();
}

MainWindow::~MainWindow()
{
    // A window destroyed without being closed stops the worker here; its hand-overs
    // reach this window and its data, both gone after this.
    if (m_worker && !m_worker->stopRequested())
        stopWorker();
    // A thread that still runs must not be destroyed; it ends with the program.
    if (m_worker && m_worker->isRunning())
        (void)m_worker.release();
}

SplashScreen *MainWindow::splash() const
{
    return m_splash.data();
}

void MainWindow::startUp()
{
    std::exception_ptr failure;
    try {
        // 1. The splash, owned by this window.
        m_splash = new SplashScreen(this);
        m_splash->setStatus(QStringLiteral("Инициализация приложения..."));
        m_splash->show();

        // 2. The about document from the embedded resources.
        m_aboutPage->loadAboutDocument();

        // 3.
        m_pages->setCurrentWidget(m_priceTab);

        // 4. Paint the splash once; nothing else is processed until start-up is over.
        m_splash->setStatus(QStringLiteral("Загрузка данных..."));
        QCoreApplication::processEvents();

        // 5. The data; the pages bind to its tables from here on. The requisites dialog
        // stays hidden until a window appends or edits a requisites row.
        m_data = new AppData(this);
        m_requisitesDialog = new RequisitesDialog(&m_data->user(), this);
        auto prompts = std::make_unique<WidgetPrompts>();
        prompts->setRequisitesEditor(
            [dialog = QPointer(m_requisitesDialog)](MemTable &) { return dialog && dialog->editCurrentRow(); });
        prompts->setSavedNotifier([window = QPointer(this)](const QString &path) {
            if (window)
                window->showSavedNote(path);
        });
        m_data->setPrompts(std::move(prompts));
        createPages();

        // 6.-8.
        m_data->user().openTables(UserData::tableNames());
        m_data->user().load();
        m_data->price().loadPriceList();

        // 9. The main currency becomes the current one; without one the current row stays.
        m_data->price().locateMainCurrency();
        m_mainCurrencyLocated = true;

        // 10. The cart of the last run, at today's names and prices.
        restoreCart();
    } catch (...) {
        failure = std::current_exception();
    }

    // 11. The splash goes also after a failed step, so that it does not stay on screen.
    delete m_splash;

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            Application::reportCurrentException();
        }
    }

    showListAge();
    // 12. The worker starts also after a failed step: a missing or damaged price list
    // can then still be downloaded and loaded.
    startWorker();
}

void MainWindow::createPages()
{
    m_pricePage = new PricePage(*m_data, m_priceTab);
    m_pricePage->setObjectName(QStringLiteral("pricePage"));
    m_priceTab->layout()->addWidget(m_pricePage);
    connect(m_pricePage, &PricePage::pageRequested, m_pages, &QTabWidget::setCurrentIndex);
    connect(m_pricePage, &PricePage::refreshRequested, this, &MainWindow::checkPriceListNow);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName(QStringLiteral("findShortcut"));
    connect(find, &QShortcut::activated, this, [this] {
        m_pages->setCurrentWidget(m_priceTab);
        m_pricePage->focusSearch();
    });
    // "Оформить" opens the order wizard, owned by this window and destroyed when it closes.
    m_pricePage->openOrderForm = [this] { OrderWizard::openModal(*m_data, this); };

    m_ordersPage = new OrdersPage(*m_data, m_ordersTab);
    m_ordersPage->setObjectName(QStringLiteral("ordersPage"));
    m_ordersTab->layout()->addWidget(m_ordersPage);
    connect(m_ordersPage, &OrdersPage::pricePageRequested, m_pages, [this] { m_pages->setCurrentWidget(m_priceTab); });

    m_requisitesPage = new RequisitesPage(*m_data, m_requisitesTab);
    m_requisitesPage->setObjectName(QStringLiteral("requisitesPage"));
    m_requisitesTab->layout()->addWidget(m_requisitesPage);

    m_settingsPage = new SettingsPage(&m_data->user(), m_settingsTab);
    m_settingsPage->setObjectName(QStringLiteral("settingsPage"));
    m_settingsPage->setProgramSettings(m_settings.get());
    m_settingsTab->layout()->addWidget(m_settingsPage);

    setUpCartHistory();
}

void MainWindow::setUpCartHistory()
{
    m_cartHistory = new CartHistory(m_data->cart(), this);
    connect(m_cartHistory, &CartHistory::noted, this, &MainWindow::showNote);
    // The text editors keep their own Ctrl+Z: they take the standard keys before a
    // shortcut sees them, and Ctrl+Y, which is no redo key to them here, is left alone.
    auto inTextEditor = [] {
        QWidget *focus = QApplication::focusWidget();
        for (QWidget *w = focus; w; w = w->parentWidget()) {
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
                return true;
        }
        return false;
    };
    auto *undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    undo->setObjectName(QStringLiteral("undoShortcut"));
    connect(undo, &QShortcut::activated, this, [this, inTextEditor] {
        if (!inTextEditor())
            m_cartHistory->undo();
    });
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
        auto *redo = new QShortcut(keys, this);
        redo->setObjectName(keys[0].key() == Qt::Key_Y ? QStringLiteral("redoShortcutY")
                                                       : QStringLiteral("redoShortcut"));
        connect(redo, &QShortcut::activated, this, [this, inTextEditor] {
            if (!inTextEditor())
                m_cartHistory->redo();
        });
    }
}

void MainWindow::restoreCart()
{
    CartStore &store = m_data->cartStore();
    if (store.isSaving())
        return;
    const QStringList gone = store.restore();
    store.startSaving();
    if (!gone.isEmpty()) {
        // Told once the window is up; the file no longer names them.
        QTimer::singleShot(0, this, [this, gone] {
            Application::guarded([&] {
                m_data->prompts().messageBox(Cart::goneItemsText(gone), QString(), Prompts::Icon::Warning,
                                             Prompts::Buttons::Ok);
            });
        });
    }
}

std::function<bool(const QUrl &)> MainWindow::openFolderHook;

void MainWindow::showNote(const QString &text)
{
    m_noteLabel->setTextFormat(Qt::PlainText);
    m_noteLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_noteLabel->setToolTip(QString());
    m_noteLabel->setText(text);
    m_noteLabel->show();
    m_statusBar->show();
    m_noteTimer->start(kNoteTime);
}

void MainWindow::showSavedNote(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    // The link is reachable with Tab and opened with Enter as well as by a click.
    m_noteLabel->setTextFormat(Qt::RichText);
    m_noteLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_noteLabel->setText(QStringLiteral("Сохранено: «%1» в папке %2 &nbsp;<a href=\"%3\">Открыть папку</a>")
                             .arg(file.fileName().toHtmlEscaped(), folder.toHtmlEscaped(),
                                  QUrl::fromLocalFile(file.absolutePath()).toString(QUrl::FullyEncoded)));
    m_noteLabel->setToolTip(QDir::toNativeSeparators(file.absoluteFilePath()));
    m_noteLabel->show();
    m_statusBar->show();
    m_noteTimer->start(kSavedNoteTime);
}

void MainWindow::openNoteLink(const QString &link)
{
    const QUrl folder(link);
    if (!(openFolderHook ? openFolderHook(folder) : QDesktopServices::openUrl(folder)))
        m_data->prompts().messageBox(
            QStringLiteral("Не удалось открыть папку %1").arg(QDir::toNativeSeparators(folder.toLocalFile())),
            QString(), Prompts::Icon::Warning, Prompts::Buttons::Ok);
}

void MainWindow::hideNote()
{
    m_noteTimer->stop();
    m_noteLabel->clear();
    m_noteLabel->hide();
    m_statusBar->setVisible(!m_statusText->text().isEmpty());
}

void MainWindow::startWorker()
{
    m_worker = std::make_unique<UpdateWorker>(this);
    m_worker->start();
    m_workerStarted = true;
    m_priceCheckTimer->start();
}

bool MainWindow::checkPriceListNow()
{
    // Never two runs at a time; a window on its way out starts none.
    if (!m_workerStarted || workerRunning() || (m_worker && m_worker->stopRequested()))
        return false;
    m_worker = std::make_unique<UpdateWorker>(this);
    m_worker->setPriceListOnly(true);
    m_worker->start();
    m_priceCheckTimer->start(); // the next one a full interval from now
    return true;
}

void MainWindow::setPriceCheckInterval(std::chrono::milliseconds interval)
{
    m_priceCheckTimer->setInterval(interval);
}

std::chrono::milliseconds MainWindow::priceCheckInterval() const
{
    return m_priceCheckTimer->intervalAsDuration();
}

void MainWindow::priceListChecked()
{
    m_settings->setValue(SettingsKey::PriceListCheckedAt, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (const QString failure = m_settings->save(); !failure.isEmpty())
        qCWarning(lcApp).noquote()
            << QStringLiteral("the settings file %1 was not written: %2").arg(m_settings->path(), failure);
    showListAge();
}

void MainWindow::showListAge()
{
    if (!m_pricePage || !m_data)
        return;
    const QDateTime checked =
        QDateTime::fromString(m_settings->value(SettingsKey::PriceListCheckedAt).toString(), Qt::ISODate);
    m_pricePage->setListAge(PriceCatalog::listAgeText(m_data->price().listDate(), checked,
                                                      m_settings->value(SettingsKey::PriceListFromSample).toBool(),
                                                      QDateTime::currentDateTime()));
}

void MainWindow::stopWorker()
{
    if (!m_worker)
        return;
    m_worker->requestStop();
    if (!m_worker->wait(QDeadlineTimer(kWorkerStopWait)))
        qCWarning(lcApp, "the update worker did not stop within %lld ms; the program ends without it",
                  static_cast<long long>(kWorkerStopWait.count()));
}

void MainWindow::showStatusText(const QString &text)
{
    m_statusText->setText(text);
    m_statusBar->setVisible(!text.isEmpty() || m_noteLabel->isVisibleTo(m_statusBar));
}

UpdateAnswer MainWindow::offerUpdate(const QString &version, const QString &dlLink, const QString &about,
                                     const QString &aboutUrl)
{
    return showUpdateOffer(version, dlLink, about, aboutUrl);
}

void MainWindow::reloadPriceList()
{
    if (!m_data)
        return;
    // The buyer's place in the list (open groups, current item, scroll, search)
    // outlives the reload; the cart is not touched by it.
    const PricePage::ViewState view = m_pricePage ? m_pricePage->viewState() : PricePage::ViewState{};
    m_data->price().loadPriceList();
    // Downloaded: the list is the server's own from now on.
    m_settings->remove(SettingsKey::PriceListFromSample);
    if (m_pricePage)
        m_pricePage->restoreView(view);
    // A price list that start-up could not load has had no main currency chosen yet,
    // nor the cart of the last run restored.
    if (!m_mainCurrencyLocated) {
        m_data->price().locateMainCurrency();
        m_mainCurrencyLocated = true;
    }
    restoreCart();
    showListAge();
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

bool MainWindow::saveAtClose()
{
    if (!m_data)
        return true;
    // The cart's file is a convenience: a failed write is logged and closes anyway.
    m_data->cartStore().saveNow();
    return Application::guarded([this] { m_data->user().save(); });
}

ProxySettings MainWindow::proxySettings() const
{
    return m_data ? readProxySettings(m_data->user()) : ProxySettings{};
}

void MainWindow::runWhenFree(std::function<void()> handOver)
{
    if (SendProgressDialog *sending = SendProgressDialog::active()) {
        qCDebug(lcApp, "an order is being sent: the update worker's hand-over waits");
        ++m_waitingHandOvers;
        connect(
            sending, &QObject::destroyed, this,
            [this, handOver] {
            --m_waitingHandOvers;
            runWhenFree(handOver);
            },
            Qt::QueuedConnection);
        return;
    }
    handOver();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // user.dat first, whatever the worker is doing; a failed save keeps the window
    // open, and the worker running with it.
    if (!saveAtClose()) {
        event->ignore();
        return;
    }
    // Nothing the worker hands over from here on runs: the save above is the last word.
    stopWorker();
    // Where the window was left; a settings file that cannot be written loses only that.
    WindowPlacement::rememberMainWindow(this, *m_settings);
    if (const QString failure = m_settings->save(); !failure.isEmpty())
        qCWarning(lcApp).noquote()
            << QStringLiteral("the settings file %1 was not written: %2").arg(m_settings->path(), failure);
    event->accept();
}
