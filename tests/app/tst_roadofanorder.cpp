#include "ChildWidgets.h"
#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/GridTableView.h"
#include "app/GridTreeView.h"
#include "app/MainWindow.h"
#include "app/OrderContentsDialog.h"
#include "app/OrderWizard.h"
#include "app/OrdersPage.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "app/SettingsPage.h"
#include "app/SplashScreen.h"
#include "app/TableModel.h"
#include "net/VendorEndpoint.h"
#include "support/net/LoopbackServer.h"

#include <QAbstractSpinBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = LoopbackServer::Reply;
using Answer = Prompts::Answer;

// From the price list to a sent order and back after a restart, through the
// real windows: the price page, the order wizard, the orders page and the
// contents window, with the vendor reached through the proxy settings.
// The main window's pages and the orders page's pieces, found by name.
static PricePage *pricePageOf(const QWidget *form)
{
    return child<PricePage>(form, QStringLiteral("pricePage"));
}

static OrdersPage *ordersPageOf(const QWidget *form)
{
    return child<OrdersPage>(form, QStringLiteral("ordersPage"));
}

static GridTableView *ordersGridOf(const QWidget *form)
{
    return child<GridTableView>(ordersPageOf(form), QStringLiteral("orderView"));
}

static ButtonDelegate *ordersButtonsOf(const QWidget *form, const QString &column)
{
    return child<ButtonDelegate>(ordersPageOf(form), column);
}

class TestRoadOfAnOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roadOfOneOrder();
    void wholeRoadByKeyboard();

private:
    void startMainWindow();
    void typeProxy(const LoopbackServer &proxy);
    void addToCart(int itemId, int times = 1);
    // Opens the wizard with "Оформить" and passes its pages; `send` picks the button of page 4.
    void passWizard(const QString &notes, bool send, const std::function<void(OrderWizard *)> &onPage1 = {});
    // Lines of the order in view row `viewRow` as its contents window shows them.
    QStringList contentsOf(int viewRow);
    // Notes of each order -> its total and lines, as the orders page shows them.
    QMap<QString, QStringList> ordersAsShown();
    QModelIndex ordersCell(int viewRow, int column) const;
    int viewRowOfNotes(const QString &notes) const;
    // Presses "Повторить" of the order with these notes; true when the price page came up.
    bool repeatOrder(const QString &notes);
    void shot(QWidget *w, const QString &name);

    QStringList m_errors;
    ScriptedPrompts::Script m_script;
    std::unique_ptr<MainWindow> m_form;
    QString m_shots;
};

void TestRoadOfAnOrder::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
    // Nothing but the proxy set in the test is reached; the update worker finds nobody.
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), LoopbackServer::unusedPort());
    // Pictures of the windows for the documentation, when asked for.
    m_shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS");
}

void TestRoadOfAnOrder::shot(QWidget *w, const QString &name)
{
    if (m_shots.isEmpty())
        return;
    // The first picture of each kind is kept.
    const QString path = m_shots + u'/' + name;
    if (QFileInfo::exists(path))
        return;
    QApplication::processEvents();
    QDir().mkpath(m_shots);
    QVERIFY(w->window()->grab().save(path));
}

void TestRoadOfAnOrder::startMainWindow()
{
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The worker hides the status line as its last step; the proxy is set after it.
    auto *statusBar = child<QStatusBar>(m_form.get(), QStringLiteral("statusBar"));
    QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(m_form.get()), 60000);
    m_form->data()->setPrompts(std::make_unique<ScriptedPrompts>(&m_script));
}

// The proxy, typed into the settings page as a user would.
void TestRoadOfAnOrder::typeProxy(const LoopbackServer &proxy)
{
    auto *settings = child<SettingsPage>(m_form.get(), QStringLiteral("settingsPage"));
    kit::typeText(child<QLineEdit>(settings, QStringLiteral("proxyHostEdit")), QStringLiteral("127.0.0.1"));
    kit::typeText(child<QLineEdit>(settings, QStringLiteral("proxyPortEdit")), QString::number(proxy.port()));
    child<QPushButton>(settings, QStringLiteral("saveButton"))->click();
}

void TestRoadOfAnOrder::addToCart(int itemId, int times)
{
    PricePage *page = pricePageOf(m_form.get());
    const int row = m_form->data()->price().items().findRow(u"ID", itemId);
    QVERIFY(row >= 0);
    for (int i = 0; i < times; ++i)
        QVERIFY(page->addDelegate()->press(page->priceModel()->indexOfTableRow(row, PricePage::ItemAdd), 0));
}

void TestRoadOfAnOrder::passWizard(const QString &notes, bool send, const std::function<void(OrderWizard *)> &onPage1)
{
    bool seen = false;
    bool passed = false;
    kit::whenModal<OrderWizard>(this, &seen, [&](OrderWizard *w) {
        if (onPage1)
            onPage1(w);
        shot(w, QStringLiteral("wizard-1-cart.png"));
        kit::child<QPushButton>(w, u"cartNextButton"_s)->click();
        if (w->currentPage() != 1 || kit::requisitesChoices(w).size() != 1 ||
            !kit::requisitesChoices(w).at(0)->isChecked())
            return w->reject();
        shot(w, QStringLiteral("wizard-2-requisites.png"));
        kit::child<QPushButton>(w, u"requisitesNextButton"_s)->click();
        kit::typeText(kit::child<QPlainTextEdit>(w, u"notesEdit"_s), notes);
        shot(w, QStringLiteral("wizard-3-notes.png"));
        kit::child<QPushButton>(w, u"notesNextButton"_s)->click();
        if (w->currentPage() != 3)
            return w->reject();
        shot(w, QStringLiteral("wizard-4-saved.png"));
        passed = true;
        (send ? kit::child<QPushButton>(w, u"sendButton"_s) : kit::child<QPushButton>(w, u"laterButton"_s))->click();
    });
    kit::child<QPushButton>(pricePageOf(m_form.get()), u"orderButton"_s)->click();
    QVERIFY(seen);
    QVERIFY(passed);
    QVERIFY(m_form->data()->cart().table().isEmpty());
}

QModelIndex TestRoadOfAnOrder::ordersCell(int viewRow, int column) const
{
    return ordersGridOf(m_form.get())->model()->index(viewRow, column);
}

int TestRoadOfAnOrder::viewRowOfNotes(const QString &notes) const
{
    const MemTable &orders = m_form->data()->user().orders();
    for (int r = 0; r < ordersGridOf(m_form.get())->model()->rowCount(); ++r) {
        const int tableRow = ordersCell(r, 0).data(TableModel::TableRowRole).toInt();
        if (orders.valueAt(tableRow, u"NOTES").toString() == notes)
            return r;
    }
    return -1;
}

bool TestRoadOfAnOrder::repeatOrder(const QString &notes)
{
    auto *pages = child<QTabWidget>(m_form.get(), QStringLiteral("pages"));
    pages->setCurrentWidget(child<QWidget>(m_form.get(), QStringLiteral("ordersTab")));
    const int row = viewRowOfNotes(notes);
    if (row < 0 ||
        !ordersButtonsOf(m_form.get(), QStringLiteral("actionsDelegate"))
             ->chooseEntry(ordersCell(row, OrdersPage::ColExport), OrdersPage::ActionMore, OrdersPage::MoreRepeat))
        return false;
    return pages->currentWidget() == child<QWidget>(m_form.get(), QStringLiteral("priceTab"));
}

QStringList TestRoadOfAnOrder::contentsOf(int viewRow)
{
    QStringList lines;
    bool seen = false;
    kit::whenModal<OrderContentsDialog>(this, &seen, [&](OrderContentsDialog *w) {
        const QAbstractItemModel *m = child<GridTableView>(w, QStringLiteral("linesView"))->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = OrderContentsDialog::ColName; c <= OrderContentsDialog::ColPriceDiscount; ++c)
                cells << m->index(r, c).data().toString();
            lines << cells.join(u'|');
        }
        shot(w, QStringLiteral("order-contents.png"));
        kit::child<QPushButton>(w, u"okButton"_s)->click();
    });
    if (!ordersButtonsOf(m_form.get(), QStringLiteral("sostavDelegate"))
             ->press(ordersCell(viewRow, OrdersPage::ColSostav), OrdersPage::ActionContents))
        return {QStringLiteral("no contents button")};
    if (!seen)
        return {QStringLiteral("no contents window")};
    return lines;
}

QMap<QString, QStringList> TestRoadOfAnOrder::ordersAsShown()
{
    QMap<QString, QStringList> shown;
    const MemTable &orders = m_form->data()->user().orders();
    const int rows = ordersGridOf(m_form.get())->model()->rowCount();
    for (int r = 0; r < rows; ++r) {
        const int tableRow = ordersCell(r, 0).data(TableModel::TableRowRole).toInt();
        const QString notes = orders.valueAt(tableRow, u"NOTES").toString();
        shown.insert(notes,
                     QStringList{ordersCell(r, OrdersPage::ColSum).data().toString(),
                                 ordersCell(r, OrdersPage::ColSostav).data().toString()} +
                         contentsOf(r));
    }
    return shown;
}

void TestRoadOfAnOrder::roadOfOneOrder()
{
    TestDataHome home;
    QVERIFY(kit::putPriceList(home));
    LoopbackServer proxy;
    startMainWindow();
    AppData &data = *m_form->data();

    typeProxy(proxy);
    QCOMPARE(data.user().settings().value(u"HOST").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(data.user().settings().value(u"PORT").toInt(), int(proxy.port()));

    // Items into the cart; "Оформить" first asks for requisites.
    addToCart(kit::kRubItem, 2);
    addToCart(kit::kDollarItem);
    QCOMPARE(kit::child<QLabel>(pricePageOf(m_form.get()), u"sumLabel"_s)->text(), QStringLiteral("700,00 руб."));
    m_script.answers = {Answer::Yes};
    m_script.requisites = [](MemTable &requisites) {
        requisites.setValue(u"NAME", QStringLiteral("ООО Ветеринар"));
        requisites.setValue(u"INN", QStringLiteral("7701234567"));
        requisites.setValue(u"PHONE", QStringLiteral("+7 495 000-00-00"));
        return true;
    };
    kit::child<QPushButton>(pricePageOf(m_form.get()), u"orderButton"_s)->click();
    QCOMPARE(m_script.shown.size(), 2);
    QCOMPARE(m_script.shown.at(1).kind, QStringLiteral("requisites"));
    QCOMPARE(child<QTabWidget>(m_form.get(), QStringLiteral("pages"))->currentIndex(), 2);
    QCOMPARE(data.user().requisites().recordCount(), 1);
    child<QTabWidget>(m_form.get(), QStringLiteral("pages"))->setCurrentIndex(0);

    // The wizard: a 10 % discount on the first line, requisites, notes, saved, sent.
    proxy.enqueue(Reply::xml(kit::vendorEnvelope("<RESULT status=\"OK\"/>", "<ORDER_ID>4711</ORDER_ID>")));
    m_script.shown.clear();
    passWizard(QStringLiteral("Первый заказ"), true, [](OrderWizard *w) {
        const QModelIndex cell = kit::cartGrid(w)->cartModel()->index(0, OrderWizard::CartDiscount);
        auto *editor = qobject_cast<QAbstractSpinBox *>(kit::cartGrid(w)->indexWidget(cell));
        if (!editor)
            return;
        editor->setFocus();
        editor->selectAll();
        kit::typeText(editor, QStringLiteral("10"));
    });
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_script.shown.size(), 1);
    QCOMPARE(m_script.shown.at(0).text,
             QStringLiteral("Ваш заказ успешно отправлен на сервер. Вы можете сохранить бланк заказа в формате Word в "
                            "окне \"Заказы\""));
    const auto posted = proxy.requests();
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted.at(0).requestLine(), QByteArray("POST http://price.tolvany.ru:80/pricelist/api.php HTTP/1.1"));
    QVERIFY(posted.at(0).raw.contains("&phone=%2B7%20495%20000-00-00&"));
    QVERIFY(posted.at(0).raw.contains("&items[0][quantity]=2&items[0][discount]=10&"));
    QVERIFY(posted.at(0).raw.endsWith("&items[1][discount]=0"));

    // The orders page: the vendor's number and no "Отправить" any more.
    GridTableView *orders = ordersGridOf(m_form.get());
    ButtonDelegate *actions = ordersButtonsOf(m_form.get(), QStringLiteral("actionsDelegate"));
    QCOMPARE(orders->model()->rowCount(), 1);
    QCOMPARE(ordersCell(0, OrdersPage::ColNumber).data().toString(), QStringLiteral("4711"));
    QCOMPARE(actions->maskOf(ordersCell(0, OrdersPage::ColExport)), OrdersPage::OrderBtnNoSend);
    QCOMPARE(ordersCell(0, OrdersPage::ColSum).data().toString(), QStringLiteral("660,00 руб.")); // 360 + 300
    QCOMPARE(contentsOf(0),
             (QStringList{QStringLiteral("Амоксициллин 15%|2|400,00 руб.|10|360,00 руб."),
                          QStringLiteral("Энрофлоксацин 5%|1|300,00 руб.|0|300,00 руб.")}));

    // Export to Word.
    QTemporaryDir out;
    const QString rtfPath = out.filePath(QStringLiteral("order.rtf"));
    m_script.fileNames = {rtfPath};
    QVERIFY(actions->press(ordersCell(0, OrdersPage::ColExport), OrdersPage::ActionExport));
    QFile rtf(rtfPath);
    QVERIFY(rtf.open(QIODevice::ReadOnly));
    QVERIFY(rtf.readAll().startsWith("{\\rtf"));

    // Two more orders kept for later; the page lists sent and unsent ones.
    addToCart(kit::kDollarItem, 3);
    passWizard(QStringLiteral("Второй заказ"), false);
    addToCart(kit::kAgreementItem);
    addToCart(kit::kRubItem);
    passWizard(QStringLiteral("Третий заказ"), false);
    QCOMPARE(orders->model()->rowCount(), 3);
    QCOMPARE(ordersCell(0, OrdersPage::ColNumber).data().toString(), QStringLiteral("<Нет>"));
    QCOMPARE(ordersCell(0, OrdersPage::ColSum).data().toString(), QStringLiteral("дог."));
    QCOMPARE(actions->maskOf(ordersCell(0, OrdersPage::ColExport)), OrdersPage::OrderBtnNormal);
    auto *note = qobject_cast<QLineEdit *>(orders->indexWidget(ordersCell(0, OrdersPage::ColNote)));
    QVERIFY(note);
    kit::typeText(note, QStringLiteral("Позвонить до 12:00"));
    child<QTabWidget>(m_form.get(), QStringLiteral("pages"))
        ->setCurrentWidget(child<QWidget>(m_form.get(), QStringLiteral("ordersTab")));
    shot(m_form.get(), QStringLiteral("orders-page.png"));

    // The sent order, now the bottom row, deleted after both questions.
    m_script.shown.clear();
    m_script.answers = {Answer::Yes, Answer::Yes};
    QVERIFY(actions->press(ordersCell(2, OrdersPage::ColExport), OrdersPage::ActionDelete));
    QCOMPARE(m_script.shown.size(), 2);
    QVERIFY(m_script.shown.at(0).text.startsWith(QStringLiteral("Удалить заказ No.4711 от ")));
    QCOMPARE(m_script.shown.at(1).caption, QStringLiteral("Внимание!"));
    QCOMPARE(orders->model()->rowCount(), 2);
    QCOMPARE(data.user().orderDetails().recordCount(), 3);

    // One more order after the deletion, then the remaining orders as shown.
    child<QTabWidget>(m_form.get(), QStringLiteral("pages"))
        ->setCurrentWidget(child<QWidget>(m_form.get(), QStringLiteral("priceTab")));
    addToCart(kit::kRubItem);
    passWizard(QStringLiteral("Четвертый заказ"), false);
    const QMap<QString, QStringList> before = ordersAsShown();
    QCOMPARE(before.size(), 3);
    QCOMPARE(before.value(QStringLiteral("Второй заказ")),
             (QStringList{QStringLiteral("900,00 руб."), QStringLiteral("1 поз."),
                          QStringLiteral("Энрофлоксацин 5%|3|900,00 руб.|0|900,00 руб.")}));

    // Restart on the same data folder, with next week's price list that no longer has
    // the dollar item: every order keeps its own lines and total.
    QVERIFY(m_form->close());
    m_form.reset();
    QVERIFY(kit::putPriceList(home, QStringLiteral("app/price_dollar_item_dropped.xml")));
    startMainWindow();
    QCOMPARE(ordersAsShown(), before);
    const MemTable &restored = m_form->data()->user().orders();
    QCOMPARE(restored.valueAt(restored.findRow(u"NOTES", QStringLiteral("Третий заказ")), u"USER_NOTE").toString(),
             QStringLiteral("Позвонить до 12:00"));
    QCOMPARE(m_errors, QStringList());

    // The third order again, onto a cart that already holds its 200 руб. item; the
    // second, whose only item is gone, adds nothing and says so.
    AppData &again = *m_form->data();
    addToCart(kit::kRubItem);
    m_script.shown.clear();
    QVERIFY(repeatOrder(QStringLiteral("Третий заказ")));
    QCOMPARE(m_script.shown.size(), 0);
    QVERIFY(repeatOrder(QStringLiteral("Второй заказ")));
    QCOMPARE(m_script.shown.size(), 1);
    QCOMPARE(m_script.shown.at(0).text,
             QStringLiteral("Эти товары больше не продаются и не добавлены: Энрофлоксацин 5%"));
    QCOMPARE(again.cart().table().recordCount(), 2);
    QCOMPARE(
        again.cart().table().valueAt(again.cart().table().findRow(u"ItemID", int(kit::kRubItem)), u"Count").toInt(), 2);
    QCOMPARE(again.cart()
                 .table()
                 .valueAt(again.cart().table().findRow(u"ItemID", int(kit::kAgreementItem)), u"Count")
                 .toInt(),
             1);
    // Today's 200 руб. twice; the item by agreement adds nothing.
    QCOMPARE(kit::child<QLabel>(pricePageOf(m_form.get()), u"sumLabel"_s)->text(), QStringLiteral("400,00 руб."));

    // Sent as a new order; the remembered 10 % of the 200 руб. item applies again.
    proxy.enqueue(Reply::xml(kit::vendorEnvelope("<RESULT status=\"OK\"/>", "<ORDER_ID>4712</ORDER_ID>")));
    m_script.shown.clear();
    const qsizetype postedBefore = proxy.requests().size();
    passWizard(QStringLiteral("Повтор третьего"), true);
    QCOMPARE(m_errors, QStringList());
    const auto repeated = proxy.requests();
    QCOMPARE(repeated.size(), postedBefore + 1);
    const QByteArray body = repeated.last().raw;
    QVERIFY(body.contains("items[0][id]=100&"));
    QVERIFY(body.contains("&items[0][quantity]=2&items[0][discount]=10&"));
    QVERIFY(body.contains("items[1][id]=102&"));
    QVERIFY(body.contains("&items[1][quantity]=1&"));
    QVERIFY(!body.contains("items[2]"));
    QCOMPARE(ordersGridOf(m_form.get())->model()->rowCount(), 4);
    QCOMPARE(ordersCell(0, OrdersPage::ColNumber).data().toString(), QStringLiteral("4712"));
    QCOMPARE(
        ordersButtonsOf(m_form.get(), QStringLiteral("actionsDelegate"))->maskOf(ordersCell(0, OrdersPage::ColExport)),
        OrdersPage::OrderBtnNoSend);
    QCOMPARE(ordersCell(0, OrdersPage::ColSum).data().toString(), QStringLiteral("дог."));
}

// The widget that has the keyboard in `window`.
static QWidget *keyboardIn(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && focus->window() == window ? focus : window->focusWidget();
}

// Tab until `target` has the keyboard; false when it never comes.
static bool tabTo(QWidget *window, QWidget *target)
{
    for (int i = 0; i < 20 && keyboardIn(window) != target; ++i)
        QTest::keyClick(keyboardIn(window), Qt::Key_Tab);
    return keyboardIn(window) == target;
}

void TestRoadOfAnOrder::wholeRoadByKeyboard()
{
    TestDataHome home;
    QVERIFY(kit::putPriceList(home));
    LoopbackServer proxy;
    startMainWindow();
    AppData &data = *m_form->data();
    // Set-up: the proxy and one requisites entry; the cart is empty.
    typeProxy(proxy);
    kit::fill(data.user().requisites(), {{{u"NAME"_s, u"ООО Ветеринар"_s}, {u"INN"_s, u"7701234567"_s}}});
    data.user().requisites().first();
    QVERIFY(data.cart().table().isEmpty());
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

    // From here on only keys. Ctrl+F and Down lead into the price list, onto the group.
    PricePage *page = pricePageOf(m_form.get());
    auto *grid = child<GridTreeView>(page, QStringLiteral("priceView"));
    QTest::keyClick(keyboardIn(m_form.get()), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(keyboardIn(m_form.get()), Qt::Key_Down);
    QCOMPARE(keyboardIn(m_form.get()), grid);
    QVERIFY(page->priceModel()->isGroup(grid->currentIndex()));
    // Open the group, go to its first item and along it to the add cell; add it and
    // the item below it.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(grid->currentIndex().column(), int(PricePage::ItemAdd));
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(data.cart().table().recordCount(), 2);
    QCOMPARE(keyboardIn(m_form.get()), grid);

    // "Оформить" and the four pages of the wizard.
    proxy.enqueue(Reply::xml(kit::vendorEnvelope("<RESULT status=\"OK\"/>", "<ORDER_ID>4712</ORDER_ID>")));
    bool seen = false;
    QStringList steps;
    kit::whenModal<OrderWizard>(this, &seen, [&](OrderWizard *w) {
        // Page 1, the cart: Enter presses "Далее".
        QTest::keyClick(keyboardIn(w), Qt::Key_Return);
        steps << QString::number(w->currentPage());
        // Page 2, the requisites: the one choice is taken; Enter again.
        if (kit::requisitesChoices(w).size() != 1 || !kit::requisitesChoices(w).at(0)->isChecked())
            return w->reject();
        QTest::keyClick(keyboardIn(w), Qt::Key_Return);
        steps << QString::number(w->currentPage());
        // Page 3, the notes: typed, then Tab to "Далее" and Space.
        if (keyboardIn(w) != kit::child<QPlainTextEdit>(w, u"notesEdit"_s))
            return w->reject();
        kit::typeText(keyboardIn(w), QStringLiteral("По клавишам"));
        if (!tabTo(w, kit::child<QPushButton>(w, u"notesNextButton"_s)))
            return w->reject();
        QTest::keyClick(keyboardIn(w), Qt::Key_Space);
        steps << QString::number(w->currentPage());
        // Page 4: Tab to "Отправить", Space.
        if (!tabTo(w, kit::child<QPushButton>(w, u"sendButton"_s)))
            return w->reject();
        steps << u"send"_s;
        QTest::keyClick(keyboardIn(w), Qt::Key_Space);
    });
    QVERIFY(tabTo(m_form.get(), kit::child<QPushButton>(page, u"orderButton"_s)));
    QTest::keyClick(keyboardIn(m_form.get()), Qt::Key_Space);

    QVERIFY(seen);
    QCOMPARE(steps, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"send"_s}));
    QCOMPARE(m_errors, QStringList());
    const auto posted = proxy.requests();
    QCOMPARE(posted.size(), 1);
    QVERIFY(posted.at(0).raw.contains("&items[0][quantity]=1&"));
    QVERIFY(posted.at(0).raw.contains("&items[1][quantity]=1&"));
    QCOMPARE(data.user().orders().recordCount(), 1);
    QCOMPARE(data.user().orders().valueAt(0, u"NUMBER").toString(), u"4712"_s);
    QCOMPARE(data.user().orders().valueAt(0, u"NOTES").toString(), u"По клавишам"_s);
    QVERIFY(data.cart().table().isEmpty());
    m_form.reset();
}

QTEST_MAIN(TestRoadOfAnOrder)
#include "tst_roadofanorder.moc"
