#include "app/frmMain.h"

#include "app/AboutPage.h"
#include "app/Application.h"
#include "app/OrdersPage.h"
#include "app/PricePage.h"
#include "app/RequisitesPage.h"
#include "app/SettingsPage.h"
#include "app/WidgetPrompts.h"
#include "app/frmOrder.h"
#include "app/frmRequisites.h"
#include "app/frmSplash.h"
#include "app/frmUpdateConfirm.h"
#include "data/dmData.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 566;
constexpr int kTabHeight = 40;
constexpr int kStatusBarHeight = 19;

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

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    Application::initResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(appTitle());
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    auto *client = new QWidget(this);
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 3, 0, 0);
    clientLayout->setSpacing(0);

    PageControl = new QTabWidget(client);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(true);
    PageControl->setIconSize(QSize(16, 16));
    // On the tab bar only, so that the pages keep the plain style.
    PageControl->tabBar()->setStyleSheet(QString::fromLatin1(kTabStyle).arg(kTabHeight - 2));
    clientLayout->addWidget(PageControl);
    setCentralWidget(client);

    tsPrice = pageContainer(PageControl, "tsPrice");
    tsOrders = pageContainer(PageControl, "tsOrders");
    tsRequisites = pageContainer(PageControl, "tsRequisites");
    tsSettings = pageContainer(PageControl, "tsSettings");
    tsAbout = pageContainer(PageControl, "tsAbout");
    // A missing picture gives an empty icon, which leaves the caption alone.
    PageControl->addTab(tsPrice, QIcon(QStringLiteral(":/images/tabs/price.png")), QStringLiteral("Прайс-лист"));
    PageControl->addTab(tsOrders, QIcon(QStringLiteral(":/images/tabs/orders.png")), QStringLiteral("Заказы"));
    PageControl->addTab(tsRequisites, QIcon(QStringLiteral(":/images/tabs/requisites.png")),
                        QStringLiteral("Реквизиты"));
    PageControl->addTab(tsSettings, QIcon(QStringLiteral(":/images/tabs/settings.png")), QStringLiteral("Настройки"));
    PageControl->addTab(tsAbout, QIcon(QStringLiteral(":/images/tabs/about.png")), QStringLiteral("О программе"));

    // The about page needs no data, and start-up fills its viewer before the data module exists.
    aboutPage = new AboutPage(tsAbout);
    aboutPage->setObjectName(QStringLiteral("aboutPage"));
    tsAbout->layout()->addWidget(aboutPage);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    StatusText = new QLabel(StatusBar1);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusBar1->addWidget(StatusText, 1);
    setStatusBar(StatusBar1);

    resize(kClientWidth, kClientHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    FormCreate();
}

TMainForm::~TMainForm() = default;

TSplash *TMainForm::splash() const
{
    return m_splash.data();
}

void TMainForm::FormCreate()
{
    std::exception_ptr failure;
    try {
        // 1. The splash, owned by this window.
        m_splash = new TSplash(this);
        m_splash->setStatus(QStringLiteral("Инициализация приложения..."));
        m_splash->show();

        // 2. The about document from the embedded resources.
        aboutPage->LoadAboutDocument();

        // 3.
        PageControl->setCurrentWidget(tsPrice);

        // 4. Paint the splash once; nothing else is processed until start-up is over.
        m_splash->setStatus(QStringLiteral("Загрузка данных..."));
        QCoreApplication::processEvents();

        // 5. The data module; the pages bind to its tables from here on.
        mData = new TmData(this);
        auto prompts = std::make_unique<WidgetPrompts>();
        prompts->setRequisitesEditor([](MemTable &) {
            TRequisitesForm *dialog = TRequisitesForm::instance();
            return dialog && dialog->Execute();
        });
        mData->setPrompts(std::move(prompts));
        createPages();

        // 6.-8.
        mData->OpenTables(TmData::UserTables());
        mData->LoadUserData();
        mData->LoadPriceList();

        // 9. The main currency becomes the current one; without one the current row stays.
        mData->LocateMainCurrency();
        m_mainCurrencyLocated = true;
    } catch (...) {
        failure = std::current_exception();
    }

    // 10. The splash goes also after a failed step, so that it does not stay on screen.
    delete m_splash;

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            Application::reportCurrentException();
        }
    }

    // 11. The worker starts also after a failed step: a missing or damaged price list
    // can then still be downloaded and loaded.
    startWorker();
}

void TMainForm::createPages()
{
    pricePage = new PricePage(mData, tsPrice);
    pricePage->setObjectName(QStringLiteral("pricePage"));
    tsPrice->layout()->addWidget(pricePage);
    connect(pricePage, &PricePage::pageRequested, PageControl, &QTabWidget::setCurrentIndex);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName(QStringLiteral("FindShortcut"));
    connect(find, &QShortcut::activated, this, [this] {
        PageControl->setCurrentWidget(tsPrice);
        pricePage->focusSearch();
    });
    // "Оформить" opens the order wizard, owned by this window and destroyed when it closes.
    pricePage->openOrderForm = [this] { TOrderForm::Execute(mData, this); };

    ordersPage = new OrdersPage(mData, tsOrders);
    ordersPage->setObjectName(QStringLiteral("ordersPage"));
    tsOrders->layout()->addWidget(ordersPage);
    connect(ordersPage, &OrdersPage::pricePageRequested, PageControl,
            [this] { PageControl->setCurrentWidget(tsPrice); });

    requisitesPage = new RequisitesPage(mData, tsRequisites);
    requisitesPage->setObjectName(QStringLiteral("requisitesPage"));
    tsRequisites->layout()->addWidget(requisitesPage);

    settingsPage = new SettingsPage(mData, tsSettings);
    settingsPage->setObjectName(QStringLiteral("settingsPage"));
    tsSettings->layout()->addWidget(settingsPage);
}

void TMainForm::startWorker()
{
    // Nobody keeps, stops or waits for the worker; it frees itself when its run is over.
    auto *worker = new TUpdateThread(this);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    m_workerStarted = true;
}

void TMainForm::ShowStatusText(const QString &text)
{
    StatusText->setText(text);
    StatusBar1->setVisible(!text.isEmpty());
}

int TMainForm::OfferUpdate(const QString &version, const QString &dlLink, const QString &about, const QString &aboutUrl)
{
    return ShowUpdateConfirm(version, dlLink, about, aboutUrl);
}

void TMainForm::ReloadPriceList()
{
    if (!mData)
        return;
    // The buyer's place in the list (open groups, current item, scroll, search)
    // outlives the reload; the cart is not touched by it.
    const PricePage::ViewState view = pricePage ? pricePage->viewState() : PricePage::ViewState{};
    mData->LoadPriceList();
    if (pricePage)
        pricePage->restoreView(view);
    // A price list that start-up could not load has had no main currency chosen yet.
    if (!m_mainCurrencyLocated) {
        mData->LocateMainCurrency();
        m_mainCurrencyLocated = true;
    }
}

bool TMainForm::FormClose()
{
    if (!mData)
        return true;
    return Application::guarded([this] { mData->SaveUserData(); });
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}
