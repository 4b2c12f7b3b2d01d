#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/CardListView.h"
#include "app/CartGrid.h"
#include "app/GridTableView.h"
#include "app/GridTreeView.h"
#include "app/OrderWizard.h"
#include "app/OrdersPage.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "app/RequisitesPage.h"
#include "app/TableModel.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;

// The grids by keyboard (arrows over every cell, buttons inside a cell, Tab out of
// the grid, editors that wait to be asked) and by screen reader (a cell's buttons as
// its accessible actions), on the real pages over a small price list.
class TestGridKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void priceGridArrowsReachEveryCell_data();
    void priceGridArrowsReachEveryCell();
    void addKeepsTheKeyboardInThePriceList();
    void cartKeysMoveEditAndDelete();
    void cartEditorEnterAndEscape_data();
    void cartEditorEnterAndEscape();
    void tabIntoCartLandsOnCount_data();
    void tabIntoCartLandsOnCount();
    void keyboardInCartShowsCurrentLine_data();
    void keyboardInCartShowsCurrentLine();
    void focusedButtonIsFramed();
    void cellButtonsAreAccessibleActions_data();
    void cellButtonsAreAccessibleActions();
    void gridTextWithAmpersandReadAsTyped_data();
    void gridTextWithAmpersandReadAsTyped();

private:
    PricePage *showPricePage();
    // The price page or the order wizard, shown and active; its cart grid.
    CartGrid *showCart(const QString &where);
    GridTreeView *priceGrid() const { return kit::child<GridTreeView>(m_page.get(), u"priceView"_s); }
    QModelIndex itemIndex(int itemId, int column) const;
    void fillOrderAndRequisites(const QString &name);

    ScriptedPrompts::Script m_script;
    std::unique_ptr<kit::LoadedData> m_module;
    std::unique_ptr<QWidget> m_page;
    QStringList m_errors;
};

void TestGridKeys::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestGridKeys::init()
{
    m_script = {};
    m_errors.clear();
    m_module = std::make_unique<kit::LoadedData>(&m_script);
}

void TestGridKeys::cleanup()
{
    m_page.reset();
    m_module.reset();
}

PricePage *TestGridKeys::showPricePage()
{
    auto *page = new PricePage(*m_module->data);
    m_page.reset(page);
    page->resize(1000, 500);
    page->show();
    if (!QTest::qWaitForWindowExposed(page))
        return nullptr;
    page->activateWindow();
    if (!QTest::qWaitForWindowActive(page))
        return nullptr;
    return page;
}

CartGrid *TestGridKeys::showCart(const QString &where)
{
    if (where == u"price")
        return showPricePage() ? kit::cartGrid(m_page.get()) : nullptr;
    m_page = std::make_unique<OrderWizard>(*m_module->data, nullptr);
    m_page->show();
    if (!QTest::qWaitForWindowExposed(m_page.get()))
        return nullptr;
    m_page->activateWindow();
    if (!QTest::qWaitForWindowActive(m_page.get()))
        return nullptr;
    return kit::cartGrid(m_page.get());
}

QModelIndex TestGridKeys::itemIndex(int itemId, int column) const
{
    auto *page = static_cast<PricePage *>(m_page.get());
    const int row = m_module->data->price().items().findRow(u"ID", itemId);
    return page->priceModel()->indexOfTableRow(row, column);
}

void TestGridKeys::fillOrderAndRequisites(const QString &name)
{
    using H = QHash<QString, QVariant>;
    AppData &data = *m_module->data;
    kit::fill(data.user().requisites(), {H{{u"NAME"_s, name}, {u"INN"_s, u"7701"_s}}});
    kit::fill(data.user().orders(),
              {H{{u"NAME"_s, name},
                 {u"DATETIME"_s, QDateTime(QDate(2026, 12, 1), QTime(10, 0))},
                 {u"Price"_s, u"200,00 руб."_s},
                 {u"PosCount"_s, 1}}});
    data.user().orders().first();
    data.user().requisites().first();
}

void TestGridKeys::priceGridArrowsReachEveryCell_data()
{
    QTest::addColumn<QList<int>>("keys"); // typed on the grid, starting on the closed group
    QTest::addColumn<int>("itemId"); // the current row's item; 0 = the group row
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QList<int>>("cart"); // item ids in the cart afterwards

    using K = QList<int>;
    using C = QList<int>;
    const int r = Qt::Key_Right;
    const int l = Qt::Key_Left;
    const int add = PricePage::ItemAdd;
    QTest::newRow("Right opens the group") << K{r} << 0 << 0 << true << C{};
    QTest::newRow("Enter opens the group") << K{Qt::Key_Return} << 0 << 0 << true << C{};
    QTest::newRow("Right on the open group goes to its first item")
        << K{r, r} << int(kit::kRubItem) << 0 << true << C{};
    QTest::newRow("Right walks the item's cells to the add cell")
        << K{r, r, r, r, r, r} << int(kit::kRubItem) << add << true << C{};
    QTest::newRow("Right stops at the add cell, the hidden columns are passed")
        << K{r, r, r, r, r, r, r, r, r} << int(kit::kRubItem) << add << true << C{};
    QTest::newRow("Space on the add cell adds the item")
        << K{r, r, r, r, r, r, Qt::Key_Space} << int(kit::kRubItem) << add << true << C{kit::kRubItem};
    QTest::newRow("Down keeps the add column, Enter adds")
        << K{r, r, r, r, r, r, Qt::Key_Down, Qt::Key_Enter} << int(kit::kDollarItem) << add << true
        << C{kit::kDollarItem};
    QTest::newRow("Up to the group and down again keeps the column")
        << K{r, r, r, r, r, r, Qt::Key_Up, Qt::Key_Down} << int(kit::kRubItem) << add << true << C{};
    QTest::newRow("Left from the add cell goes back a cell")
        << K{r, r, r, r, r, r, l} << int(kit::kRubItem) << int(PricePage::ItemPrice) << true << C{};
    QTest::newRow("Left from the first cell goes up to the group") << K{r, r, l} << 0 << 0 << true << C{};
    QTest::newRow("Left on the open group closes it") << K{r, r, l, l} << 0 << 0 << false << C{};
}

void TestGridKeys::priceGridArrowsReachEveryCell()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, itemId);
    QFETCH(int, column);
    QFETCH(bool, open);
    QFETCH(QList<int>, cart);
    PricePage *page = showPricePage();
    QVERIFY(page);
    GridTreeView *grid = priceGrid();
    grid->setFocus();
    grid->setCurrentIndex(page->priceModel()->index(0, 0));

    for (int key : keys)
        QTest::keyClick(grid, Qt::Key(key));

    const QModelIndex current = grid->currentIndex();
    const int tableRow = page->priceModel()->tableRowOf(current);
    QCOMPARE(tableRow < 0 ? 0 : m_module->data->price().items().valueAt(tableRow, u"ID").toInt(), itemId);
    QCOMPARE(current.column(), column);
    QCOMPARE(grid->isExpanded(page->priceModel()->index(0, 0)), open);
    QList<int> inCart;
    for (int i = 0; i < m_module->data->cart().table().recordCount(); ++i)
        inCart << m_module->data->cart().table().valueAt(i, u"ItemID").toInt();
    QCOMPARE(inCart, cart);
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(m_errors, QStringList());
}

void TestGridKeys::addKeepsTheKeyboardInThePriceList()
{
    PricePage *page = showPricePage();
    QVERIFY(page);
    GridTreeView *grid = priceGrid();
    CartGrid *cart = kit::cartGrid(page);
    grid->setFocus();
    grid->expandAll();
    grid->setCurrentIndex(itemIndex(kit::kRubItem, PricePage::ItemAdd));

    // Each add makes the new line the cart's current one; the keyboard stays put.
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(m_module->data->cart().table().recordCount(), 2);
    QCOMPARE(cart->currentIndex().row(), 1);
    QCOMPARE(QApplication::focusWidget(), grid);
    // The next keys move in the price list and change no count.
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(grid->currentIndex(), itemIndex(kit::kAgreementItem, PricePage::ItemAdd));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(m_module->data->cart().table().valueAt(i, u"Count").toInt(), 1);
    QCOMPARE(m_errors, QStringList());
}

void TestGridKeys::cartKeysMoveEditAndDelete()
{
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    PricePage *page = showPricePage();
    QVERIFY(page);
    CartGrid *cart = kit::cartGrid(page);
    MemTable *lines = &m_module->data->cart().table();
    auto counts = [lines] {
        QList<int> c;
        for (int i = 0; i < lines->recordCount(); ++i)
            c << lines->valueAt(i, u"Count").toInt();
        return c;
    };

    // Tab goes from the price list into the cart, the count editors are passed by.
    priceGrid()->setFocus();
    QTest::keyClick(priceGrid(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cart);
    cart->setCurrentIndex(cart->model()->index(0, PricePage::CartCount));
    QCOMPARE(QApplication::focusWidget(), cart);

    // Up and Down move between the lines and leave the counts alone.
    QTest::keyClick(cart, Qt::Key_Down);
    QCOMPARE(cart->currentIndex().row(), 1);
    QTest::keyClick(cart, Qt::Key_Up);
    QTest::keyClick(cart, Qt::Key_Up);
    QCOMPARE(cart->currentIndex().row(), 0);
    QCOMPARE(counts(), (QList<int>{1, 1}));
    QCOMPARE(QApplication::focusWidget(), cart);

    // Typing a digit opens the count editor and replaces the count; Enter gives the
    // keyboard back to the grid.
    QTest::keyClick(cart, Qt::Key_5);
    auto *editor = qobject_cast<QAbstractSpinBox *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor, cart->indexWidget(cart->model()->index(0, PricePage::CartCount)));
    QCOMPARE(counts(), (QList<int>{5, 1}));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), cart);
    QCOMPARE(counts(), (QList<int>{5, 1}));
    // F2 opens it too; there Up counts up, and Tab leaves the grid.
    QTest::keyClick(cart, Qt::Key_F2);
    editor = qobject_cast<QAbstractSpinBox *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Up);
    QCOMPARE(counts(), (QList<int>{6, 1}));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), kit::child<QPushButton>(page, u"orderButton"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), cart);

    // Right reaches the delete button past the amount; Space deletes the line and the
    // keyboard stays in the cart, on the line that took its place.
    cart->setCurrentIndex(cart->model()->index(0, PricePage::CartCount));
    QTest::keyClick(cart, Qt::Key_Right);
    QCOMPARE(cart->currentIndex().column(), int(PricePage::CartDel));
    QTest::keyClick(cart, Qt::Key_Left);
    QCOMPARE(cart->currentIndex().column(), int(PricePage::CartCount));
    QTest::keyClick(cart, Qt::Key_Right);
    QTest::keyClick(cart, Qt::Key_Space);
    QCOMPARE(lines->recordCount(), 1);
    QCOMPARE(lines->valueAt(0, u"ItemID").toInt(), int(kit::kDollarItem));
    QCOMPARE(QApplication::focusWidget(), cart);
    QCOMPARE(cart->currentIndex().row(), 0);
    QTest::keyClick(cart, Qt::Key_Delete);
    QCOMPARE(lines->recordCount(), 0);
    QCOMPARE(QApplication::focusWidget(), cart);
    QCOMPARE(m_errors, QStringList());
}

// Keys in an open count or discount editor of either cart: Enter ends the edit with what
// was typed, Escape puts back what the cell had; either way the keyboard goes back to the
// grid and no further (the wizard neither turns the page nor closes).
void TestGridKeys::cartEditorEnterAndEscape_data()
{
    QTest::addColumn<QString>("where"); // "price": the price page's cart; "wizard": its page 1
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("before"); // the line's value before the edit (null: none)
    QTest::addColumn<QString>("typed"); // on the grid's cell, which opens the editor
    QTest::addColumn<int>("key"); // the key that ends the edit
    QTest::addColumn<QVariant>("after"); // the line's value then

    const int priceCount = PricePage::CartCount;
    const int count = OrderWizard::CartCount;
    const int discount = OrderWizard::CartDiscount;
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const char *name = key == Qt::Key_Return ? "Return" : "Enter";
        QTest::addRow("price page, count, %s keeps it", name)
            << u"price"_s << priceCount << QVariant(2) << u"45"_s << key << QVariant(45);
        QTest::addRow("wizard, count, %s keeps it", name)
            << u"wizard"_s << count << QVariant(2) << u"45"_s << key << QVariant(45);
        QTest::addRow("wizard, discount, %s keeps it", name)
            << u"wizard"_s << discount << QVariant(5.0) << u"12,5"_s << key << QVariant(12.5);
    }
    QTest::newRow("price page, count, Escape restores it")
        << u"price"_s << priceCount << QVariant(2) << u"45"_s << int(Qt::Key_Escape) << QVariant(2);
    QTest::newRow("wizard, count, Escape restores it")
        << u"wizard"_s << count << QVariant(2) << u"45"_s << int(Qt::Key_Escape) << QVariant(2);
    QTest::newRow("wizard, discount, Escape restores it")
        << u"wizard"_s << discount << QVariant(5.0) << u"12,5"_s << int(Qt::Key_Escape) << QVariant(5.0);
    QTest::newRow("wizard, no discount, Escape leaves none")
        << u"wizard"_s << discount << QVariant() << u"7"_s << int(Qt::Key_Escape) << QVariant();
}

void TestGridKeys::cartEditorEnterAndEscape()
{
    QFETCH(QString, where);
    QFETCH(int, column);
    QFETCH(QVariant, before);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QVariant, after);
    m_module->addToCart(kit::kRubItem, 2);
    m_module->addToCart(kit::kDollarItem);
    MemTable &lines = m_module->data->cart().table();
    const QString field = column == OrderWizard::CartDiscount && where == u"wizard" ? u"Discount"_s : u"Count"_s;
    if (field == u"Discount") {
        // The wizard takes its discounts from the remembered ones when it opens.
        if (before.isValid())
            kit::fill(m_module->data->user().discounts(), {{{u"ID"_s, int(kit::kRubItem)}, {u"DISCOUNT"_s, before}}});
    }
    CartGrid *cart = showCart(where);
    QVERIFY(cart);
    QCOMPARE(lines.valueAt(0, field), before);
    cart->setFocus();
    const QModelIndex cell = cart->model()->index(0, column);
    cart->setCurrentIndex(cell);

    // Typing on the cell opens its editor and replaces the value, written at once.
    kit::typeText(cart, typed.left(1));
    auto *editor = qobject_cast<QAbstractSpinBox *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor, cart->indexWidget(cell));
    kit::typeText(editor, typed.mid(1));
    QVERIFY(lines.valueAt(0, field) != before);

    QTest::keyClick(editor, Qt::Key(key));
    QTRY_COMPARE(QApplication::focusWidget(), cart);
    QCOMPARE(lines.valueAt(0, field), after);
    QCOMPARE(lines.valueAt(1, u"Count"_s), QVariant(1));
    QCOMPARE(cart->currentIndex(), cell);
    // The editor stays in its cell and shows the value.
    QCOMPARE(cart->indexWidget(cell), editor);
    const QString shown =
        after.isValid() ? QLocale().toString(after.toDouble(), 'f', field == u"Count" ? 0 : 2) : QString();
    QCOMPARE(editor->text(), shown);
    if (auto *wizard = qobject_cast<OrderWizard *>(m_page.get())) {
        QVERIFY(wizard->isVisible());
        QCOMPARE(wizard->currentPage(), int(OrderWizard::Page1));
        // With no editor open, Enter is the wizard's "Далее >" as before.
        QTest::keyClick(cart, Qt::Key_Return);
        QCOMPARE(wizard->currentPage(), int(OrderWizard::Page2));
    }
    QCOMPARE(m_errors, QStringList());
}

// Tab from the control before the cart (Shift+Tab from the one after it) lands on the
// current line's count, whichever cell of the line was current before.
void TestGridKeys::tabIntoCartLandsOnCount_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("leftOn"); // the cart's current column before the keyboard left it
    QTest::addColumn<bool>("backwards");

    QTest::newRow("price page, from the price list") << u"price"_s << -1 << false;
    QTest::newRow("price page, left on a delete button") << u"price"_s << int(PricePage::CartDel) << false;
    QTest::newRow("price page, back from the order button") << u"price"_s << int(PricePage::CartDel) << true;
    QTest::newRow("wizard, back from Отмена") << u"wizard"_s << -1 << true;
    QTest::newRow("wizard, left on a delete button") << u"wizard"_s << int(OrderWizard::CartDel) << true;
}

void TestGridKeys::tabIntoCartLandsOnCount()
{
    QFETCH(QString, where);
    QFETCH(int, leftOn);
    QFETCH(bool, backwards);
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    m_module->data->cart().table().setCurrentRow(0);
    CartGrid *cart = showCart(where);
    QVERIFY(cart);
    if (leftOn >= 0)
        cart->setCurrentIndex(cart->model()->index(0, leftOn));

    QWidget *from = nullptr;
    if (where == u"price")
        from =
            backwards ? static_cast<QWidget *>(kit::child<QPushButton>(m_page.get(), u"orderButton"_s)) : priceGrid();
    else
        from = kit::child<QPushButton>(m_page.get(), u"cartCancelButton"_s);
    from->setFocus();
    QCOMPARE(QApplication::focusWidget(), from);
    QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab);

    QCOMPARE(QApplication::focusWidget(), cart);
    QCOMPARE(cart->currentIndex(), cart->model()->index(0, OrderWizard::CartCount));
    // Typing goes into that count at once.
    QTest::keyClick(cart, Qt::Key_4);
    QCOMPARE(m_module->data->cart().table().valueAt(0, u"Count"_s), QVariant(4));
    QCOMPARE(m_errors, QStringList());
}

// A long cart scrolled away from its current line: the keyboard coming back brings the
// line into sight, in either cart.
void TestGridKeys::keyboardInCartShowsCurrentLine_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("price page") << u"price"_s;
    QTest::newRow("wizard") << u"wizard"_s;
}

void TestGridKeys::keyboardInCartShowsCurrentLine()
{
    QFETCH(QString, where);
    MemTable &lines = m_module->data->cart().table();
    QList<QHash<QString, QVariant>> rows;
    for (int i = 0; i < 60; ++i)
        rows.append({{u"ItemID"_s, 1000 + i},
                     {u"ItemName"_s, u"Товар %1"_s.arg(i + 1)},
                     {u"ItemPrice"_s, 10.0},
                     {u"Count"_s, 1},
                     {u"CurrId"_s, 1}});
    kit::fill(lines, rows);
    lines.setCurrentRow(2);
    CartGrid *cart = showCart(where);
    QVERIFY(cart);
    cart->setCurrentIndex(cart->model()->index(2, OrderWizard::CartCount));
    QVERIFY(cart->verticalScrollBar()->maximum() > 0); // the cart does not fit
    cart->verticalScrollBar()->setValue(cart->verticalScrollBar()->maximum());
    const auto inSight = [cart] { return cart->viewport()->rect().contains(cart->visualRect(cart->currentIndex())); };
    QVERIFY(!inSight());

    QWidget *from = where == u"price" ? static_cast<QWidget *>(priceGrid())
                                      : kit::child<QPushButton>(m_page.get(), u"cartCancelButton"_s);
    from->setFocus();
    QTest::keyClick(from, where == u"price" ? Qt::Key_Tab : Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), cart);
    QCOMPARE(cart->currentIndex(), cart->model()->index(2, OrderWizard::CartCount));
    QVERIFY(inSight());
}

void TestGridKeys::focusedButtonIsFramed()
{
    fillOrderAndRequisites(u"ООО Альфа"_s);
    m_page = std::make_unique<OrdersPage>(*m_module->data);
    m_page->resize(1000, 300);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    auto *grid = kit::child<GridTableView>(m_page.get(), u"orderView"_s);
    auto *actions = kit::child<ButtonDelegate>(m_page.get(), u"actionsDelegate"_s);
    const QModelIndex cell = grid->model()->index(0, OrdersPage::ColExport);
    grid->setFocus();
    grid->setCurrentIndex(cell);
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.rect = grid->visualRect(cell);
    QHash<int, QRect> rectOf;
    for (const auto &[button, rect] : actions->placedButtons(option, cell))
        rectOf.insert(button, rect);
    auto picture = [grid](const QRect &r) { return grid->viewport()->grab(r).toImage(); };

    // The frame follows the keyboard from "Отправить" to the export and on.
    QCOMPARE(actions->focusedButton(cell), int(OrdersPage::ActionSend));
    const QImage sendFocused = picture(rectOf[OrdersPage::ActionSend]);
    const QImage exportPlain = picture(rectOf[OrdersPage::ActionExport]);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(actions->focusedButton(cell), int(OrdersPage::ActionExport));
    QVERIFY(picture(rectOf[OrdersPage::ActionSend]) != sendFocused);
    QVERIFY(picture(rectOf[OrdersPage::ActionExport]) != exportPlain);
    // A picture of it for the documentation, when asked for.
    if (const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS"); !shots.isEmpty())
        QVERIFY(m_page->grab().save(shots + u"/orders-keyboard-focus.png"));
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(picture(rectOf[OrdersPage::ActionExport]), exportPlain);
    // Without the keyboard in the grid no button has the frame.
    const QImage deleteFocused = picture(rectOf[OrdersPage::ActionDelete]);
    grid->clearFocus();
    QVERIFY(picture(rectOf[OrdersPage::ActionDelete]) != deleteFocused);
}

// Which page, which cell: "price" (the add cell of the first item), "cart" (the
// delete cell of the first line), "orders" (the actions and the contents cells of the
// order), "requisites" (the card).
void TestGridKeys::cellButtonsAreAccessibleActions_data()
{
    // The buttons of an unsent order's actions cell, then the entries of its "…" menu.
    const QStringList kOrderActions{u"Отправить"_s,       u"Экспорт заказа в Word"_s,  u"Удалить заказ"_s,
                                    u"Другие действия"_s, u"Экспорт заказа в Excel"_s, u"Повторить"_s,
                                    u"Печать"_s,          u"Сохранить в PDF"_s};
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("buttons"); // the cell's actions before "SetFocus"
    QTest::addColumn<QString>("invoked");
    QTest::addColumn<QString>("asked"); // the prompt the action shows, "" for none
    QTest::addColumn<int>("cartLines"); // afterwards

    QTest::newRow("price list add") << u"price"_s << QStringList{u"Добавить к заказу"_s} << u"Добавить к заказу"_s
                                    << QString() << 2;
    QTest::newRow("cart delete") << u"cart"_s << QStringList{u"Удалить из заказа"_s} << u"Удалить из заказа"_s
                                 << QString() << 0;
    QTest::newRow("orders actions, export")
        << u"orders"_s << kOrderActions << u"Экспорт заказа в Word"_s << u"save"_s << 1;
    QTest::newRow("orders actions, delete") << u"orders"_s << kOrderActions << u"Удалить заказ"_s << u"confirm"_s << 1;
    QTest::newRow("orders actions, Excel export")
        << u"orders"_s << kOrderActions << u"Экспорт заказа в Excel"_s << u"save"_s << 1;
    // An entry of the "…" menu straight from the cell, without opening the menu.
    QTest::newRow("orders actions, PDF from the menu's entry")
        << u"orders"_s << kOrderActions << u"Сохранить в PDF"_s << u"save"_s << 1;
    QTest::newRow("orders actions, the menu itself")
        << u"orders"_s << kOrderActions << u"Другие действия"_s << QString() << 1;
    QTest::newRow("orders contents") << u"orders contents"_s << QStringList{u"Состав"_s} << QString() << QString() << 1;
    QTest::newRow("requisites card, delete") << u"requisites"_s << QStringList{u"Изменить"_s, u"Удалить реквизиты"_s}
                                             << u"Удалить реквизиты"_s << u"message"_s << 1;
}

void TestGridKeys::cellButtonsAreAccessibleActions()
{
    QFETCH(QString, where);
    QFETCH(QStringList, buttons);
    QFETCH(QString, invoked);
    QFETCH(QString, asked);
    QFETCH(int, cartLines);
    m_module->addToCart(kit::kRubItem);
    fillOrderAndRequisites(u"ООО Альфа"_s);

    QAbstractItemView *view = nullptr;
    QModelIndex cell;
    if (where == u"price" || where == u"cart") {
        QVERIFY(showPricePage());
        if (where == u"price") {
            view = priceGrid();
            priceGrid()->expandAll();
            cell = itemIndex(kit::kDollarItem, PricePage::ItemAdd);
        } else {
            view = kit::cartGrid(m_page.get());
            cell = view->model()->index(0, PricePage::CartDel);
        }
    } else if (where.startsWith(u"orders")) {
        m_page = std::make_unique<OrdersPage>(*m_module->data);
        m_page->resize(1000, 400);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        view = kit::child<GridTableView>(m_page.get(), u"orderView"_s);
        cell = view->model()->index(0, where == u"orders" ? OrdersPage::ColExport : OrdersPage::ColSostav);
    } else {
        m_page = std::make_unique<RequisitesPage>(*m_module->data);
        m_page->resize(800, 400);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        view = kit::child<CardListView>(m_page.get(), u"cardView"_s);
        cell = view->model()->index(0, 0);
    }
    QVERIFY(cell.isValid());

    // The cell as a screen reader finds it: through the grid's table.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(view);
    QVERIFY(grid);
    QAccessibleTableInterface *table = grid->tableInterface();
    QVERIFY(table);
    const QRect cellRect = view->visualRect(cell);
    const QRect onScreen(view->viewport()->mapToGlobal(cellRect.topLeft()), cellRect.size());
    QAccessibleInterface *found = nullptr;
    for (int r = 0; r < table->rowCount() && !found; ++r) {
        QAccessibleInterface *c = table->cellAt(r, cell.column());
        if (c && c->rect() == onScreen)
            found = c;
    }
    QVERIFY(found);
    QCOMPARE(found->parent(), grid);
    QCOMPARE(found->tableCellInterface()->rowIndex(), cell.parent().isValid() ? cell.row() + 1 : cell.row());
    QCOMPARE(grid->child(grid->indexOfChild(found)), found);
    QAccessibleActionInterface *actions = found->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), buttons + QStringList{QAccessibleActionInterface::setFocusAction()});

    if (!invoked.isEmpty()) {
        // No mouse and no key: the action itself presses the button.
        actions->doAction(invoked);
        QCOMPARE(m_script.shown.isEmpty() ? QString() : m_script.shown.at(0).kind, asked);
        if (invoked == u"Другие действия") {
            QMenu *menu = kit::child<ButtonDelegate>(m_page.get(), u"actionsDelegate"_s)->openMenu();
            QVERIFY(menu && menu->isVisible());
            menu->close();
        }
        QCOMPARE(m_module->data->cart().table().recordCount(), cartLines);
    }
    QCOMPARE(m_errors, QStringList());
}

void TestGridKeys::gridTextWithAmpersandReadAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ampersand") << u"ООО \"Ветеринар & Ко\""_s;
    QTest::newRow("double ampersand") << u"А && Б"_s;
    QTest::newRow("trailing ampersand") << u"Ромашка &"_s;
    QTest::newRow("ampersand before a letter") << u"&Альфа"_s;
}

// Grid cells never read "&" as a shortcut mark: the group, item, cart, order and
// card texts are shown and read out as typed.
void TestGridKeys::gridTextWithAmpersandReadAsTyped()
{
    QFETCH(QString, name);
    AppData &data = *m_module->data;
    QVERIFY(data.price().items().locate(u"ID", int(kit::kRubItem)));
    data.price().items().edit();
    data.price().items().setValue(u"NAME", name);
    data.price().items().post();
    QVERIFY(data.price().categories().locate(u"ID", 10));
    data.price().categories().edit();
    data.price().categories().setValue(u"NAME", name);
    data.price().categories().post();
    m_module->addToCart(kit::kRubItem);
    fillOrderAndRequisites(name);

    auto spokenName = [](QAbstractItemView *view, const QModelIndex &index) {
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(view);
        auto *g = grid->tableInterface();
        for (int r = 0; r < g->rowCount(); ++r) {
            QAccessibleInterface *c = g->cellAt(r, index.column());
            if (c && c->text(QAccessible::Name).contains(index.data().toString()))
                return c->text(QAccessible::Name);
        }
        return QString();
    };

    QVERIFY(showPricePage());
    priceGrid()->expandAll();
    QCOMPARE(itemIndex(kit::kRubItem, PricePage::ItemName).data().toString(), name);
    QCOMPARE(spokenName(priceGrid(), itemIndex(kit::kRubItem, PricePage::ItemName)), name);
    QCOMPARE(static_cast<PricePage *>(m_page.get())->priceModel()->groupName(0), name);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(priceGrid())->tableInterface()->cellAt(0, 0)->text(QAccessible::Name),
        name);
    CartGrid *cart = kit::cartGrid(m_page.get());
    QCOMPARE(spokenName(cart, cart->model()->index(0, PricePage::CartName)), name);

    m_page = std::make_unique<OrdersPage>(*m_module->data);
    m_page->show();
    auto *orders = kit::child<GridTableView>(m_page.get(), u"orderView"_s);
    QCOMPARE(spokenName(orders, orders->model()->index(0, OrdersPage::ColName)), name);

    m_page = std::make_unique<RequisitesPage>(*m_module->data);
    m_page->show();
    auto *cards = kit::child<CardListView>(m_page.get(), u"cardView"_s);
    QVERIFY(spokenName(cards, cards->model()->index(0, 0)).contains(name));
}

QTEST_MAIN(TestGridKeys)
#include "tst_gridkeys.moc"
