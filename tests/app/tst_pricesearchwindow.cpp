#include "ChildWidgets.h"
#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/GridTreeView.h"
#include "app/MainWindow.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "net/VendorEndpoint.h"
#include "support/net/LoopbackServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

// The search in the main window: Ctrl+F from another page, and a reload of the
// price list while a search is applied.
class TestPriceSearchWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findKeyAndReload();

private:
    QStringList m_errors;
};

void TestPriceSearchWindow::initTestCase()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestPriceSearchWindow::findKeyAndReload()
{
    TestDataHome home;
    QVERIFY(kit::putPriceList(home));
    VendorEndpoint::setOverride(u"127.0.0.1"_s, LoopbackServer::unusedPort());
    MainWindow form;
    // The worker hides the status line as its last step.
    auto *statusBar = child<QStatusBar>(&form, u"statusBar"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(&form), 60000);
    ScriptedPrompts::Script script;
    form.data()->setPrompts(std::make_unique<ScriptedPrompts>(&script));
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    auto *tabs = child<QTabWidget>(&form, u"pages"_s);
    auto *page = child<PricePage>(&form, u"pricePage"_s);
    auto *search = child<QLineEdit>(page, u"searchEdit"_s);
    auto *view = child<GridTreeView>(page, u"priceView"_s);
    PriceTreeModel *tree = page->priceModel();
    MemTable *items = &form.data()->price().items();

    // Before the search: the group open, the first item current, one in the cart.
    view->expand(tree->index(0, 0));
    view->setCurrentIndex(tree->indexOfTableRow(items->findRow(u"ID", 100), 0));
    form.data()->cart().addItem(102);

    // Ctrl+F from the orders page.
    tabs->setCurrentWidget(child<QWidget>(&form, u"ordersTab"_s));
    QTest::keyClick(tabs->currentWidget(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(tabs->currentWidget(), child<QWidget>(&form, u"priceTab"_s));
    QVERIFY(search->hasFocus());

    search->setText(u"раствор"_s);
    QCOMPARE(tree->matchCount(), 1);
    QTest::keyClick(search, Qt::Key_Down);
    QCOMPARE(items->asInteger(u"ID"), 101);

    // The download's reload keeps the search, the current item and the cart.
    form.reloadPriceList();
    QApplication::processEvents();
    QCOMPARE(search->text(), u"раствор"_s);
    QVERIFY(tree->isSearching());
    QCOMPARE(tree->matchCount(), 1);
    QCOMPARE(child<QLabel>(page, u"searchCount"_s)->text(), u"Найдено: 1"_s);
    QCOMPARE(tree->tableRowOf(view->currentIndex()), items->findRow(u"ID", 101));
    QCOMPARE(form.data()->cart().table().recordCount(), 1);
    QCOMPARE(form.data()->cart().table().valueAt(0, u"ItemID").toInt(), 102);

    // Clearing brings back the view from before the search.
    QTest::keyClick(search, Qt::Key_Escape);
    QVERIFY(view->isExpanded(tree->index(0, 0)));
    QCOMPARE(items->asInteger(u"ID"), 100);
    QCOMPARE(m_errors, QStringList());
    QVERIFY(script.shown.isEmpty());
}

QTEST_MAIN(TestPriceSearchWindow)
#include "tst_pricesearchwindow.moc"
