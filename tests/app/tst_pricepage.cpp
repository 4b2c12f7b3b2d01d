/*
 * Drives the price page end to end. A fixture fills in-memory currency, category and item tables,
 * builds the page over them, and works it through its named child controls with mouse clicks, key
 * presses, tooltips and pixel grabs. Each test builds a fresh fixture, so the only state shared
 * between tests is the Russian default locale set once in initTestCase. Checks read both the
 * widgets and the AppData tables underneath, so a change on either side shows up here.
 */
#include "app/ButtonDelegate.h"
#include "app/CartGrid.h"
#include "app/CellDelegate.h"
#include "app/GridTableView.h"
#include "app/GridTreeView.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "app/TableModel.h"
#include "data/AppData.h"
#include "data/Cp1251.h"
#include "support/data/ScriptedPrompts.h"
#include "support/data/TestEnv.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace Qt::StringLiterals;

// Currencies: 1 roubles (main, rate 1), 2 dollars (rate 30).
// Categories: 1 "Шампуни", 2 "Витамины", 3 "Шампуни" again.
// Items (table rows): 0 A 5 руб. in 1; 1 B $10 in 2; 2 C free of charge, no category;
// 3 D -1 руб. in 3; 4 E 7 руб. without a category id; 5 a long name in 1.
class PriceFixture
{
public:
    // All three price tables are opened before any row is appended, so every helper's append/post
    // has an open table to write to. Rows are posted in the order written, so table rows follow
    // item order: A is row 0 and the long name is row 5. locateMainCurrency is called only after
    // both currency rows are posted. items().first() leaves the first item current before the page
    // is built over the data.
    PriceFixture()
    {
        data = std::make_unique<AppData>();
        data->setPrompts(std::make_unique<ScriptedPrompts>(&script));
        data->price().currencies().open();
        data->price().categories().open();
        data->price().items().open();
        currency(1, true, {}, QStringLiteral("руб."), 1);
        currency(2, false, QStringLiteral("$"), {}, 30);
        category(1, QStringLiteral("Шампуни"));
        category(2, QStringLiteral("Витамины"));
        category(3, QStringLiteral("Шампуни"));
        item(10, 1, QStringLiteral("A"), 5.0, 1);
        item(11, 2, QStringLiteral("B"), 10.0, 2);
        // Category 99 has no category row. C therefore lands in the untitled group beside E, as
        // groupsByCategoryName checks. Its zero price is what the page shows as "дог.".
        item(12, 99, QStringLiteral("C"), 0.0, 1);
        item(13, 3, QStringLiteral("D"), -1.0, 1);
        // An invalid QVariant stores CATEGORY_ID as null rather than 0.
        item(14, QVariant(), QStringLiteral("E"), 7.0, 1);
        item(15, 1, QStringLiteral("Очень длинное наименование препарата, которое не помещается в колонку"), 3.0, 1);
        data->price().locateMainCurrency();
        data->price().items().first();

        // The page gets the data already loaded and a null parent, so it is a top-level window
        // that show() can expose. The resize gives the layout checks a known 900×500 to start
        // from.
        page = std::make_unique<PricePage>(*data, nullptr);
        page->resize(900, 500);
    }

    // Appends and posts one currency row. A null QString (from {}) becomes a null QVariant, so a
    // missing prefix or postfix is stored as null, not as an empty string. Roubles get rate 1 and
    // the main flag; dollars get rate 30, so $10 converts to 300 roubles in the cart.
    void currency(int id, bool main, const QString &prefix, const QString &postfix, double rate)
    {
        MemTable *t = &data->price().currencies();
        t->append();
        t->setValue(u"ID", id);
        t->setValue(u"IS_MAIN", main);
        t->setValue(u"PREFIX", prefix.isNull() ? QVariant() : QVariant(prefix));
        t->setValue(u"POSTFIX", postfix.isNull() ? QVariant() : QVariant(postfix));
        t->setValue(u"RATE", rate);
        t->post();
    }
    void category(int id, const QString &name)
    {
        MemTable *t = &data->price().categories();
        t->append();
        t->setValue(u"ID", id);
        t->setValue(u"NAME", name);
        t->post();
    }
    // Every item gets the same units, so a search for them matches all six items. categoryId is a
    // QVariant so that a null category can be stored.
    void item(int id, const QVariant &categoryId, const QString &name, double price, int currencyId)
    {
        MemTable *t = &data->price().items();
        t->append();
        t->setValue(u"ID", id);
        t->setValue(u"CATEGORY_ID", categoryId);
        t->setValue(u"NAME", name);
        t->setValue(u"UNITS", QStringLiteral("шт"));
        t->setValue(u"PRICE", price);
        t->setValue(u"CURRENCY_ID", currencyId);
        t->post();
    }

    // The page's controls, found by their names as a user finds them by their looks.
    template<class T = QWidget> T *child(const QString &name) const
    {
        // qFatal stops the whole run, not just one test, so a renamed control is reported at once.
        T *w = page->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    GridTreeView *itemView() const { return child<GridTreeView>(u"priceView"_s); }
    CartGrid *cart() const { return child<CartGrid>(u"cartView"_s); }
    QLabel *label(const QString &name) const { return child<QLabel>(name); }
    QPushButton *button(const QString &name) const { return child<QPushButton>(name); }

    // Returns whether the window was exposed. Callers wrap it in QVERIFY, because clicks and
    // geometry read before exposure mean nothing.
    bool show()
    {
        page->show();
        return QTest::qWaitForWindowExposed(page.get());
    }

    // Builds the style option a delegate needs to place its buttons. initFrom supplies the view's
    // palette, font and state; rect is the cell in viewport coordinates.
    static QStyleOptionViewItem optionFor(QAbstractItemView *view, const QModelIndex &index)
    {
        QStyleOptionViewItem opt;
        opt.initFrom(view);
        opt.rect = view->visualRect(index);
        return opt;
    }

    // Clicks the add button of an item, opening its group as a user would.
    void clickAdd(int itemRow)
    {
        GridTreeView *view = itemView();
        const QModelIndex idx = page->priceModel()->indexOfTableRow(itemRow, PricePage::ItemAdd);
        // Groups start collapsed, so the item's group is expanded and the cell scrolled into view
        // before its rect is read. The click lands on the centre of the first button the delegate
        // reports placing in that rect, in viewport coordinates, just like a user's click.
        view->expand(idx.parent());
        view->scrollTo(idx);
        const auto placed = page->addDelegate()->placedButtons(optionFor(view, idx), idx);
        QVERIFY(!placed.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, placed.first().second.center());
    }
    void clickDelete(int cartRow)
    {
        GridTableView *view = cart();
        // Works like clickAdd, but the cart is flat, so no group has to be opened first. The
        // delete delegate gives the button rects for the cart line.
        const QModelIndex idx = cart()->cartModel()->index(cartRow, PricePage::CartDel);
        const auto placed = cart()->deleteDelegate()->placedButtons(optionFor(view, idx), idx);
        QVERIFY(!placed.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, placed.first().second.center());
    }
    // Types a count into the editor of a cart line.
    void typeCount(int cartRow, int count)
    {
        const QModelIndex idx = cart()->cartModel()->index(cartRow, PricePage::CartCount);
        // The count editor is a persistent index widget (a spin box), not an editor opened on
        // demand. selectAll makes the typed digits replace the current count instead of joining
        // it: typing 12 over 1 gives 12, not 112.
        auto *editor = qobject_cast<QSpinBox *>(cart()->indexWidget(idx));
        QVERIFY(editor);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, QString::number(count));
    }
    QStringList cartTexts(int column) const
    {
        // Reads the cart model's display text for one column, one entry per cart line, in row
        // order.
        QStringList out;
        const TableModel *m = cart()->cartModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, column).data().toString();
        return out;
    }
    // Returns the items-table row holding that exact name. Tests pass it to indexOfTableRow to
    // reach the item's cells in the tree.
    int itemRowNamed(const QString &name) const { return data->price().items().findRow(u"NAME", name); }
    void describe(const QString &name, const QString &description)
    {
        // Makes the named item current, then edits and posts its DESCRIPTION, so the page sees an
        // ordinary table change. The search tests use this to give B and D text to match.
        data->price().items().setCurrentRow(itemRowNamed(name));
        data->price().items().edit();
        data->price().items().setValue(u"DESCRIPTION", description);
        data->price().items().post();
    }
    QLineEdit *search() const { return child<QLineEdit>(u"searchEdit"_s); }
    // The item names the grid shows, group by group, and the groups shown open.
    QStringList shownItems() const
    {
        // Walks the tree model, not the view, so items in collapsed groups count too. The order is
        // group order, then row order within each group.
        QStringList out;
        const PriceTreeModel *tree = page->priceModel();
        for (int g = 0; g < tree->rowCount(); ++g) {
            const QModelIndex group = tree->index(g, 0);
            for (int r = 0; r < tree->rowCount(group); ++r)
                out << tree->index(r, PricePage::ItemName, group).data().toString();
        }
        return out;
    }
    QStringList openGroups() const
    {
        // Unlike shownItems, this reads the view: a group counts only if the view has it expanded.
        // Each group is named by groupName, which is empty for the untitled group.
        QStringList out;
        const PriceTreeModel *tree = page->priceModel();
        for (int g = 0; g < tree->rowCount(); ++g) {
            if (itemView()->isExpanded(tree->index(g, 0)))
                out << tree->groupName(g);
        }
        return out;
    }
    int currentItemId() const
    {
        // tableRowOf gives a negative row when the current index is not an item, for example a
        // group row. The helper then reports -1 instead of reading the table.
        const int row = page->priceModel()->tableRowOf(itemView()->currentIndex());
        return row < 0 ? -1 : data->price().items().valueAt(row, u"ID").toInt();
    }

    // Members are built in declaration order and destroyed in reverse. home exists before data and
    // outlives it. page, which is given *data, is destroyed before data.
    TestDataHome home;
    // Holds the answers ScriptedPrompts gives and the prompts it records. Its address is handed to
    // the prompts object, so it is declared before data, which owns that object.
    ScriptedPrompts::Script script;
    std::unique_ptr<AppData> data;
    std::unique_ptr<PricePage> page;
};

class TestPricePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupsByCategoryName();
    void columnsAndLayout();
    void priceText_data();
    void priceText();
    void addButtonAddsTheClickedItem();
    void cartTotals_data();
    void cartTotals();
    void sumStripKeepsItsPlaces_data();
    void sumStripKeepsItsPlaces();
    void amountsFollowTheCurrentCurrency();
    void deletingLines();
    void orderButton_data();
    void orderButton();
    void clearButton();
    void hints_data();
    void hints();
    void countEditorsShowNoSelection();
    void searchShowsMatches_data();
    void searchShowsMatches();
    void searchHighlightsWhatItFound();
    void searchKeyboard();
    void clearingTheSearchRestoresTheView();
    void reloadKeepsTheView_data();
    void reloadKeepsTheView();
};

void TestPricePage::initTestCase()
{
    // Set once for the whole run. Every expected amount, such as "5,00 руб.", depends on the
    // Russian comma separator.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestPricePage::groupsByCategoryName()
{
    PriceFixture f;
    QVERIFY(f.show());
    PriceTreeModel *tree = f.page->priceModel();
    // The tester checks the tree model's consistency on every change for the rest of the test,
    // including the regrouping after the reload below.
    QAbstractItemModelTester tester(tree, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Same names share a group; items without a category form one untitled group.
    QStringList groups;
    for (int g = 0; g < tree->rowCount(); ++g) {
        groups << tree->index(g, 0).data().toString();
        QVERIFY2(!f.itemView()->isExpanded(tree->index(g, 0)), "groups start collapsed");
    }
    // A group's name runs across the grid: with a narrow first column it is still
    // painted in the columns beside it, and a click there is on the group.
    QHeaderView *header = f.itemView()->header();
    // Shrinks the first column to 30 px, too narrow for a group name. Any dark pixels in the first
    // 60 px of column 1 can then come only from the name running past its column.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, 30);
    QApplication::processEvents();
    const QRect row = f.itemView()->visualRect(tree->index(1, 0));
    // The group's rect ends where the visible header ends, so the row spans every column. A point
    // 5 px into column 1 hits the group's column-0 index.
    QCOMPARE(row.right() + 1, header->length() - header->offset());
    QCOMPARE(f.itemView()->indexAt(QPoint(header->sectionPosition(1) + 5, row.center().y())), tree->index(1, 0));
    const QImage shot = f.itemView()->viewport()->grab().toImage();
    // Counts pixels darker than mid grey (qGray below 128) in that 60 px strip of the group row.
    int dark = 0;
    for (int x = header->sectionPosition(1); x < header->sectionPosition(1) + 60; ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y)
            dark += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
    }
    QVERIFY2(dark > 0, "the group name is not painted beyond the first column");
    // The untitled group comes first. Categories 1 and 3 share the single "Шампуни" group because
    // their names match.
    QCOMPARE(groups, (QStringList{QString(), QStringLiteral("Витамины"), QStringLiteral("Шампуни")}));
    auto itemsOf = [&](int g) {
        QStringList out;
        for (int r = 0; r < tree->rowCount(tree->index(g, 0)); ++r)
            out << tree->index(r, 0, tree->index(g, 0)).data().toString();
        return out;
    };
    // C (category 99) and E (no category) both fall into the untitled group.
    QCOMPARE(itemsOf(0), (QStringList{QStringLiteral("C"), QStringLiteral("E")}));
    // Only the first two entries are compared, because the long-named item sits in this group too.
    QCOMPARE(itemsOf(2).mid(0, 2), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));

    // A reload of the price tables regroups.
    f.itemView()->expandAll();
    // Closing and reopening the items table drops its rows, so after F is appended the only item
    // is in category 2. The tree must rebuild to a single group even though every group was
    // expanded just before.
    f.data->price().items().close();
    f.data->price().items().open();
    f.item(20, 2, QStringLiteral("F"), 1.0, 1);
    QCOMPARE(tree->rowCount(), 1);
    QCOMPARE(tree->index(0, 0).data().toString(), QStringLiteral("Витамины"));
}

void TestPricePage::columnsAndLayout()
{
    PriceFixture f;
    QVERIFY(f.show());
    auto captions = [](QHeaderView *h) {
        QStringList out;
        // Collects the captions of visible sections only, so hidden model columns are left out.
        for (int c = 0; c < h->count(); ++c) {
            if (!h->isSectionHidden(c))
                out << h->model()->headerData(c, Qt::Horizontal).toString();
        }
        return out;
    };
    QHeaderView *items = f.itemView()->header();
    // The last caption is empty: the add-button column has no title.
    QCOMPARE(captions(items),
             (QStringList{QStringLiteral("Наименование"), QStringLiteral("Показания"), QStringLiteral("Ед.изм."),
                          QStringLiteral("Цена"), QString()}));
    QCOMPARE(items->sectionSize(PricePage::ItemUnits), 45);
    // At least its 85 px; wider where a marked price of five digits needs it.
    QVERIFY(items->sectionSize(PricePage::ItemPrice) >= 85);
    QCOMPARE(items->sectionSize(PricePage::ItemAdd), 23);
    QCOMPARE(items->sectionResizeMode(PricePage::ItemPrice), QHeaderView::Fixed);
    QHeaderView *cart = f.cart()->horizontalHeader();
    QCOMPARE(captions(cart),
             (QStringList{QStringLiteral("Наименование"), QStringLiteral("Кол-во"), QStringLiteral("Стоимость"),
                          QString()}));
    // Fixed cart widths: the count editor column is 47 px, the sub-total 88 px and the delete
    // button 23 px.
    QCOMPARE(cart->sectionSize(PricePage::CartCount), 47);
    QCOMPARE(cart->sectionSize(PricePage::CartSubTotal), 88);
    QCOMPARE(cart->sectionSize(PricePage::CartDel), 23);

    // The cart panel starts 331 wide and keeps its width when the window grows.
    QCOMPARE(f.child(u"cartPanel"_s)->width(), 331);
    QCOMPARE(f.child(u"cartSumStrip"_s)->height(), 64);
    // A 15 px handle. sumStripKeepsItsPlaces subtracts this width when it sets the splitter sizes.
    QCOMPARE(f.child<QSplitter>(u"splitter"_s)->handleWidth(), 15);
    QVERIFY(!f.child<QSplitter>(u"splitter"_s)->childrenCollapsible());
    f.page->resize(1200, 500);
    // qWait(0) lets the pending resize and layout events run before the width is read again.
    QTest::qWait(0);
    QCOMPARE(f.child(u"cartPanel"_s)->width(), 331);
    QCOMPARE(f.button(u"orderButton"_s)->size(), QSize(75, 25));
    // The order button is 75 px wide, so a 76 px step leaves a 1 px gap. With the clear button
    // ending 2 px from the strip's right edge, the clear button starts at width − 76 and the order
    // button at width − 152, as sumStripKeepsItsPlaces expects.
    QCOMPARE(f.button(u"clearButton"_s)->x() - f.button(u"orderButton"_s)->x(), 76);
    QCOMPARE(f.button(u"clearButton"_s)->geometry().right(), f.child(u"cartSumStrip"_s)->width() - 2);
}

void TestPricePage::priceText_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    // Each row names an item and the exact text its price cell shows.
    QTest::newRow("contract price") << "C"
                                    << "дог.";
    QTest::newRow("main currency") << "A"
                                   << "5,00 руб.";
    QTest::newRow("negative price is an amount") << "D"
                                                 << "-1,00 руб.";
    // B keeps its dollar prefix, and its empty postfix leaves the trailing space. The price list
    // shows no conversion to roubles.
    QTest::newRow("own currency, not converted") << "B"
                                                 << "$10,00 ";
}

void TestPricePage::priceText()
{
    QFETCH(QString, item);
    QFETCH(QString, text);
    PriceFixture f;
    const int row = f.itemRowNamed(item);
    // No show() is needed: the text comes straight from the model's display data.
    QCOMPARE(f.page->priceModel()->indexOfTableRow(row, PricePage::ItemPrice).data().toString(), text);
}

void TestPricePage::addButtonAddsTheClickedItem()
{
    PriceFixture f;
    QVERIFY(f.show());
    const int a = f.itemRowNamed(QStringLiteral("A"));
    const int b = f.itemRowNamed(QStringLiteral("B"));
    f.clickAdd(a);
    f.clickAdd(b);
    // A click makes the clicked item current: after A then B, B is current; clicking A again moves
    // it back.
    QCOMPARE(f.data->price().items().currentRow(), b);
    f.clickAdd(a);
    // The same item twice is one line with count 2.
    QCOMPARE(f.cartTexts(PricePage::CartName), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(f.data->cart().table().valueAt(0, u"Count"), QVariant(2));
    QCOMPARE(f.data->price().items().currentRow(), a);
    // Keyboard path: Space on the focused add cell.
    QTreeView *view = f.itemView();
    view->setFocus();
    view->setCurrentIndex(f.page->priceModel()->indexOfTableRow(b, PricePage::ItemAdd));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(f.data->cart().table().valueAt(1, u"Count"), QVariant(2));
    // The add cell also carries an accessible text, read here through AccessibleTextRole.
    QCOMPARE(f.page->priceModel()->indexOfTableRow(b, PricePage::ItemAdd).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Добавить к заказу"));
}

void TestPricePage::cartTotals_data()
{
    QTest::addColumn<QStringList>("adds"); // item names clicked in order
    QTest::addColumn<QList<int>>("counts"); // counts typed per line afterwards; -1 leaves it
    QTest::addColumn<QStringList>("subTotals");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<bool>("note");

    // A twice gives 2 × 5 = 10; with E at 7, the sum is 17.
    QTest::newRow("priced lines") << QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("E")}
                                  << QList<int>{}
                                  << QStringList{QStringLiteral("10,00 руб."), QStringLiteral("7,00 руб.")}
                                  << QStringLiteral("17,00 руб.") << false;
    // C's zero price shows "дог." and adds nothing, so the sum is A's 5 alone, and the
    // approximate-sum note appears.
    QTest::newRow("contract price line counts nothing")
        << QStringList{QStringLiteral("C"), QStringLiteral("A")} << QList<int>{}
        << QStringList{QStringLiteral("дог."), QStringLiteral("5,00 руб.")} << QStringLiteral("5,00 руб.") << true;
    // Typing 0 into A's count makes its line show "дог." too and raises the note. Only E's 7
    // remains in the sum.
    QTest::newRow("count 0 looks like contract price")
        << QStringList{QStringLiteral("A"), QStringLiteral("E")} << QList<int>{0, -1}
        << QStringList{QStringLiteral("дог."), QStringLiteral("7,00 руб.")} << QStringLiteral("7,00 руб.") << true;
    // 12 typed over A's count gives 12 × 5 = 60 roubles.
    QTest::newRow("typed count") << QStringList{QStringLiteral("A")} << QList<int>{12}
                                 << QStringList{QStringLiteral("60,00 руб.")} << QStringLiteral("60,00 руб.") << false;
    // B's $10 at rate 30 is 300 roubles; with A's 5 the sum is 305.
    QTest::newRow("mixed currencies total in the current one")
        << QStringList{QStringLiteral("B"), QStringLiteral("A")} << QList<int>{}
        << QStringList{QStringLiteral("300,00 руб."), QStringLiteral("5,00 руб.")} << "305,00 руб." << false;
}

void TestPricePage::cartTotals()
{
    QFETCH(QStringList, adds);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, subTotals);
    QFETCH(QString, sum);
    QFETCH(bool, note);

    PriceFixture f;
    QVERIFY(f.show());
    // With an empty cart the caption, sum and note labels all start hidden.
    QVERIFY(f.label(u"sumCaption"_s)->isHidden() && f.label(u"sumLabel"_s)->isHidden() &&
            f.label(u"sumNote"_s)->isHidden());
    for (const QString &name : std::as_const(adds))
        f.clickAdd(f.itemRowNamed(name));
    // counts lines up with cart lines by index. A -1 entry leaves that line's count as the clicks
    // set it.
    for (int line = 0; line < counts.size(); ++line) {
        if (counts.at(line) >= 0)
            f.typeCount(line, counts.at(line));
    }
    QCOMPARE(f.cartTexts(PricePage::CartSubTotal), subTotals);
    QVERIFY(f.label(u"sumCaption"_s)->isVisible());
    QVERIFY(f.label(u"sumLabel"_s)->isVisible());
    QCOMPARE(f.label(u"sumLabel"_s)->text(), sum);
    QCOMPARE(f.label(u"sumNote"_s)->isVisible(), note);
    // The note's text is compared in every row, so it is set even while the label is hidden.
    QCOMPARE(f.label(u"sumNote"_s)->text(), QStringLiteral("* Сумма расчитана приблизительно и будет уточнена"));
}

void TestPricePage::sumStripKeepsItsPlaces_data()
{
    QTest::addColumn<int>("cartWidth"); // of the cart panel, dragged by the splitter
    QTest::addColumn<QStringList>("adds");
    QTest::addColumn<int>("fontPoints"); // 0: the page's own

    QTest::newRow("as designed") << 331 << QStringList{QStringLiteral("A"), QStringLiteral("C")} << 0;
    QTest::newRow("wide") << 700 << QStringList{QStringLiteral("A"), QStringLiteral("C")} << 0;
    QTest::newRow("narrow") << 200 << QStringList{QStringLiteral("B"), QStringLiteral("C")} << 0;
    QTest::newRow("narrow, large font") << 200 << QStringList{QStringLiteral("B"), QStringLiteral("C")} << 13;
}

void TestPricePage::sumStripKeepsItsPlaces()
{
    // The caption at the top left, the sum on its line from 94 pixels on (or under
    // it when the buttons leave no room), the note at the bottom, nothing overlapping.
    QFETCH(int, cartWidth);
    QFETCH(QStringList, adds);
    QFETCH(int, fontPoints);
    PriceFixture f;
    if (fontPoints > 0) {
        QFont font = f.page->font();
        font.setPointSize(fontPoints);
        f.page->setFont(font);
    }
    f.page->resize(1200, 500);
    QVERIFY(f.show());
    // The 1200 px window, minus the 15 px handle, is split between the list and the cart panel, so
    // the panel gets exactly cartWidth.
    f.child<QSplitter>(u"splitter"_s)->setSizes({1200 - 15 - cartWidth, cartWidth});
    for (const QString &name : std::as_const(adds))
        f.clickAdd(f.itemRowNamed(name));
    QApplication::processEvents();

    QWidget *panel = f.child(u"cartSumStrip"_s);
    QLabel *caption = f.label(u"sumCaption"_s);
    QLabel *sum = f.label(u"sumLabel"_s);
    QLabel *note = f.label(u"sumNote"_s);
    QVERIFY(caption->isVisible() && sum->isVisible() && note->isVisible());
    const QRect c = caption->geometry();
    const QRect s = sum->geometry();
    const QRect n = note->geometry();
    const QRect order = f.button(u"orderButton"_s)->geometry();
    // 64 pixels as designed; a font that wraps the note further (Wine's fallback fonts, a
    // larger desktop font) makes the strip as tall as its labels need, never cuts them.
    QCOMPARE(panel->height(), std::max(64, panel->layout()->totalHeightForWidth(panel->width())));
    // The caption sits 3 px in from the strip's top left, and the order button 152 px from its
    // right edge and 6 px down.
    QCOMPARE(c.topLeft(), QPoint(3, 3));
    QCOMPARE(order.topLeft(), QPoint(panel->width() - 152, 6));
    QCOMPARE(n.left(), 3);
    // The note spans the strip less 3 px on each side, and its bottom sits 4 px above the strip's
    // bottom.
    QCOMPARE(n.width(), panel->width() - 6);
    QCOMPARE(n.bottom(), panel->height() - 4);
    QVERIFY(n.height() >= note->heightForWidth(n.width()));

    // The sum starts at 94 px or 4 px past the caption, whichever is further. A caption ending at
    // x 70 gives 94; one ending at 100 gives 105. The sum stays on the caption's line only if its
    // preferred width fits before a 4 px gap to the order button; otherwise it drops under the
    // caption at x 3.
    const int sumLeft = std::max(94, c.right() + 1 + 4);
    if (sumLeft + sum->sizeHint().width() <= order.left() - 4)
        QCOMPARE(s.topLeft(), QPoint(sumLeft, 3));
    else
        QCOMPARE(s.topLeft(), QPoint(3, c.bottom() + 1));
    // In both layouts the sum's right edge lies 5 px left of the order button.
    QCOMPARE(s.right(), order.left() - 5);
    QVERIFY(s.width() >= sum->sizeHint().width() || s.left() == 3);
    // The sum must not overlap the caption, the order button or the note.
    for (const QRect &other : {c, order, n})
        QVERIFY(!s.intersects(other));
}

void TestPricePage::amountsFollowTheCurrentCurrency()
{
    PriceFixture f;
    QVERIFY(f.show());
    f.clickAdd(f.itemRowNamed(QStringLiteral("B")));
    f.clickAdd(f.itemRowNamed(QStringLiteral("A")));
    QCOMPARE(f.label(u"sumLabel"_s)->text(), QStringLiteral("305,00 руб."));

    // Dollars become the current currency: the cart shows its amounts in them once
    // the change has settled; the price list keeps each item's own currency.
    QVERIFY(f.data->price().currencies().locate(u"ID", 2));
    QCoreApplication::processEvents();
    // B stays at $10. A's 5 roubles divided by 30 is 0.1666…, shown as $0,17. The sum of 10.1666…
    // shows as $10,17.
    QCOMPARE(f.cartTexts(PricePage::CartSubTotal), (QStringList{QStringLiteral("$10,00 "), QStringLiteral("$0,17 ")}));
    QCOMPARE(f.label(u"sumLabel"_s)->text(), QStringLiteral("$10,17 "));
    QCOMPARE(f.page->priceModel()
                 ->indexOfTableRow(f.itemRowNamed(QStringLiteral("A")), PricePage::ItemPrice)
                 .data()
                 .toString(),
             QStringLiteral("5,00 руб."));
}

void TestPricePage::deletingLines()
{
    PriceFixture f;
    QVERIFY(f.show());
    f.clickAdd(f.itemRowNamed(QStringLiteral("A")));
    f.clickAdd(f.itemRowNamed(QStringLiteral("C")));
    f.data->cart().table().first();
    // The clicked line goes, not the current one; no question is asked.
    f.clickDelete(1);
    QCOMPARE(f.cartTexts(PricePage::CartName), QStringList{QStringLiteral("A")});
    QVERIFY(f.label(u"sumCaption"_s)->isVisible());
    QVERIFY(!f.label(u"sumNote"_s)->isVisible());
    f.clickDelete(0);
    // After the last line goes, the table is empty, all three labels hide and the grid shows its
    // empty text.
    QCOMPARE(f.data->cart().table().recordCount(), 0);
    QVERIFY(f.label(u"sumCaption"_s)->isHidden() && f.label(u"sumLabel"_s)->isHidden() &&
            f.label(u"sumNote"_s)->isHidden());
    QCOMPARE(f.cart()->emptyText(), QStringLiteral("Добавьте товары в корзину"));
    QCOMPARE(f.cart()->cartModel()->rowCount(), 0);
    // An empty shown list means no prompt appeared at any point.
    QVERIFY(f.script.shown.isEmpty());
}

void TestPricePage::orderButton_data()
{
    QTest::addColumn<bool>("cartFilled");
    QTest::addColumn<bool>("requisites");
    QTest::addColumn<int>("answer"); // Prompts::Answer for the question
    QTest::addColumn<bool>("dialogSaves");
    QTest::addColumn<QString>("shown"); // what the user was shown, in order
    QTest::addColumn<int>("page"); // active page afterwards
    QTest::addColumn<int>("wizard"); // times the order wizard opened
    QTest::addColumn<int>("requisitesAfter");

    const int yes = int(Prompts::Answer::Yes);
    const int no = int(Prompts::Answer::No);
    // The empty-cart notice comes first whatever the requisites. requisitesAfter is 1 here only
    // because the requisites row loaded before the click is still there.
    QTest::newRow("empty cart, even with requisites") << false << true << yes << true << "notice" << 0 << 0 << 1;
    QTest::newRow("empty cart, no requisites") << false << false << yes << true << "notice" << 0 << 0 << 0;
    QTest::newRow("cart and requisites open the wizard") << true << true << yes << true << "" << 0 << 1 << 1;
    QTest::newRow("no requisites, answer No") << true << false << no << true << "question" << 0 << 0 << 0;
    // Yes opens the requisites dialog while tab 2 is current, and the page stays there. A
    // cancelled dialog leaves no requisites row; a saved one leaves one.
    QTest::newRow("no requisites, Yes, dialog cancelled")
        << true << false << yes << false << "question,dialog@2" << 2 << 0 << 0;
    QTest::newRow("no requisites, Yes, dialog saved")
        << true << false << yes << true << "question,dialog@2" << 2 << 0 << 1;
}

void TestPricePage::orderButton()
{
    QFETCH(bool, cartFilled);
    QFETCH(bool, requisites);
    QFETCH(int, answer);
    QFETCH(bool, dialogSaves);
    QFETCH(QString, shown);
    QFETCH(int, page);
    QFETCH(int, wizard);
    QFETCH(int, requisitesAfter);

    PriceFixture f;
    QTabWidget tabs;
    // release hands the page to the tab widget, which deletes it. tabs is destroyed before f, and
    // f.page is null by then, so the page is not deleted twice.
    auto *pageWidget = f.page.release();
    tabs.addTab(pageWidget, QStringLiteral("Прайс-лист"));
    tabs.addTab(new QWidget, QStringLiteral("Заказы"));
    tabs.addTab(new QWidget, QStringLiteral("Реквизиты"));
    tabs.resize(900, 500);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    int wizardRuns = 0;
    // openOrderForm is replaced with a counter, so the click runs no wizard and wizardRuns counts
    // the calls.
    pageWidget->openOrderForm = [&] { ++wizardRuns; };

    if (requisites) // filled as a load of the user data does: no dialog
        f.data->user().requisites().replaceRecords({{QVariant(), QStringLiteral("ООО Ромашка")}});
    // Drops any prompts recorded during setup, so only those caused by the click are compared.
    f.script.shown.clear();
    if (cartFilled) {
        f.data->price().items().setCurrentRow(0);
        // Puts the first item into the cart through the cart's own API, without clicking.
        f.data->cart().addItem(f.data->price().items().asInteger(u"ID"));
    }
    f.script.answers = {Prompts::Answer(answer)};
    int pageAtDialog = -1;
    MemTable::State stateAtDialog = MemTable::State::Browse;
    // Runs when the page asks for requisites. It records the current tab and the row's state at
    // that moment, fills NAME, and returns dialogSaves as the dialog's save or cancel.
    f.script.requisites = [&](MemTable &row) {
        pageAtDialog = tabs.currentIndex();
        stateAtDialog = row.state();
        row.setValue(u"NAME", QStringLiteral("ИП Иванов"));
        return dialogSaves;
    };

    QTest::mouseClick(pageWidget->findChild<QPushButton *>(u"orderButton"_s), Qt::LeftButton);

    QStringList got;
    // Each recorded prompt becomes a token. The requisites dialog gives "dialog@<tab>", the
    // empty-cart text gives "notice", and anything else must be the exact question with its
    // caption, Information icon and Yes/No buttons.
    for (const ScriptedPrompts::Shown &s : std::as_const(f.script.shown)) {
        if (s.kind == u"requisites") {
            got << QStringLiteral("dialog@%1").arg(pageAtDialog);
        } else if (s.text == u"Сначала нужно выбрать товары") {
            QCOMPARE(s.caption, QString());
            QCOMPARE(s.icon, Prompts::Icon::None);
            QCOMPARE(s.buttons, Prompts::Buttons::Ok);
            got << QStringLiteral("notice");
        } else {
            QCOMPARE(s.text,
                     QStringLiteral(" Для оформления заказа необходимо создать реквизиты.\r\nСделать это сейчас?"));
            QCOMPARE(s.caption, QStringLiteral("Внимание!"));
            QCOMPARE(s.icon, Prompts::Icon::Information);
            QCOMPARE(s.buttons, Prompts::Buttons::YesNo);
            got << QStringLiteral("question");
        }
    }
    // The tokens joined by commas must equal the row's expected sequence; "" means nothing was
    // shown.
    QCOMPARE(got.join(u','), shown);
    if (pageAtDialog >= 0)
        QCOMPARE(stateAtDialog, MemTable::State::Insert); // a new, empty row
    QCOMPARE(tabs.currentIndex(), page);
    QCOMPARE(wizardRuns, wizard);
    QCOMPARE(f.data->user().requisites().recordCount(), requisitesAfter);
    // Browse state at the end means a cancelled dialog did not leave its new row in insert mode.
    QCOMPARE(f.data->user().requisites().state(), MemTable::State::Browse);
}

void TestPricePage::clearButton()
{
    PriceFixture f;
    QVERIFY(f.show());
    // A discount row is posted before any clearing. Its count staying at 1 shows the clear button
    // leaves the user's discounts alone.
    f.data->user().discounts().append();
    f.data->user().discounts().setValue(u"ID", 10);
    f.data->user().discounts().setValue(u"DISCOUNT", 5.0);
    f.data->user().discounts().post();

    // On an empty cart nothing happens.
    QTest::mouseClick(f.button(u"clearButton"_s), Qt::LeftButton);
    QCOMPARE(f.data->cart().table().recordCount(), 0);
    QVERIFY(f.label(u"sumCaption"_s)->isHidden());

    f.clickAdd(f.itemRowNamed(QStringLiteral("A")));
    f.clickAdd(f.itemRowNamed(QStringLiteral("C")));
    QVERIFY(f.label(u"sumNote"_s)->isVisible());
    QTest::mouseClick(f.button(u"clearButton"_s), Qt::LeftButton);
    QCOMPARE(f.data->cart().table().recordCount(), 0);
    QCOMPARE(f.cart()->cartModel()->rowCount(), 0);
    QVERIFY(f.label(u"sumCaption"_s)->isHidden() && f.label(u"sumLabel"_s)->isHidden() &&
            f.label(u"sumNote"_s)->isHidden());
    QCOMPARE(f.data->user().discounts().recordCount(), 1);
    // Clearing a filled cart asks no question.
    QVERIFY(f.script.shown.isEmpty());
    // The cart works as before afterwards.
    f.clickAdd(f.itemRowNamed(QStringLiteral("E")));
    // After clearing, E's line alone gives 7 roubles, so the cart's totals work normally.
    QCOMPARE(f.cartTexts(PricePage::CartSubTotal), QStringList{QStringLiteral("7,00 руб.")});
}

void TestPricePage::hints_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("hint"); // empty: no hint

    QTest::newRow("cut-off name shows in full")
        << "Очень длинное наименование препарата, которое не помещается в колонку" << int(PricePage::ItemName)
        << "Очень длинное наименование препарата, которое не помещается в колонку";
    QTest::newRow("name that fits has no hint") << "A" << int(PricePage::ItemName) << "";
    QTest::newRow("add button") << "A" << int(PricePage::ItemAdd) << "Добавить к заказу";
}

void TestPricePage::hints()
{
    QFETCH(QString, item);
    QFETCH(int, column);
    QFETCH(QString, hint);
    PriceFixture f;
    // A 700 px window leaves the name column too narrow for the long name, while A still fits.
    f.page->resize(700, 400);
    QVERIFY(f.show());
    GridTreeView *view = f.itemView();
    const QModelIndex idx = f.page->priceModel()->indexOfTableRow(f.itemRowNamed(item), column);
    view->expand(idx.parent());
    view->scrollTo(idx);
    // Hides any tooltip left from earlier, so the check sees only the one raised here.
    QToolTip::hideText();
    const QPoint pos = view->visualRect(idx).center();
    // The help event goes synchronously to the viewport at the cell's centre, carrying the global
    // position where a tooltip would appear.
    QHelpEvent help(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &help);
    // An empty expected hint means no tooltip may be visible at all.
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), hint);
}

void TestPricePage::countEditorsShowNoSelection()
{
    PriceFixture f;
    QVERIFY(f.show());
    f.clickAdd(f.itemRowNamed(QStringLiteral("A")));
    f.clickAdd(f.itemRowNamed(QStringLiteral("B")));
    // Each of the two cart lines has its own count spin box. After the adds, neither box's inner
    // line edit may hold selected text.
    for (int r = 0; r < 2; ++r) {
        auto *editor =
            qobject_cast<QSpinBox *>(f.cart()->indexWidget(f.cart()->cartModel()->index(r, PricePage::CartCount)));
        QVERIFY(editor);
        QVERIFY(!editor->findChild<QLineEdit *>()->hasSelectedText());
    }
    // Typing still goes through to the cart.
    f.typeCount(1, 4);
    QCOMPARE(f.data->cart().table().valueAt(1, u"Count"), QVariant(4));
}

// Types text key by key; Qt Test's own key clicks know only ASCII.
void typeText(QWidget *w, const QString &text)
{
    // Every character other than a space goes out with key code Key_A and its own text, so the
    // line edit inserts that text rather than the letter a. Spaces are sent as Key_Space.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, c == u' ' ? Qt::Key_Space : Qt::Key_A, c, Qt::NoModifier);
}

void TestPricePage::searchShowsMatches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("groups");

    const QString longName = u"Очень длинное наименование препарата, которое не помещается в колонку"_s;
    // Matching ignores case: "ДЛИННОЕ" finds the lowercase word in the long name.
    QTest::newRow("a word inside the name, any case")
        << u"ДЛИННОЕ"_s << QStringList{longName} << QStringList{u"Шампуни"_s};
    // Both words must occur, in any order, and "очёнь" matches "Очень" because ё is treated as е.
    QTest::newRow("words in any order, ё for е")
        << u"колонку очёнь"_s << QStringList{longName} << QStringList{u"Шампуни"_s};
    // B and D match "блох" only through the descriptions set in the test body, one of them in
    // capitals.
    QTest::newRow("the description") << u"блох"_s << QStringList{u"B"_s, u"D"_s}
                                     << QStringList{u"Витамины"_s, u"Шампуни"_s};
    // All six items share "шт" as units. The order follows group order: untitled, Витамины,
    // Шампуни.
    QTest::newRow("the units of every item") << u"шт"_s << QStringList{u"C"_s, u"E"_s, u"B"_s, u"A"_s, u"D"_s, longName}
                                             << QStringList{QString(), u"Витамины"_s, u"Шампуни"_s};
    // "12" matches only C, through its ID.
    QTest::newRow("an ID") << u"12"_s << QStringList{u"C"_s} << QStringList{QString()};
    // Every word must match. D's description has "шампунь" but no item has "кошек", so nothing
    // shows and no group remains.
    QTest::newRow("nothing") << u"шампунь кошек"_s << QStringList{} << QStringList{};
}

void TestPricePage::searchShowsMatches()
{
    QFETCH(QString, query);
    QFETCH(QStringList, items);
    QFETCH(QStringList, groups);
    PriceFixture f;
    f.describe(u"B"_s, u"От блох и клещей"_s);
    f.describe(u"D"_s, u"Шампунь от БЛОХ"_s);
    QVERIFY(f.show());
    QAbstractItemModelTester tester(f.page->priceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(f.search()->placeholderText(), u"Поиск по названию или описанию"_s);
    QVERIFY(f.search()->isClearButtonEnabled());
    // The count label stays empty while no search is running.
    QCOMPARE(f.label(u"searchCount"_s)->text(), QString());

    f.search()->setFocus();
    typeText(f.search(), query);
    QCOMPARE(f.shownItems(), items);
    // The view lays out the same rows: each letter that narrows the query moves the
    // rows in place rather than starting the view over.
    QStringList laidOut;
    // indexBelow walks only the rows the view lays out, in display order. Rows with a valid parent
    // are items; group rows are skipped.
    for (QModelIndex i = f.itemView()->model()->index(0, 0); i.isValid(); i = f.itemView()->indexBelow(i)) {
        if (i.parent().isValid())
            laidOut << i.siblingAtColumn(PricePage::ItemName).data().toString();
    }
    QCOMPARE(laidOut, items);
    // Every group with a match is open, the others are gone.
    QCOMPARE(f.openGroups(), groups);
    // groupCount equals the open groups: groups without matches are removed from the model, not
    // just collapsed.
    QCOMPARE(f.page->priceModel()->groupCount(), groups.size());
    QCOMPARE(f.label(u"searchCount"_s)->text(), u"Найдено: %1"_s.arg(items.size()));
    QCOMPARE(f.itemView()->emptyText(), items.isEmpty() ? u"Ничего не найдено"_s : QString());

    // Erasing the query letter by letter brings every item back and the line goes.
    for (qsizetype i = 0; i < query.size(); ++i)
        QTest::keyClick(f.search(), Qt::Key_Backspace);
    // All six items return, and both the count label and the empty text are cleared.
    QCOMPARE(f.shownItems().size(), 6);
    QCOMPARE(f.label(u"searchCount"_s)->text(), QString());
    QCOMPARE(f.itemView()->emptyText(), QString());
}

void TestPricePage::searchHighlightsWhatItFound()
{
    PriceFixture f;
    QVERIFY(f.show());
    // setText sends no key events. processEvents lets the search take effect before any pixels are
    // grabbed.
    f.search()->setText(u"наимен"_s);
    QApplication::processEvents();
    const int row = f.itemRowNamed(u"Очень длинное наименование препарата, которое не помещается в колонку"_s);
    const QColor marker = CellDelegate::highlightColor();
    auto markerPixels = [&](int column) {
        const QModelIndex idx = f.page->priceModel()->indexOfTableRow(row, column);
        const QRect rect = f.itemView()->visualRect(idx);
        const QImage image = f.itemView()->viewport()->grab(rect).toImage();
        // Counts pixels within 40 of highlightColor on each of red, green and blue.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Near the marker colour: the selected row may blend its own colour in.
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - marker.red()) < 40 && std::abs(c.green() - marker.green()) < 40 &&
                    std::abs(c.blue() - marker.blue()) < 40;
            }
        return n;
    };
    QVERIFY2(markerPixels(PricePage::ItemName) > 20, "the found part of the name is marked");
    // The units and price cells carry no marker, even though the row matches.
    QCOMPARE(markerPixels(PricePage::ItemUnits), 0);
    QCOMPARE(markerPixels(PricePage::ItemPrice), 0);
    // The current row keeps its mark.
    f.itemView()->setCurrentIndex(f.page->priceModel()->indexOfTableRow(row, 0));
    QVERIFY(markerPixels(PricePage::ItemName) > 20);
    f.search()->clear();
    QApplication::processEvents();
    // Clearing the search restores the earlier open groups, so the row's group is expanded again
    // before its cell is grabbed. With no search, the name shows no marker.
    f.itemView()->expandAll();
    QCOMPARE(markerPixels(PricePage::ItemName), 0);
}

void TestPricePage::searchKeyboard()
{
    PriceFixture f;
    QVERIFY(f.show());
    // The window is activated so that focus changes take effect; focusSearch then puts focus in
    // the search field.
    f.page->activateWindow();
    f.page->focusSearch();
    QVERIFY(f.search()->hasFocus());
    typeText(f.search(), u"шт"_s);

    // Down goes into the grid, onto the first item found.
    QTest::keyClick(f.search(), Qt::Key_Down);
    QVERIFY(f.itemView()->hasFocus());
    QCOMPARE(f.currentItemId(), 12);
    // Enter and Space add the current item, as its button does; "Оформить" stays shut.
    QTest::keyClick(f.itemView(), Qt::Key_Return);
    QCOMPARE(f.data->cart().table().recordCount(), 1);
    QCOMPARE(f.data->cart().table().valueAt(0, u"ItemID").toInt(), 12);
    QTest::keyClick(f.itemView(), Qt::Key_Down);
    QTest::keyClick(f.itemView(), Qt::Key_Space);
    QTest::keyClick(f.itemView(), Qt::Key_Enter);
    QCOMPARE(f.data->cart().table().recordCount(), 2);
    QCOMPARE(f.data->cart().table().valueAt(1, u"ItemID").toInt(), 14);
    QCOMPARE(f.data->cart().table().valueAt(1, u"Count").toInt(), 2);
    QVERIFY(f.script.shown.isEmpty());

    // A letter typed in the grid goes on in the field.
    QTest::keyClick(f.itemView(), Qt::Key_X, Qt::NoModifier);
    QVERIFY(f.search()->hasFocus());
    QCOMPARE(f.search()->text(), u"штx"_s);
    QCOMPARE(f.label(u"searchCount"_s)->text(), u"Найдено: 0"_s);

    // Escape clears the field, and a second one does nothing more.
    QTest::keyClick(f.search(), Qt::Key_Escape);
    QCOMPARE(f.search()->text(), QString());
    QCOMPARE(f.label(u"searchCount"_s)->text(), QString());
    QCOMPARE(f.page->priceModel()->isSearching(), false);
    QCOMPARE(f.data->cart().table().recordCount(), 2);
}

void TestPricePage::clearingTheSearchRestoresTheView()
{
    PriceFixture f;
    QVERIFY(f.show());
    PriceTreeModel *tree = f.page->priceModel();
    QAbstractItemModelTester tester(tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int b = f.itemRowNamed(u"B"_s);
    // B's group is expanded and B made current before searching, giving a view state to compare
    // against afterwards.
    f.itemView()->expand(tree->indexOfTableRow(b, 0).parent());
    f.itemView()->setCurrentIndex(tree->indexOfTableRow(b, 0));
    QCOMPARE(f.openGroups(), QStringList{u"Витамины"_s});

    f.search()->setFocus();
    typeText(f.search(), u"длин"_s);
    // "длин" matches only the long name, so only its group is open and Витамины is gone.
    QCOMPARE(f.openGroups(), QStringList{u"Шампуни"_s});
    QTest::keyClick(f.search(), Qt::Key_Down);
    // Down makes item 15 current in both the view and the items table.
    QCOMPARE(f.currentItemId(), 15);
    QCOMPARE(f.data->price().items().asInteger(u"ID"), 15);

    f.search()->setFocus();
    QTest::keyClick(f.search(), Qt::Key_Escape);
    // Escape brings back the state from before the search: Витамины open alone, B (id 11) current
    // in both view and table, and all three groups present.
    QCOMPARE(f.openGroups(), QStringList{u"Витамины"_s});
    QCOMPARE(f.currentItemId(), 11);
    QCOMPARE(f.data->price().items().asInteger(u"ID"), 11);
    QCOMPARE(tree->groupCount(), 3);
}

namespace {

struct PriceItem
{
    // Item id, category id and name; everything else in the file is the same for every item.
    int id;
    int category;
    QString name;
};

// A price list file as the vendor's server sends it.
QByteArray priceFile(const QList<std::pair<int, QString>> &categories, const QList<PriceItem> &items)
{
    // Builds the XML text with one main rouble currency, then the given categories and items.
    // Every item gets the same description, units, price 10.00 and currency 1. Cp1251::encode
    // turns the text into the bytes the declared encoding names.
    QString x = u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<price date=\"1718000000\">\n <currencies>\n"
                u"  <currency id=\"1\" is_main=\"1\" prefix=\"\" postfix=\"руб.\" rate=\"1\" friendlyname=\"Рубль\"/>\n"
                u" </currencies>\n <categories>\n"_s;
    for (const auto &[id, name] : categories)
        x += u"  <category id=\"%1\">%2</category>\n"_s.arg(id).arg(name);
    x += u" </categories>\n <items>\n"_s;
    for (const PriceItem &it : items) {
        x += u"  <item id=\"%1\" categoryId=\"%2\"><name>%3</name><description>для кошек</description>"
             u"<units>шт.</units><price>10.00</price><currencyId>1</currencyId></item>\n"_s.arg(it.id)
                 .arg(it.category)
                 .arg(it.name);
    }
    x += u" </items>\n</price>\n"_s;
    return Cp1251::encode(x);
}

} // namespace

void TestPricePage::reloadKeepsTheView_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("browsing") << QString();
    QTest::newRow("searching") << u"шампунь"_s;
}

void TestPricePage::reloadKeepsTheView()
{
    QFETCH(QString, query);
    TestDataHome home;
    ScriptedPrompts::Script script;
    AppData data;
    data.setPrompts(std::make_unique<ScriptedPrompts>(&script));
    auto write = [](const QByteArray &bytes) {
        // Writes the bytes to the path UserData::priceFileName reports. It returns true only when
        // the file opened and every byte was written.
        QFile file(UserData::priceFileName());
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Enough shampoos to scroll through; the vitamins go away with the reload.
    QList<PriceItem> items{{1, 2, u"Витамин А"_s}, {2, 3, u"Мазь"_s}};
    // 60 shampoos with ids 100–159 in category 1, enough rows for the view to scroll.
    for (int i = 0; i < 60; ++i)
        items.append({100 + i, 1, u"Шампунь %1"_s.arg(i)});
    QVERIFY(write(priceFile({{1, u"Шампуни"_s}, {2, u"Витамины"_s}, {3, u"Мази"_s}}, items)));
    // loadPriceList reads the file just written; the main currency is located afterwards, as in
    // the fixture.
    data.price().loadPriceList();
    data.price().locateMainCurrency();
    PricePage page(data, nullptr);
    page.resize(900, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *view = page.findChild<GridTreeView *>(u"priceView"_s);
    auto *search = page.findChild<QLineEdit *>(u"searchEdit"_s);
    PriceTreeModel *tree = page.priceModel();
    QAbstractItemModelTester tester(tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto groupOf = [&](const QString &name) {
        for (int g = 0; g < tree->groupCount(); ++g) {
            if (tree->groupName(g) == name)
                return tree->index(g, 0);
        }
        return QModelIndex();
    };
    auto open = [&] {
        QStringList out;
        for (int g = 0; g < tree->groupCount(); ++g) {
            if (view->isExpanded(tree->index(g, 0)))
                out << tree->groupName(g);
        }
        return out;
    };
    view->expand(groupOf(u"Витамины"_s));
    view->expand(groupOf(u"Шампуни"_s));
    // Adding item 2 twice makes one cart line with Count 2, which the reload must keep.
    data.cart().addItem(2);
    data.cart().addItem(2);
    search->setText(query);
    // Item 140 (i = 40) is made current and scrolled to the top, so the scroll bar value is above
    // zero and can be compared after the reload.
    const QModelIndex current = tree->indexOfTableRow(data.price().items().findRow(u"ID", 140), 0);
    view->setCurrentIndex(current);
    view->scrollTo(current, QAbstractItemView::PositionAtTop);
    const int scroll = view->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    const QStringList openBefore = open();

    // The reload as the main window runs it: a new file, read, the view put back.
    // The only vitamin moves to the ointments, which leaves no vitamins group.
    items[0].category = 3;
    items.append({500, 1, u"Шампунь новый"_s});
    QVERIFY(write(priceFile({{1, u"Шампуни"_s}, {2, u"Витамины"_s}, {3, u"Мази"_s}}, items)));
    // The view state is taken before loadPriceList replaces the rows and applied afterwards.
    // processEvents lets any deferred updates finish before the checks.
    const PricePage::ViewState state = page.viewState();
    data.price().loadPriceList();
    page.restoreView(state);
    QApplication::processEvents();

    // The expected open groups are the earlier ones minus Витамины, which no longer exists.
    QStringList openAfter = openBefore;
    openAfter.removeAll(u"Витамины"_s);
    QCOMPARE(open(), openAfter);
    QCOMPARE(tree->tableRowOf(view->currentIndex()), data.price().items().findRow(u"ID", 140));
    QCOMPARE(data.price().items().asInteger(u"ID"), 140);
    QCOMPARE(view->verticalScrollBar()->value(), scroll);
    QCOMPARE(search->text(), query);
    QCOMPARE(tree->isSearching(), !query.isEmpty());
    // "шампунь" matches the 60 shampoos plus the new one: 61.
    if (!query.isEmpty())
        QCOMPARE(tree->matchCount(), 61);
    // The cart keeps its single line for item 2 with Count 2 across the reload.
    QCOMPARE(data.cart().table().recordCount(), 1);
    QCOMPARE(data.cart().table().valueAt(0, u"ItemID").toInt(), 2);
    QCOMPARE(data.cart().table().valueAt(0, u"Count").toInt(), 2);
}

// QTEST_MAIN creates the application and runs every private slot in order. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPricePage)
#include "tst_pricepage.moc"
