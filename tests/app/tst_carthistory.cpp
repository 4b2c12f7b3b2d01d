/*
 * Tests CartHistory, the undo stack over the cart. Each change, made on Cart directly, through the
 * grid's model or by repeating an order, is exactly one step with one note; undo and redo restore
 * the counts without adding steps; counts typed into one line merge; saving an order or restoring
 * the cart clears the history. In the main window the undo keys act on the cart except in the
 * search field, and notes share the status bar with the worker's text. Each test gets fresh data
 * with scripted prompts, and cleanup requires that no error was reported.
 */
#include "ChildWidgets.h"
#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/CartGrid.h"
#include "app/CartHistory.h"
#include "app/GridTreeView.h"
#include "app/MainWindow.h"
#include "app/PricePage.h"
#include "app/TableModel.h"
#include "net/VendorEndpoint.h"
#include "orders/OrderOps.h"
#include "support/net/LoopbackServer.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

using namespace Qt::StringLiterals;

// The cart's undo history: one step per change, put back and done again, the notes,
// and the keys of the main window.
class TestCartHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachChangeIsOneStep_data();
    void eachChangeIsOneStep();
    void countsTypedIntoOneLineAreOneStep();
    void savedOrRestoredCartStartsAfresh_data();
    void savedOrRestoredCartStartsAfresh();
    void keysOfTheMainWindow();
    void savedFileNoteOpensItsFolder();

private:
    // Scripted prompt answers, reset in init; its shown list tells whether any prompt appeared.
    ScriptedPrompts::Script m_script;
    // Fresh loaded data per test; the main-window tests drop it because MainWindow builds its own.
    std::unique_ptr<kit::LoadedData> m_module;
    // Filled by errorReportHook; cleanup fails the test unless it is empty.
    QStringList m_errors;
};

namespace {

// "id:count" per line, in cart order.
QString counts(const Cart &cart)
{
    // A cart with item 100 once and 101 twice gives "100:1 101:2"; an empty cart gives an empty
    // string, which the rows use for a cleared cart.
    QStringList out;
    for (const CartLine &l : cart.lines())
        out << u"%1:%2"_s.arg(l.itemId).arg(l.count);
    return out.join(u' ');
}

} // namespace

void TestCartHistory::initTestCase()
{
    // Russian locale, so numbers in notes, such as the line's cap, match what the rows build with
    // QLocale().
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Keeps the application running when a test's window closes, since several windows come and go
    // in one run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestCartHistory::init()
{
    m_script = {};
    m_errors.clear();
    m_module = std::make_unique<kit::LoadedData>(&m_script);
}

void TestCartHistory::cleanup()
{
    m_module.reset();
    VendorEndpoint::clearOverride();
    // Any error reported during the test fails it here.
    QCOMPARE(m_errors, QStringList());
}

void TestCartHistory::eachChangeIsOneStep_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("after");

    // Every note for a change ends with this undo hint.
    const QString undo = u". Ctrl+Z — отменить"_s;
    QTest::newRow("add: a new line") << u"add 102"_s << u"Добавлено в корзину: Вакцина по договору"_s + undo
                                     << u"100:1 101:2 102:1"_s;
    QTest::newRow("add: onto a line") << u"add 100"_s << u"Добавлено в корзину: Амоксициллин 15%"_s + undo
                                      << u"100:2 101:2"_s;
    // Adding 99999 onto a line of 2 would pass what a line holds, so the count stops at 99999 and
    // the note says so; it is still one step.
    QTest::newRow("add stopped at the most a line holds") << u"add 101 many"_s
                                                          << u"Добавлено в корзину: Энрофлоксацин 5%"_s + undo +
            u". Количество «Энрофлоксацин 5%» остановлено на %1: больше в строке нельзя"_s.arg(
                QLocale().toString(99999)) << u"100:1 101:99999"_s;
    QTest::newRow("count typed in the grid")
        << u"count"_s << u"Количество «Энрофлоксацин 5%»: 7"_s + undo << u"100:1 101:7"_s;
    QTest::newRow("line deleted in the grid")
        << u"delete"_s << u"Удалено из корзины: Амоксициллин 15%"_s + undo << u"101:2"_s;
    QTest::newRow("Очистить") << u"clear"_s << u"Корзина очищена"_s + undo << QString();
    // Repeating an order of 100×3 and 102×1 onto 100:1 101:2 adds to existing lines: 100 becomes
    // 4, 102 is appended.
    QTest::newRow("Повторить: adds to the lines there")
        << u"repeat"_s << u"Товары заказа добавлены в корзину"_s + undo << u"100:4 101:2 102:1"_s;
}

void TestCartHistory::eachChangeIsOneStep()
{
    QFETCH(QString, change);
    QFETCH(QString, note);
    QFETCH(QString, after);
    AppData &d = *m_module->data;
    Cart &cart = d.cart();
    // Every row starts from 100:1 101:2, built before the history exists, so these adds are not
    // steps.
    cart.addItem(kit::kRubItem);
    cart.addItem(kit::kDollarItem, 2);
    QWidget window;
    // Owned by window and destroyed with it.
    auto *grid = new CartGrid(cart, d.price(), CartGrid::Mode::Cart, &window);
    CartHistory history(cart);
    QSignalSpy notes(&history, &CartHistory::noted);
    const QString before = counts(cart);

    if (change == u"add 102")
        cart.addItem(kit::kAgreementItem);
    else if (change == u"add 100")
        cart.addItem(kit::kRubItem);
    else if (change == u"add 101 many")
        cart.addItem(kit::kDollarItem, 99999);
    else if (change == u"count")
        QVERIFY(grid->cartModel()->setData(grid->cartModel()->index(1, PricePage::CartCount), 7));
    else if (change == u"delete") {
        // Deletion acts on the table's current row, so row 0, item 100, is made current first.
        cart.table().setCurrentRow(0);
        grid->deleteCurrentLine(0);
    } else if (change == u"clear")
        cart.clear();
    else if (change == u"repeat") {
        UserData &user = d.user();
        // One order and two detail lines tied to it by the order's recId.
        kit::fill(user.orders(), {{{u"NAME"_s, u"ООО Альфа"_s}}});
        const int order = user.orders().recId();
        kit::fill(user.orderDetails(),
                  {{{u"ORDER_ID"_s, order}, {u"ID"_s, kit::kRubItem}, {u"COUNT"_s, 3}},
                   {{u"ORDER_ID"_s, order}, {u"ID"_s, kit::kAgreementItem}, {u"COUNT"_s, 1}}});
        // An empty list means no item of the order was left out.
        QCOMPARE(repeatOrder(user, d.price(), cart, d.prompts()), QStringList());
    }
    QCOMPARE(counts(cart), after);
    // One step and one note, whatever the change.
    QCOMPARE(history.stack()->count(), 1);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().first().toString(), note);

    history.undo();
    QCOMPARE(counts(cart), before);
    QVERIFY(notes.last().first().toString().startsWith(u"Отменено: "_s));
    history.redo();
    QCOMPARE(counts(cart), after);
    QVERIFY(notes.last().first().toString().startsWith(u"Возвращено: "_s));
    // Putting back is no step of its own.
    QCOMPARE(history.stack()->count(), 1);
    // Undoing again after redo shows the redone step is the same one.
    history.undo();
    QCOMPARE(counts(cart), before);
}

void TestCartHistory::countsTypedIntoOneLineAreOneStep()
{
    AppData &d = *m_module->data;
    Cart &cart = d.cart();
    cart.addItem(kit::kRubItem);
    cart.addItem(kit::kDollarItem);
    QWidget window;
    auto *grid = new CartGrid(cart, d.price(), CartGrid::Mode::Cart, &window);
    CartHistory history(cart);
    TableModel *model = grid->cartModel();
    // The spin box writes every digit as it is typed: 3, 34, 345.
    for (int count : {3, 34, 345})
        QVERIFY(model->setData(model->index(0, PricePage::CartCount), count));
    QVERIFY(model->setData(model->index(1, PricePage::CartCount), 6));
    QCOMPARE(counts(cart), u"100:345 101:6"_s);
    QCOMPARE(history.stack()->count(), 2);
    history.undo();
    QCOMPARE(counts(cart), u"100:345 101:1"_s);
    history.undo();
    QCOMPARE(counts(cart), u"100:1 101:1"_s);
}

void TestCartHistory::savedOrRestoredCartStartsAfresh_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("order saved") << u"saved"_s;
    QTest::newRow("cart restored at start") << u"restored"_s;
}

void TestCartHistory::savedOrRestoredCartStartsAfresh()
{
    QFETCH(QString, event);
    AppData &d = *m_module->data;
    Cart &cart = d.cart();
    // Made before the adds here, so they are two steps.
    CartHistory history(cart);
    cart.addItem(kit::kRubItem);
    cart.addItem(kit::kDollarItem);
    QCOMPARE(history.stack()->count(), 2);
    if (event == u"saved") {
        kit::fill(d.user().requisites(), {{{u"NAME"_s, u"ООО Альфа"_s}}});
        // The order is saved with the requisites just filled; the record count confirms it.
        saveOrder(d.user(), d.price(), cart, d.prompts(), 1, QString());
        QCOMPARE(d.user().orders().recordCount(), 1);
    } else {
        d.cartStore().restore();
    }
    QCOMPARE(counts(cart), QString());
    // Both events empty the cart and the stack, so a following undo changes nothing.
    QCOMPARE(history.stack()->count(), 0);
    history.undo();
    QCOMPARE(counts(cart), QString());
    // What follows is undone as usual.
    cart.addItem(kit::kAgreementItem);
    history.undo();
    QCOMPARE(counts(cart), QString());
}

void TestCartHistory::keysOfTheMainWindow()
{
    // MainWindow loads its own data, so the per-test data goes and a fresh data home holds only
    // the price list.
    m_module.reset();
    TestDataHome home;
    QVERIFY(kit::putPriceList(home));
    // Points the vendor endpoint at a loopback port nothing listens on, so the worker's checks
    // never leave the machine.
    VendorEndpoint::setOverride(u"127.0.0.1"_s, LoopbackServer::unusedPort());
    MainWindow form;
    auto *statusBar = child<QStatusBar>(&form, u"statusBar"_s);
    // The worker hides the status line as its last step.
    QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(&form), 60000);
    // Prompts are scripted only from here on, after start-up.
    form.data()->setPrompts(std::make_unique<ScriptedPrompts>(&m_script));
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *page = child<PricePage>(&form, u"pricePage"_s);
    auto *view = child<GridTreeView>(page, u"priceView"_s);
    auto *search = child<QLineEdit>(page, u"searchEdit"_s);
    auto *note = child<QLabel>(statusBar, u"noteLabel"_s);
    auto *workerText = child<QLabel>(statusBar, u"statusText"_s);
    Cart &cart = form.data()->cart();

    // The worker's text stays while a note comes and goes beside it.
    form.showStatusText(u"Проверка обновлений..."_s);
    cart.addItem(kit::kRubItem);
    cart.addItem(kit::kDollarItem);
    QCOMPARE(note->text(), u"Добавлено в корзину: Энрофлоксацин 5%. Ctrl+Z — отменить"_s);
    QVERIFY(note->isVisibleTo(&form));
    QCOMPARE(workerText->text(), u"Проверка обновлений..."_s);
    QVERIFY(workerText->isVisibleTo(&form));
    // Screenshots are saved only when the variable names a folder.
    const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS");
    if (!shots.isEmpty())
        QVERIFY(form.grab().save(shots + u"/cart-note.png"_s));

    // Keys go to the price view so that they reach the window's undo and redo.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(counts(cart), u"100:1"_s);
    QCOMPARE(note->text(), u"Отменено: Добавлено в корзину: Энрофлоксацин 5%. Ctrl+Shift+Z — вернуть"_s);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(counts(cart), u"100:1 101:1"_s);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Y redoes as well: after the undo it brings 101 back.
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(counts(cart), u"100:1 101:1"_s);

    // The search field keeps its own Ctrl+Z, and Ctrl+Y does nothing to the cart there.
    search->setFocus();
    kit::typeText(search, u"ab"_s);
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    // The line edit's own undo changes the typed text and leaves the cart as it was.
    QVERIFY(search->text() != u"ab"_s);
    QCOMPARE(counts(cart), u"100:1 101:1"_s);
    QTest::keyClick(search, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(counts(cart), u"100:1 101:1"_s);

    // The note goes; the worker's text is still there.
    auto *timer = child<QTimer>(&form, u"noteTimer"_s);
    QVERIFY(timer->isActive());
    // Restarting the note timer at zero makes the note expire at once.
    timer->setInterval(0);
    timer->start();
    QTRY_VERIFY(!note->isVisibleTo(&form));
    QVERIFY(statusBar->isVisibleTo(&form));
    QCOMPARE(workerText->text(), u"Проверка обновлений..."_s);
    form.showStatusText(QString());
    // With no note and no worker's text left, the whole status bar hides.
    QVERIFY(!statusBar->isVisibleTo(&form));
    QCOMPARE(m_script.shown.size(), 0);
}

void TestCartHistory::savedFileNoteOpensItsFolder()
{
    // An export tells the program's prompts where its file went; the main window
    // shows it beside the worker's text, with a link to the folder.
    m_module.reset();
    TestDataHome home;
    QVERIFY(kit::putPriceList(home));
    VendorEndpoint::setOverride(u"127.0.0.1"_s, LoopbackServer::unusedPort());
    QList<QUrl> opened;
    // Records folder openings instead of starting a file manager; it is static, so it is cleared
    // at the end.
    MainWindow::openFolderHook = [&opened](const QUrl &folder) {
        opened.append(folder);
        return true;
    };
    MainWindow form;
    auto *statusBar = child<QStatusBar>(&form, u"statusBar"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(&form), 60000);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *note = child<QLabel>(statusBar, u"noteLabel"_s);
    auto *workerText = child<QLabel>(statusBar, u"statusText"_s);
    form.showStatusText(u"Проверка обновлений..."_s);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"Заказ 1532.xlsx"_s);
    // What an export calls; the note shows the file name and its folder in native form.
    form.data()->prompts().fileSaved(path);
    QVERIFY(note->isVisibleTo(&form));
    QVERIFY2(note->text().contains(u"«Заказ 1532.xlsx» в папке "_s + QDir::toNativeSeparators(dir.path())),
             qPrintable(note->text()));
    QVERIFY(note->text().contains(u">Открыть папку</a>"_s));
    QCOMPARE(workerText->text(), u"Проверка обновлений..."_s);
    const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS");
    if (!shots.isEmpty())
        QVERIFY(form.grab().save(shots + u"/saved-note.png"_s));

    // The link is reached from the keyboard and opens the file's folder.
    note->setFocus(Qt::TabFocusReason);
    QVERIFY(note->hasFocus());
    // Tab keeps focus in the label, moving to its link, and Return then opens the folder without
    // the mouse.
    QTest::keyClick(note, Qt::Key_Tab);
    QVERIFY(note->hasFocus());
    QTest::keyClick(note, Qt::Key_Return);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

    // A later plain note shows as text, not as a link.
    form.showNote(u"<a href=\"x\">не ссылка</a>"_s);
    // Later notes are plain text, so their markup is not made a link.
    QCOMPARE(note->textFormat(), Qt::PlainText);
    MainWindow::openFolderHook = {};
    QCOMPARE(m_script.shown.size(), 0);
}

QTEST_MAIN(TestCartHistory)
#include "tst_carthistory.moc"
