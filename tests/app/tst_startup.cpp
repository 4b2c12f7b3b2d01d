#include "ChildWidgets.h"
#include "app/Application.h"
#include "app/HtmlViewer.h"
#include "app/MainWindow.h"
#include "app/RequisitesDialog.h"
#include "app/SettingsPage.h"
#include "app/SplashScreen.h"
#include "data/AppData.h"
#include "net/VendorEndpoint.h"
#include "support/data/TestEnv.h"
#include "support/net/LoopbackServer.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

// Types any text, Cyrillic included, as key presses (keyClicks takes Latin-1 only).
static void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUp_data();
    void startUp();
    void reloadKeepsMainCurrencyCurrent_data();
    void reloadKeepsMainCurrencyCurrent();
    void closeSavesUserData_data();
    void closeSavesUserData();
    void failedSaveKeepsWindowOpen();
    void closeStopsWorkerWaitingOnServer();
    void priceListCheckedAgainLater();
    void requisitesDialogPostsOrCancels_data();
    void requisitesDialogPostsOrCancels();
    void tableChangesOpenNoDialog();
    void requisitesDialogLayout();
    void splashLayout();

private:
    void putFixture(const QString &fixture, const QString &name);
    static bool splashShown();

    std::unique_ptr<TestDataHome> m_home;
    QStringList m_errors;
};

void TestStartup::initTestCase()
{
    // The worker must never reach the vendor's host: nothing listens on this port.
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), 1);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
    HtmlViewer::openLinkHook = [](const QString &) { return true; };
}

void TestStartup::init()
{
    m_home = std::make_unique<TestDataHome>();
    m_errors.clear();
}

void TestStartup::cleanup()
{
    m_home.reset();
}

void TestStartup::putFixture(const QString &fixture, const QString &name)
{
    const QString target = m_home->dataDir() + u'/' + name;
    QFile::remove(target);
    QVERIFY(QFile::copy(testDataPath(QStringLiteral("app/") + fixture), target));
}

bool TestStartup::splashShown()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<SplashScreen *>(w) && w->isVisible())
            return true;
    }
    return false;
}

void TestStartup::startUp_data()
{
    QTest::addColumn<QString>("userData");
    QTest::addColumn<QString>("priceList");
    QTest::addColumn<bool>("reportsError");
    QTest::addColumn<bool>("pricesLoaded");

    const QString price = QStringLiteral("price_main_in_middle.xml");
    QTest::newRow("fresh data folder") << QString() << price << false << true;
    QTest::newRow("damaged user.dat") << QStringLiteral("user_not_zlib.dat") << price << true << false;
    QTest::newRow("no price.xml") << QString() << QString() << true << false;
}

void TestStartup::startUp()
{
    QFETCH(QString, userData);
    QFETCH(QString, priceList);
    QFETCH(bool, reportsError);
    QFETCH(bool, pricesLoaded);
    if (!userData.isEmpty())
        putFixture(userData, QStringLiteral("user.dat"));
    if (!priceList.isEmpty())
        putFixture(priceList, QStringLiteral("price.xml"));

    MainWindow form;
    auto *statusBar = child<QStatusBar>(&form, QStringLiteral("statusBar"));
    auto *statusText = child<QLabel>(&form, QStringLiteral("statusText"));
    auto *pages = child<QTabWidget>(&form, QStringLiteral("pages"));

    // The status line is there and empty before the worker says anything.
    QVERIFY(statusBar->isVisibleTo(&form));
    QCOMPARE(statusText->text(), QString());

    QCOMPARE(m_errors.size(), reportsError ? 1 : 0);
    QVERIFY(form.data());
    // Whatever failed, the splash is gone and the worker runs.
    QVERIFY(!form.splash());
    QVERIFY(!splashShown());
    QVERIFY(form.workerStarted());
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->tabText(0), QStringLiteral("Прайс-лист"));
    QCOMPARE(pages->currentWidget(), child<QWidget>(&form, QStringLiteral("priceTab")));
    QVERIFY(child<HtmlViewer>(&form, QStringLiteral("viewer"))
                ->toPlainText()
                .contains(QStringLiteral("Версия 1.0, 01.06.2010")));

    AppData &data = *form.data();
    for (const QString &name : UserData::tableNames()) {
        QVERIFY2(data.user().table(name)->isOpen(), qPrintable(name));
        QVERIFY2(data.user().table(name)->isEmpty(), qPrintable(name));
    }
    QCOMPARE(data.price().items().isOpen(), pricesLoaded);
    if (pricesLoaded) {
        QCOMPARE(data.price().items().recordCount(), 2);
        // Step 9: the main currency (listed second of three) is the current one.
        QCOMPARE(data.price().currentCurrencyId(), 2);
    }

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Толвани: Прайс-лист"));

    // The worker's texts show the status line; its empty text hides it.
    form.showStatusText(QStringLiteral("Проверка обновления прайс-листа..."));
    QVERIFY(statusBar->isVisible());
    QCOMPARE(statusText->text(), QStringLiteral("Проверка обновления прайс-листа..."));
    form.showStatusText(QString());
    QVERIFY(!statusBar->isVisible());
}

void TestStartup::reloadKeepsMainCurrencyCurrent_data()
{
    QTest::addColumn<bool>("priceAtStart");

    // Without a price list at start nobody had chosen the main currency before the
    // worker's reload; the main currency is listed second of three.
    QTest::newRow("start-up loaded the price list") << true;
    QTest::newRow("start-up had no price list") << false;
}

void TestStartup::reloadKeepsMainCurrencyCurrent()
{
    QFETCH(bool, priceAtStart);
    if (priceAtStart)
        putFixture(QStringLiteral("price_main_in_middle.xml"), QStringLiteral("price.xml"));

    MainWindow form;
    QCOMPARE(m_errors.size(), priceAtStart ? 0 : 1);
    if (!priceAtStart)
        putFixture(QStringLiteral("price_main_in_middle.xml"), QStringLiteral("price.xml"));

    form.reloadPriceList();
    QCOMPARE(form.data()->price().items().recordCount(), 2);
    QCOMPARE(form.data()->price().currentCurrencyId(), 2);
}

void TestStartup::closeSavesUserData_data()
{
    QTest::addColumn<QString>("typedHost");

    QTest::newRow("nothing changed") << QString();
    QTest::newRow("proxy host saved on the settings page") << QStringLiteral("proxy.local");
}

void TestStartup::closeSavesUserData()
{
    QFETCH(QString, typedHost);
    putFixture(QStringLiteral("price_main_in_middle.xml"), QStringLiteral("price.xml"));
    const QString userData = m_home->dataDir() + QStringLiteral("/user.dat");
    {
        MainWindow form;
        form.show();
        if (!typedHost.isEmpty()) {
            auto *settings = child<SettingsPage>(&form, QStringLiteral("settingsPage"));
            typeText(child<QLineEdit>(settings, QStringLiteral("proxyHostEdit")), typedHost);
            child<QPushButton>(settings, QStringLiteral("saveButton"))->click();
        }
        QVERIFY(!QFile::exists(userData));
        QVERIFY(form.close());
        QVERIFY(QFile::exists(userData));
    }
    // The next start shows what was saved.
    MainWindow again;
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(
        child<QLineEdit>(child<SettingsPage>(&again, QStringLiteral("settingsPage")), QStringLiteral("proxyHostEdit"))
            ->text(),
        typedHost);
    QCOMPARE(again.data()->user().settings().recordCount(), typedHost.isEmpty() ? 0 : 1);
}

void TestStartup::failedSaveKeepsWindowOpen()
{
    putFixture(QStringLiteral("price_main_in_middle.xml"), QStringLiteral("price.xml"));
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // A folder in the file's place cannot be replaced by a file, whoever runs the test.
    const QString userData = m_home->dataDir() + QStringLiteral("/user.dat");
    QVERIFY(QDir().mkdir(userData));
    QVERIFY(!form.close());
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(form.isVisible());

    // Closing can be tried again.
    QVERIFY(QDir().rmdir(userData));
    QVERIFY(form.close());
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(QFileInfo(userData).isFile());
}

// The worker waits on a server that never answers (its read time-out is 90 s);
// closing the window saves user.dat and breaks the wait off.
void TestStartup::closeStopsWorkerWaitingOnServer()
{
    putFixture(QStringLiteral("price_main_in_middle.xml"), QStringLiteral("price.xml"));
    LoopbackServer server;
    server.setDefaultReply(LoopbackServer::Reply::silence());
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), server.port());
    const auto restore = qScopeGuard([] { VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), 1); });

    MainWindow form;
    form.show();
    QTRY_COMPARE(server.requests().size(), 1);
    QVERIFY(form.workerRunning());

    QElapsedTimer closing;
    closing.start();
    QVERIFY(form.close());
    const qint64 elapsed = closing.elapsed();
    qInfo("the window closed %lld ms after it was asked to", elapsed);
    QVERIFY(QFile::exists(m_home->dataDir() + QStringLiteral("/user.dat")));
    // The window waits for the worker at most 1 s and then leaves it running: a worker
    // that has ended here ended within that second. The close as a whole is not timed,
    // since saving user.dat takes its own time (seconds under Wine on a busy machine).
    QVERIFY(!form.workerRunning());
}

// F5, "Обновить сейчас" and the timer ask about the price list alone, one run at a time;
// the line under the grid says when it was last confirmed.
void TestStartup::priceListCheckedAgainLater()
{
    putFixture(QStringLiteral("price_main_in_middle.xml"), QStringLiteral("price.xml"));
    LoopbackServer server;
    // One envelope answers both questions: this very version, the stored list's stamp.
    const QByteArray answer = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reply><RESULT status=\"OK\"/><DATA>"
                              "<VERSION>" DRAVOLIN_VERSION "</VERSION><LAST_MODIFIED>1700000000</LAST_MODIFIED>"
                              "</DATA></reply>";
    server.setDefaultReply(LoopbackServer::Reply::xml(answer));
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), server.port());
    const auto restore = qScopeGuard([] { VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), 1); });
    const auto actions = [&server] {
        QStringList out;
        for (const LoopbackServer::Request &r : server.requests())
            out << QString::fromLatin1(r.requestLine()).section(u"action="_s, 1).section(u' ', 0, 0);
        return out;
    };

    MainWindow form;
    QCOMPARE(form.priceCheckInterval(), std::chrono::milliseconds(std::chrono::hours(4)));
    form.show();
    auto *age = child<QLabel>(&form, u"listAgeLine"_s);
    QCOMPARE(age->text(), u"Прайс-лист от %1"_s.arg(QDateTime::fromSecsSinceEpoch(1700000000).toString(u"dd.MM.yyyy")));
    QTRY_VERIFY(!form.workerRunning());
    QCOMPARE(actions(), (QStringList{u"check_update"_s, u"get_last_modified"_s}));
    QVERIFY2(age->text().contains(u", проверено сегодня в "_s), qPrintable(age->text()));

    QTest::keyClick(&form, Qt::Key_F5);
    QTRY_VERIFY(!form.workerRunning());
    QCOMPARE(actions().size(), 3);
    QCOMPARE(actions().last(), u"get_last_modified"_s);
    child<QPushButton>(&form, u"refreshButton"_s)->click();
    QTRY_VERIFY(!form.workerRunning());
    QCOMPARE(actions().last(), u"get_last_modified"_s);

    // While a run waits on the server no second one starts.
    server.setDefaultReply(LoopbackServer::Reply::silence());
    QVERIFY(form.checkPriceListNow());
    QTRY_COMPARE(actions().size(), 5);
    QVERIFY(form.workerRunning());
    QVERIFY(!form.checkPriceListNow());
    QTest::keyClick(&form, Qt::Key_F5);
    QTest::qWait(100);
    QCOMPARE(actions().size(), 5);
    QVERIFY(form.close());

    // The timer's runs, once the held one is gone.
    server.setDefaultReply(LoopbackServer::Reply::xml(answer));
    MainWindow again;
    QTRY_VERIFY(!again.workerRunning());
    const qsizetype before = actions().size();
    again.setPriceCheckInterval(std::chrono::milliseconds(50));
    QVERIFY(again.checkPriceListNow());
    QTRY_VERIFY(actions().size() >= before + 3);
    QVERIFY(!actions().mid(before).contains(u"check_update"_s));
    QVERIFY(again.close());
}

void TestStartup::requisitesDialogPostsOrCancels_data()
{
    QTest::addColumn<bool>("existingRow");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name");

    QTest::newRow("add, Сохранить") << false << true << 1 << QStringLiteral("Старое ООО Новое");
    QTest::newRow("add, Отмена") << false << false << 0 << QString();
    QTest::newRow("edit, Сохранить") << true << true << 1 << QStringLiteral("Старое ООО Новое");
    QTest::newRow("edit, Отмена") << true << false << 1 << QStringLiteral("Старое ООО");
}

void TestStartup::requisitesDialogPostsOrCancels()
{
    QFETCH(bool, existingRow);
    QFETCH(bool, save);
    QFETCH(int, rows);
    QFETCH(QString, name);

    MainWindow form;
    form.show();
    MemTable &requisites = form.data()->user().requisites();
    if (existingRow)
        requisites.replaceRecords({{QVariant(), QStringLiteral("Старое ООО")}});

    bool shown = false;
    QTimer::singleShot(0, this, [&] {
        auto *open = qobject_cast<RequisitesDialog *>(QApplication::activeModalWidget());
        if (!open)
            return;
        shown = true;
        auto *nameEdit = child<QLineEdit>(open, QStringLiteral("edit_NAME"));
        // The edit shows the row's current value before anything is typed.
        if (existingRow && nameEdit->text() != QStringLiteral("Старое ООО"))
            return open->reject();
        if (!existingRow)
            typeText(nameEdit, QStringLiteral("Старое ООО"));
        QTest::keyClick(nameEdit, Qt::Key_End);
        typeText(nameEdit, QStringLiteral(" Новое"));
        child<QPushButton>(open, save ? QStringLiteral("saveButton") : QStringLiteral("cancelButton"))->click();
    });
    // The one call through which the windows append or edit a requisites row.
    const bool posted = editRequisitesRow(requisites, form.data()->prompts(),
                                          existingRow ? RequisitesEdit::EditCurrent : RequisitesEdit::Append);

    QVERIFY(shown);
    QCOMPARE(posted, save);
    QCOMPARE(requisites.state(), MemTable::State::Browse);
    QCOMPARE(requisites.recordCount(), rows);
    if (rows)
        QCOMPARE(requisites.valueAt(0, u"NAME").toString(), name);
}

void TestStartup::tableChangesOpenNoDialog()
{
    // Rows appended or edited by the program itself (a load, an order, a test fixture)
    // never bring up the dialog: only editRequisitesRow does.
    MainWindow form;
    form.show();
    MemTable &requisites = form.data()->user().requisites();
    bool shown = false;
    QTimer::singleShot(0, this, [&] {
        if (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = true;
            open->reject();
        }
    });
    requisites.append();
    requisites.setValue(u"NAME", QStringLiteral("ООО Тихое"));
    requisites.post();
    requisites.edit();
    requisites.setValue(u"NAME", QStringLiteral("ООО Тихое Новое"));
    requisites.post();
    QCoreApplication::processEvents();
    QVERIFY(!shown);
    QCOMPARE(requisites.recordCount(), 1);
    QCOMPARE(requisites.valueAt(0, u"NAME").toString(), QStringLiteral("ООО Тихое Новое"));
}

void TestStartup::requisitesDialogLayout()
{
    RequisitesDialog dialog(nullptr, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // 438×230 by design; wider only where a label needs it.
    QCOMPARE(dialog.height(), 230);
    QVERIFY(dialog.width() >= 438);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

    const char *fields[] = {"NAME", "ADDR_YUR", "ADDR_POST", "INN", "KPP", "PHONE", "EMAIL"};
    int top = 12;
    for (const char *field : fields) {
        auto *edit = child<QLineEdit>(&dialog, QLatin1String("edit_") + QLatin1String(field));
        QCOMPARE(edit->geometry(), QRect(dialog.width() - 12 - 276, top, 276, 21));
        top += 27;
        // Its label ends 6 pixels before it and shows its whole text.
        QLabel *label = nullptr;
        for (QLabel *l : dialog.findChildren<QLabel *>()) {
            if (l->buddy() == edit)
                label = l;
        }
        QVERIFY2(label, field);
        QCOMPARE(label->geometry().right() + 1 + 6, edit->x());
        QCOMPARE(label->y(), edit->y());
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), field);
    }
    // "Сохранить" then "Отмена" at the bottom right, under the edits' right edge.
    auto *save = child<QPushButton>(&dialog, QStringLiteral("saveButton"));
    auto *cancel = child<QPushButton>(&dialog, QStringLiteral("cancelButton"));
    QCOMPARE(cancel->geometry(), QRect(dialog.width() - 12 - 75, 230 - 6 - 25, 75, 25));
    QCOMPARE(save->geometry(), QRect(cancel->x() - 6 - 75, cancel->y(), 75, 25));
    QVERIFY(save->isDefault());
}

void TestStartup::splashLayout()
{
    SplashScreen splash;
    splash.setStatus(QStringLiteral("Загрузка данных..."));
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QCOMPARE(splash.size(), QSize(400, 300));
    auto *picture = child<QLabel>(&splash, QStringLiteral("picture"));
    QCOMPARE(picture->geometry(), QRect(0, 0, 400, 300));
    QVERIFY(!picture->pixmap().isNull());
    // The status line over the picture's bottom, 3 pixels in from its edges.
    auto *status = child<QLabel>(&splash, QStringLiteral("status"));
    QCOMPARE(status->text(), QStringLiteral("Загрузка данных..."));
    const int h = status->fontMetrics().height() + 2;
    QCOMPARE(status->mapTo(&splash, QPoint(0, 0)), QPoint(3, 300 - 3 - h));
    QCOMPARE(status->size(), QSize(394, h));
    QVERIFY(status->isVisible());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
