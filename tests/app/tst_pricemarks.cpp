/*
 * Tests the price-change marks on the price page. Each fixture loads an earlier and a later price
 * list, then checks several things: the marked price cells, the summary line of changes, the
 * "changes only" switch combined with the search, the empty-grid text and its accessible
 * description, export and PDF printing of the shown rows, and withdrawn items in the grid and the
 * cart. The `Page` fixture builds an `AppData` with scripted prompts and a `PricePage`. The worker
 * tests instead start a whole `MainWindow` against a loopback vendor server. Errors go through
 * `Application::errorReportHook` into `m_errors`, which must be empty when the run ends.
 */
#include "ChildWidgets.h"
#include "PdfText.h"
#include "app/Application.h"
#include "app/CartGrid.h"
#include "app/CartHistory.h"
#include "app/GridTreeView.h"
#include "app/Look.h"
#include "app/MainWindow.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "app/TableModel.h"
#include "data/AppData.h"
#include "net/VendorEndpoint.h"
#include "support/data/ScriptedPrompts.h"
#include "support/data/TestEnv.h"
#include "support/net/LoopbackServer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Roubles and dollars at 30; items "id:price:currency:name", all in one category.
QByteArray priceXml(const QString &date, const QString &items)
{
    QString xml = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<price date=\"%1\"><currencies>"
                  u"<currency id=\"1\" is_main=\"1\" postfix=\"руб.\" rate=\"1\" friendlyname=\"Рубль\"/>"
                  u"<currency id=\"2\" is_main=\"0\" prefix=\"$\" rate=\"30\" friendlyname=\"Доллар\"/>"
                  u"</currencies><categories><category id=\"10\">Антибиотики</category>"
                  u"<category id=\"20\">Вакцины</category></categories><items>\n"_s.arg(date);
    // Entries are split on single spaces, with empty parts skipped, and each entry is split on
    // colons; a missing field becomes an empty string through `value()`, so it does not throw.
    for (const QString &e : items.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList f = e.split(u':');
        // The fifth argument picks the category: IDs of 103 and above go to category 20, the rest
        // to 10. For example, "101:10:2:Энрофлоксацин" becomes item 101 at price 10 in currency 2
        // (the dollar) in category 10, and 103 and 104 land in category 20.
        xml += u"<item id=\"%1\" categoryId=\"%5\"><name>%4</name><description>Описание %1</description>"
               u"<units>фл.</units><price>%2</price><currencyId>%3</currencyId></item>\n"_s.arg(
                   f.value(0), f.value(1), f.value(2), f.value(3), f.value(0).toInt() >= 103 ? u"20"_s : u"10"_s);
    }
    // The whole document is encoded as UTF-8, matching the encoding declared in its header.
    return (xml + u"</items></price>\n"_s).toUtf8();
}

// The list before: 100 at 200 руб., 101 at $10, 102 by agreement, 104 that goes.
const QString kBefore = u"100:200:1:Амоксициллин 101:10:2:Энрофлоксацин 102:0:1:Гентамицин 104:15:1:Бинт"_s;
// The list after: 100 dearer, 101 cheaper, 102 the same, 103 new, 104 gone.
const QString kAfter = u"100:250:1:Амоксициллин 101:9:2:Энрофлоксацин 102:0:1:Гентамицин 103:50:1:Вакцина"_s;
// Seconds since the epoch, written as the list's date attribute; the earlier list must carry the
// smaller value so the later one is compared against it.
constexpr qint64 kBeforeDate = 1700000000;
constexpr qint64 kAfterDate = 1765500000;

// Truncates any earlier content and reports false if the file cannot be opened or the write is
// short, so callers can wrap it in `QVERIFY`.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Formats the date part in the default locale, which `initTestCase` sets to Russian, so expected
// texts match what the page prints.
QString dateText(qint64 seconds)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds).date(), QLocale::ShortFormat);
}

// Item IDs shown by the tree, in its order.
QList<int> shownIds(PriceTreeModel *tree, MemTable *items)
{
    QList<int> ids;
    // The tree has two levels: category groups at the top and items under them. `tableRowOf` maps
    // each item index back to its row in the items table to read its ID.
    for (int g = 0; g < tree->rowCount(); ++g) {
        const QModelIndex group = tree->index(g, 0);
        for (int r = 0; r < tree->rowCount(group); ++r)
            ids.append(items->valueAt(tree->tableRowOf(tree->index(r, 0, group)), u"ID").toInt());
    }
    return ids;
}

QByteArray envelope(const QByteArray &name, const QByteArray &value)
{
    // Wraps one named value in a reply with an OK status, the shape the three queued server
    // answers use for the version and the last-modified time.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reply><RESULT status=\"OK\"/><DATA><" + name + '>' + value +
        "</" + name + "></DATA></reply>";
}

} // namespace

// Qt Test slots, with `_data` functions feeding the data-driven cases. The only state shared
// across cases is `m_errors`, filled by the error hook.
class TestPriceMarks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void priceCells_data();
    void priceCells();
    void changesLine();
    void priceColumnFitsMarkedPrices_data();
    void priceColumnFitsMarkedPrices();
    void searchPlaceholderFits();
    void switchComposesWithTheSearch();
    void emptyTextIsAnnounced_data();
    void emptyTextIsAnnounced();
    void exportTakesTheShownRows();
    void printTakesTheShownRows_data();
    void printTakesTheShownRows();
    void reloadFromTheWorkerMarksPrices();
    void withdrawnItemsAreMarked_data();
    void withdrawnItemsAreMarked();
    void withdrawnCartLineKeptAcrossARestart();

private:
    // A price page over two loads of the same price file, the earlier list first and then the
    // later one, so that the second load has something to compare against. Members are constructed
    // in declaration order and destroyed in reverse: `home` and `script` outlive `data`, and
    // `page` is destroyed before the `data` it was built on.
    struct Page
    {
        Page()
        {
            // Prompts are replaced before anything can ask the user; the scripted answers come
            // from `script`, declared before `data` so it outlives it.
            data.setPrompts(std::make_unique<ScriptedPrompts>(&script));
            data.user().openTables(UserData::tableNames());
            // Both loads read the same file name, so each write has to come before its own
            // `loadPriceList` call.
            writeFile(UserData::priceFileName(), priceXml(QString::number(kBeforeDate), kBefore));
            data.price().loadPriceList();
            writeFile(UserData::priceFileName(), priceXml(QString::number(kAfterDate), kAfter));
            data.price().loadPriceList();
            data.price().locateMainCurrency();
            // The page is created only after both loads, so its model starts with the marks
            // already computed.
            page = std::make_unique<PricePage>(data);
            page->resize(900, 600);
            page->show();
        }
        // Looks up the item's table row by ID and maps it to the price column of the page's tree
        // model; the index is invalid if no such row is shown.
        QModelIndex priceCell(int id) const
        {
            return page->priceModel()->indexOfTableRow(data.price().items().findRow(u"ID", id), PricePage::ItemPrice);
        }
        // Finds a named child widget of the page through the `child` helper.
        template<class T> T *get(const QString &name) const { return child<T>(page.get(), name); }

        TestDataHome home;
        ScriptedPrompts::Script script;
        AppData data;
        std::unique_ptr<PricePage> page;
    };
    // Texts passed to the application's error hook during any test case.
    QStringList m_errors;
};

void TestPriceMarks::initTestCase()
{
    // Russian number formatting gives the comma decimals ("250,00") and the rouble postfix in
    // every expected text.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Without this, closing the `MainWindow` in the restart test would end the application.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Collects reported errors instead of showing them, so a test can check `m_errors` rather than
    // block on a dialog.
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestPriceMarks::cleanupTestCase()
{
    // Any error reported by any case fails the run here.
    QCOMPARE(m_errors, QStringList());
}

void TestPriceMarks::priceCells_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("accessible");
    QTest::addColumn<bool>("coloured");

    // 200 to 250 roubles is +50, and 50 / 200 gives +25,0%. The display adds an up mark, and the
    // accessible text names the direction before repeating the tooltip.
    QTest::newRow("dearer") << 100 << u"▲ 250,00 руб."_s << u"было 200,00 руб., стало 250,00 руб. (+25,0%)"_s
                            << u"250,00 руб., дороже: было 200,00 руб., стало 250,00 руб. (+25,0%)"_s << true;
    // $10 to $9 gives -10,0%. The expected dollar display ends with a space, as the other dollar
    // texts in this file do.
    QTest::newRow("cheaper") << 101 << u"▼ $9,00 "_s << u"было $10,00, стало $9,00 (-10,0%)"_s
                             << u"$9,00, дешевле: было $10,00, стало $9,00 (-10,0%)"_s << true;
    // Item 102 has price 0 in both lists; it is shown as "дог.", with no tooltip and no foreground
    // colour, because nothing changed.
    QTest::newRow("unchanged") << 102 << u"дог."_s << QString() << u"дог."_s << false;
    // 103 is only in the later list, so it gets the new-item mark instead of a before/after
    // comparison.
    QTest::newRow("new") << 103 << u"● 50,00 руб."_s << u"новая позиция"_s << u"50,00 руб., новая позиция"_s << true;
}

void TestPriceMarks::priceCells()
{
    QFETCH(int, id);
    QFETCH(QString, display);
    QFETCH(QString, tooltip);
    QFETCH(QString, accessible);
    QFETCH(bool, coloured);
    Page p;
    const QModelIndex cell = p.priceCell(id);
    QVERIFY(cell.isValid());
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), display);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tooltip);
    QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), accessible);
    // Only marked cells set a foreground role; an invalid variant means the view's default colour.
    QCOMPARE(cell.data(Qt::ForegroundRole).isValid(), coloured);
    // Only the price cell carries the mark.
    QVERIFY(!cell.siblingAtColumn(PricePage::ItemName).data(Qt::ToolTipRole).isValid());
}

void TestPriceMarks::priceColumnFitsMarkedPrices_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("fontScale");
    // Five integer digits, the widest prices the column is sized for, each with a mark in front;
    // the last row also scales the font by 1.6.
    QTest::newRow("roubles") << u"▲ 99999,99 руб."_s << 1.0;
    QTest::newRow("dollars, new") << u"● $99999,99 "_s << 1.0;
    QTest::newRow("roubles, large font") << u"▼ 99999,99 руб."_s << 1.6;
}

void TestPriceMarks::priceColumnFitsMarkedPrices()
{
    // "▼ 1552,95 р…": with a mark a price of four digits was cut in the 85 px column.
    QFETCH(QString, text);
    QFETCH(qreal, fontScale);
    Page p;
    if (fontScale != 1.0) {
        QFont font = p.page->font();
        // The larger font is set on the page, so the view inherits it before the header width is
        // read below.
        font.setPointSizeF(font.pointSizeF() * fontScale);
        p.page->setFont(font);
    }
    auto *view = p.get<GridTreeView>(u"priceView"_s);
    // Room for the view's focus-frame margin plus one pixel, on both sides of the text.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int section = view->header()->sectionSize(PricePage::ItemPrice);
    // The marked text plus those margins must fit in the section, so the view shows it without
    // eliding.
    QVERIFY2(QFontMetrics(view->font()).horizontalAdvance(text) + margins <= section,
             qPrintable(u"%1 px for %2"_s.arg(section).arg(text)));
    // Never narrower than its own width.
    QVERIFY(section >= 85);
}

void TestPriceMarks::searchPlaceholderFits()
{
    // The page as the main window holds it at its first size (792 px): the search
    // field shows its placeholder whole, the buttons beside it or not.
    Page p;
    // 780 px wide, a little under the 792 px the existing comment gives for the main window's
    // first size.
    p.page->resize(780, 480);
    auto *search = p.get<QLineEdit>(u"searchEdit"_s);
    // The resize may be applied later, so the test waits until the width really is 780 before
    // measuring.
    QTRY_COMPARE(p.page->width(), 780);
    // Lets the layout settle so the line edit has its final width before its contents rectangle is
    // taken.
    QCoreApplication::processEvents();
    QStyleOptionFrame option;
    option.initFrom(search);
    // The rectangle the style gives for the text; 4 px are held back as slack before comparing it
    // with the placeholder's advance.
    const QRect text = search->style()->subElementRect(QStyle::SE_LineEditContents, &option, search);
    QVERIFY2(text.width() - 4 >= search->fontMetrics().horizontalAdvance(search->placeholderText()),
             qPrintable(u"%1 px for %2 px"_s.arg(text.width())
                            .arg(search->fontMetrics().horizontalAdvance(search->placeholderText()))));
    // Every control of the row is still reached from the keyboard.
    for (const char16_t *name : {u"changesOnlyCheck", u"exportButton", u"printButton"})
        QVERIFY(p.get<QWidget>(QString::fromUtf16(name))->focusPolicy() & Qt::TabFocus);
}

void TestPriceMarks::changesLine()
{
    Page p;
    auto *info = p.get<QLabel>(u"changesLine"_s);
    QVERIFY(info->isVisible());
    // Compared with the earlier list, the later one has one new item (103), one dearer (100), one
    // cheaper (101) and one removed (104). The date shown is that of the earlier list.
    QCOMPARE(info->text(), u"Изменения от %1: новых 1, дороже 1, дешевле 1, снято 1"_s.arg(dateText(kBeforeDate)));
    // The removed item by ID, name and last price, and what was compared with what.
    QVERIFY2(info->toolTip().contains(u"104 — Бинт — 15,00 руб."_s), qPrintable(info->toolTip()));
    // The tooltip also names the later list's date, the one compared against the earlier list.
    QVERIFY(info->toolTip().contains(dateText(kAfterDate)));

    // A first run knows nothing: no line, no marks.
    TestDataHome home;
    ScriptedPrompts::Script script;
    AppData data;
    data.user().openTables(UserData::tableNames());
    QVERIFY(writeFile(UserData::priceFileName(), priceXml(QString::number(kAfterDate), kAfter)));
    data.price().loadPriceList();
    PricePage page(data);
    page.show();
    // With a single load there is nothing to compare, so the changes line stays hidden.
    QVERIFY(!child<QLabel>(&page, u"changesLine"_s)->isVisible());
    const QModelIndex cell =
        page.priceModel()->indexOfTableRow(data.price().items().findRow(u"ID", 103), PricePage::ItemPrice);
    // The new item's price is plain, with no mark before it.
    QCOMPARE(cell.data().toString(), u"50,00 руб."_s);
}

void TestPriceMarks::switchComposesWithTheSearch()
{
    Page p;
    PriceTreeModel *tree = p.page->priceModel();
    auto *view = p.get<GridTreeView>(u"priceView"_s);
    auto *changesOnly = p.get<QCheckBox>(u"changesOnlyCheck"_s);
    auto *search = p.get<QLineEdit>(u"searchEdit"_s);
    MemTable *items = &p.data.price().items();
    QCOMPARE(changesOnly->text(), u"Только изменения"_s);
    // Category 10 (100, 101, 102) comes first, then category 20, where 104 comes before 103.
    QCOMPARE(shownIds(tree, items), (QList<int>{100, 101, 102, 104, 103}));

    // The switch: changed and new items only, every group open.
    changesOnly->click();
    // 102 is unchanged and 104 is gone from the later list, so neither passes the switch.
    QCOMPARE(shownIds(tree, items), (QList<int>{100, 101, 103}));
    for (int g = 0; g < tree->rowCount(); ++g)
        QVERIFY(view->isExpanded(tree->index(g, 0)));

    // With a search: shown iff it matches and changed. "Описание 10" finds 100
    // to 104; "описание 102" only the unchanged one, so nothing is left.
    search->setText(u"описание 10"_s);
    // The query is lower case and still finds the capitalised descriptions; combined with the
    // switch, 102 and 104 drop out, which leaves three.
    QCOMPARE(shownIds(tree, items), (QList<int>{100, 101, 103}));
    QCOMPARE(p.get<QLabel>(u"searchCount"_s)->text(), u"Найдено: 3"_s);
    search->setText(u"описание 102"_s);
    // "описание 102" matches only the unchanged item, which the switch hides.
    QCOMPARE(shownIds(tree, items), QList<int>{});
    // The switch hides what the search finds, and the text says so.
    QCOMPARE(view->emptyText(), u"Ничего не найдено. Без «Только изменения» найдено: 1"_s);
    search->setText(u"энроф"_s);
    QCOMPARE(shownIds(tree, items), QList<int>{101});

    // Off again with the search on: the search alone.
    changesOnly->click();
    // Turning the switch off keeps the search, so only the item matching "энроф" is left.
    QCOMPARE(shownIds(tree, items), QList<int>{101});
    search->setText(u"описание 10"_s);
    // Without the switch, the broad search shows every item in the normal order.
    QCOMPARE(shownIds(tree, items), (QList<int>{100, 101, 102, 104, 103}));
    changesOnly->click();
    QCOMPARE(shownIds(tree, items), (QList<int>{100, 101, 103}));

    // The search cleared, the switch still on; then off: everything.
    search->clear();
    QCOMPARE(shownIds(tree, items), (QList<int>{100, 101, 103}));
    QCOMPARE(p.get<QLabel>(u"searchCount"_s)->text(), QString());
    changesOnly->click();
    QCOMPARE(shownIds(tree, items), (QList<int>{100, 101, 102, 104, 103}));

    // A reload that brings new changes refilters what the switch shows.
    changesOnly->click();
    // A third list adds item 105 to the later one; the changes are now counted against the later
    // list, so only 105 is new.
    QVERIFY(writeFile(UserData::priceFileName(), priceXml(u"1800000000"_s, kAfter + u" 105:1:1:Шприц"_s)));
    p.data.price().loadPriceList();
    QCOMPARE(shownIds(tree, items), QList<int>{105});
    // The summary date is now the later list's date, the list this load was compared with.
    QCOMPARE(p.get<QLabel>(u"changesLine"_s)->text(),
             u"Изменения от %1: новых 1, дороже 0, дешевле 0, снято 0"_s.arg(dateText(kAfterDate)));
    // Loading the same items again under a newer date leaves no changes, so the switch shows
    // nothing and the empty text says so.
    QVERIFY(writeFile(UserData::priceFileName(), priceXml(u"1900000000"_s, kAfter + u" 105:1:1:Шприц"_s)));
    p.data.price().loadPriceList();
    QCOMPARE(shownIds(tree, items), QList<int>{});
    QCOMPARE(view->emptyText(), u"Изменений нет"_s);
}

void TestPriceMarks::emptyTextIsAnnounced_data()
{
    QTest::addColumn<bool>("changesOnly");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");

    // Nothing matches, so the text is the same whether or not the switch is on.
    QTest::newRow("nothing anywhere") << false << u"нет такого"_s << u"Ничего не найдено"_s;
    QTest::newRow("nothing anywhere, switch on") << true << u"нет такого"_s << u"Ничего не найдено"_s;
    // The search finds one item that the switch hides, and the text gives the count without the
    // switch.
    QTest::newRow("hidden by the switch")
        << true << u"описание 102"_s << u"Ничего не найдено. Без «Только изменения» найдено: 1"_s;
    // When rows are shown there is no empty text, and therefore no description.
    QTest::newRow("found") << true << u"энроф"_s << QString();
}

void TestPriceMarks::emptyTextIsAnnounced()
{
    // The empty grid's text is only painted; a screen reader gets it as the grid's
    // description (told with a change event as it changes).
    QFETCH(bool, changesOnly);
    QFETCH(QString, query);
    QFETCH(QString, text);
    Page p;
    auto *view = p.get<GridTreeView>(u"priceView"_s);
    if (changesOnly)
        p.get<QCheckBox>(u"changesOnlyCheck"_s)->click();
    p.get<QLineEdit>(u"searchEdit"_s)->setText(query);
    // The painted text is checked first, then the same string through the accessibility interface.
    QCOMPARE(view->emptyText(), text);
    // What a screen reader reads of the grid.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(view);
    QVERIFY(grid);
    // The grid's accessible description follows its empty text exactly, including the empty string
    // in the "found" row.
    QCOMPARE(grid->text(QAccessible::Description), text);
    // Cleared again: the description goes with the text.
    p.get<QLineEdit>(u"searchEdit"_s)->clear();
    // Clearing the search brings rows back, and the description is cleared with the text.
    QCOMPARE(view->accessibleDescription(), QString());
}

void TestPriceMarks::exportTakesTheShownRows()
{
    Page p;
    QTemporaryDir dir;
    auto *exportButton = p.get<QPushButton>(u"exportButton"_s);
    QCOMPARE(exportButton->text(), u"Экспорт в Excel"_s);

    // Sets the path the scripted save prompt will return, clicks export and reads the result back;
    // it returns a marker if no file was written.
    auto exported = [&](const QString &name) {
        p.script.fileNames = {dir.filePath(name)};
        exportButton->click();
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return QStringList{u"<no file>"_s};
        QStringList ids;
        // Three leading bytes are dropped before decoding; lines are split on CRLF, and `mid(1)`
        // skips the header line.
        const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
        for (const QString &line : lines.mid(1))
            ids.append(line.section(u';', 1, 1) + u' ' + line.section(u';', 7, 7));
        return ids;
    };
    QCOMPARE(exported(u"all.csv"_s),
             (QStringList{u"100 дороже"_s, u"101 дешевле"_s, u"102 "_s, u"104 "_s, u"103 новая позиция"_s}));
    p.get<QCheckBox>(u"changesOnlyCheck"_s)->click();
    p.get<QLineEdit>(u"searchEdit"_s)->setText(u"ам"_s);
    // With the switch on and "ам" searched, 100 is the only changed item that matches, so only it
    // is exported.
    QCOMPARE(exported(u"shown.csv"_s), QStringList{u"100 дороже"_s});
    // The wait cursor must be restored after a successful export.
    QVERIFY(!QGuiApplication::overrideCursor());
    // A file that cannot be written: the error is shown, the wait cursor gone.
    QCOMPARE(exported(u"нет/x.xlsx"_s), QStringList{u"<no file>"_s});
    QCOMPARE(p.script.shown.last().kind, u"message"_s);
    QCOMPARE(p.script.shown.last().icon, Prompts::Icon::Error);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The first prompt shown in this test is the save dialog from the first export, whose filter
    // text offers xlsx and semicolon CSV.
    QVERIFY(p.script.shown.size() >= 2);
    QCOMPARE(p.script.shown.first().kind, u"save"_s);
    QCOMPARE(p.script.shown.first().text, u"Книга Excel|*.xlsx|CSV (через точку с запятой)|*.csv"_s);
}

void TestPriceMarks::printTakesTheShownRows_data()
{
    QTest::addColumn<bool>("changesOnly");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("printed"); // texts the PDF has
    QTest::addColumn<QStringList>("left"); // item names it has not

    // Rows are printed under category headers, with a change column; the removed item 104 is
    // printed with its removal mark.
    QTest::newRow("the whole list, by category, with the marks")
        << false << QString()
        << QStringList{u"Антибиотики Наименование Показания Ед.изм. Цена Изменение"_s,
                       u"Амоксициллин Описание 100 фл. 250,00 руб. дороже"_s,
                       u"Энрофлоксацин Описание 101 фл. $9,00 дешевле"_s,
                       u"Гентамицин Описание 102 фл. дог."_s,
                       u"Вакцины Наименование Показания Ед.изм. Цена Изменение"_s,
                       u"Бинт Описание 104 фл. 15,00 руб. снят с продажи"_s,
                       u"Вакцина Описание 103 фл. 50,00 руб. новая позиция"_s,
                       u"Страница 1 из 1"_s}
        << QStringList{};
    // The heading repeats the query. "ам" matches Амоксициллин and Гентамицин, so the other three
    // names must not appear.
    QTest::newRow("the search") << false << u"ам"_s << QStringList{u"Поиск: «ам»"_s, u"Амоксициллин"_s, u"Гентамицин"_s}
                                << QStringList{u"Энрофлоксацин"_s, u"Бинт"_s, u"Вакцина"_s};
    // The heading notes the switch; unchanged 102 is left out.
    QTest::newRow("changes only") << true << QString()
                                  << QStringList{u"только изменения"_s, u"Амоксициллин"_s, u"Энрофлоксацин"_s,
                                                 u"Вакцина"_s}
                                  << QStringList{u"Гентамицин"_s};
    QTest::newRow("changes only and the search")
        << true << u"ам"_s << QStringList{u"Поиск: «ам», только изменения"_s, u"Амоксициллин"_s}
        << QStringList{u"Гентамицин"_s, u"Энрофлоксацин"_s, u"Вакцина"_s};
}

void TestPriceMarks::printTakesTheShownRows()
{
    QFETCH(bool, changesOnly);
    QFETCH(QString, search);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, left);
    // The PDF is read back with external poppler tools, so the case is skipped when they are
    // missing.
    if (!pdf::toolsPresent())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    Page p;
    if (changesOnly)
        p.get<QCheckBox>(u"changesOnlyCheck"_s)->click();
    p.get<QLineEdit>(u"searchEdit"_s)->setText(search);
    QTemporaryDir dir;
    p.script.fileNames = {dir.filePath(u"list.pdf"_s)};
    auto *button = p.get<QPushButton>(u"printButton"_s);
    QCOMPARE(button->text(), u"Печать"_s);
    QVERIFY(button->menu());
    // The print button carries a menu whose second entry saves to PDF instead of printing.
    const QList<QAction *> entries = button->menu()->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1)->text(), u"Сохранить в PDF"_s);
    entries.at(1)->trigger();

    QCOMPARE(m_errors, QStringList());
    // Exactly one prompt is shown, the PDF save dialog, so no error message appeared.
    QCOMPARE(p.script.shown.size(), 1);
    QCOMPARE(p.script.shown.at(0).text, u"Документ PDF|*.pdf"_s);
    const QString text = pdf::text(dir.filePath(u"list.pdf"_s));
    for (const QString &t : printed)
        QVERIFY2(text.contains(t), qPrintable(t + u" missing from: "_s + text));
    for (const QString &t : left)
        QVERIFY2(!text.contains(t), qPrintable(t + u" printed: "_s + text));
}

void TestPriceMarks::reloadFromTheWorkerMarksPrices()
{
    // The program as a user starts it: the stored list, then the worker finds a
    // newer one on the (loopback) vendor server, downloads it and reloads.
    TestDataHome home;
    // The earlier list is stored in the data directory as the list the program starts from.
    QVERIFY(writeFile(home.dataDir() + u"/price.xml"_s, priceXml(QString::number(kBeforeDate), kBefore)));
    LoopbackServer server;
    // Replies are queued in the order the worker asks: version, last-modified time, then the later
    // list itself.
    server.enqueue(LoopbackServer::Reply::xml(envelope("VERSION", "1.0")));
    server.enqueue(LoopbackServer::Reply::xml(envelope("LAST_MODIFIED", QByteArray::number(kAfterDate))));
    server.enqueue(LoopbackServer::Reply::xml(priceXml(QString::number(kAfterDate), kAfter)));
    VendorEndpoint::setOverride(u"127.0.0.1"_s, server.port());
    MainWindow form;
    auto *statusBar = child<QStatusBar>(&form, u"statusBar"_s);
    // The worker's run is treated as finished once the status bar hides; the wait allows up to 60
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(&form), 60000);
    // Three requests confirm that the worker downloaded the list rather than stopping after the
    // version checks.
    QCOMPARE(server.requests().size(), 3);

    auto *page = child<PricePage>(&form, u"pricePage"_s);
    MemTable *items = &form.data()->price().items();
    auto cell = [&](int id) {
        return page->priceModel()->indexOfTableRow(items->findRow(u"ID", id), PricePage::ItemPrice).data().toString();
    };
    // The worker's reload gives the same marks as the `Page` fixture's two direct loads.
    QCOMPARE(cell(100), u"▲ 250,00 руб."_s);
    QCOMPARE(cell(101), u"▼ $9,00 "_s);
    QCOMPARE(cell(103), u"● 50,00 руб."_s);
    QCOMPARE(child<QLabel>(page, u"changesLine"_s)->text(),
             u"Изменения от %1: новых 1, дороже 1, дешевле 1, снято 1"_s.arg(dateText(kBeforeDate)));
    child<QCheckBox>(page, u"changesOnlyCheck"_s)->click();
    QCOMPARE(shownIds(page->priceModel(), items), (QList<int>{100, 101, 103}));

    // Screenshots are saved only when the environment variable names a directory.
    const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS");
    if (!shots.isEmpty()) {
        form.resize(1000, 420);
        form.show();
        QTest::qWait(100);
        QVERIFY(form.grab().save(shots + u"/price-changes.png"_s));
    }
}

void TestPriceMarks::withdrawnItemsAreMarked_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("spoken"); // for the withdrawn item
    QTest::addColumn<bool>("tip");

    // The name and price columns carry both the spoken mark and a tooltip; description and units
    // are only greyed.
    QTest::newRow("name") << int(PricePage::ItemName) << u"Бинт, снят с продажи"_s << true;
    QTest::newRow("description") << int(PricePage::ItemDescription) << u"Описание 104"_s << false;
    QTest::newRow("units") << int(PricePage::ItemUnits) << u"фл."_s << false;
    QTest::newRow("price") << int(PricePage::ItemPrice) << u"15,00 руб., снят с продажи"_s << true;
}

void TestPriceMarks::withdrawnItemsAreMarked()
{
    QFETCH(int, column);
    QFETCH(QString, spoken);
    QFETCH(bool, tip);
    // The list after has no item 104: its record stays until the program ends, greyed.
    Page p;
    const MemTable &items = p.data.price().items();
    auto cell = [&](int id) { return p.page->priceModel()->indexOfTableRow(items.findRow(u"ID", id), column); };
    // Every column of 104 is drawn in the withdrawn colour, whatever its text.
    QCOMPARE(cell(104).data(Qt::ForegroundRole).value<QColor>(), Look::withdrawn());
    QCOMPARE(cell(104).data(Qt::AccessibleTextRole).toString(), spoken);
    QCOMPARE(cell(104).data(Qt::ToolTipRole).toString(), tip ? u"снят с продажи"_s : QString());
    // Kept items, changed (100) or unchanged (102), never get the withdrawn wording.
    for (int kept : {100, 102}) {
        QVERIFY(!cell(kept).data(Qt::AccessibleTextRole).toString().contains(u"снят"_s));
        QVERIFY(!cell(kept).data(Qt::ToolTipRole).toString().contains(u"снят"_s));
    }
    // Unchanged 102 has no foreground colour at all.
    QVERIFY(!cell(102).data(Qt::ForegroundRole).isValid());

    // In the cart the same mark, and the line counts nothing in the sum; adding it
    // says so.
    CartHistory history(p.data.cart());
    QSignalSpy notes(&history, &CartHistory::noted);
    // Adding the withdrawn item emits a note that names it as withdrawn and offers undo.
    p.data.cart().addItem(104, 3);
    QCOMPARE(notes.last().first().toString(), u"Добавлено в корзину: Бинт (снят с продажи). Ctrl+Z — отменить"_s);
    p.data.cart().addItem(100);
    auto *grid = child<CartGrid>(p.page.get(), u"cartView"_s);
    const QModelIndex name = grid->cartModel()->index(0, PricePage::CartName);
    QCOMPARE(name.data(Qt::ToolTipRole).toString(), u"снят с продажи"_s);
    QCOMPARE(name.data(Qt::AccessibleTextRole).toString(), u"Бинт, снят с продажи"_s);
    QCOMPARE(name.data(Qt::ForegroundRole).value<QColor>(), Look::withdrawn());
    QCOMPARE(name.data().toString(), u"Бинт (снят с продажи)"_s);
    // The withdrawn line shows a dash instead of a subtotal: 3 × 15 = 45 roubles is not counted,
    // so the sum is only 100's 250.
    QCOMPARE(grid->cartModel()->index(0, PricePage::CartSubTotal).data().toString(), u"—"_s);
    QCOMPARE(grid->cartModel()->index(1, PricePage::CartSubTotal).data().toString(), u"250,00 руб."_s);
    // The sum label may update later, so it is polled.
    QTRY_COMPARE(p.get<QLabel>(u"sumLabel"_s)->text(), u"250,00 руб."_s);
}

void TestPriceMarks::withdrawnCartLineKeptAcrossARestart()
{
    // The cart of the last run holds item 104 and item 100; the worker downloads the
    // list without 104. Then the program starts again on that list.
    TestDataHome home;
    QVERIFY(writeFile(home.dataDir() + u"/price.xml"_s, priceXml(QString::number(kBeforeDate), kBefore)));
    // A saved cart with 104 twice at 15 and 100 once at 200, both in roubles.
    QVERIFY(writeFile(home.dataDir() + u"/cart.json"_s, R"({"format": "Dravolin cart", "version": 1, "lines": [
        {"id": 104, "name": "Бинт", "price": 15, "currency": 1, "count": 2, "discount": null},
        {"id": 100, "name": "Амоксициллин", "price": 200, "currency": 1, "count": 1, "discount": null}]})"));
    const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS");
    {
        LoopbackServer server;
        server.enqueue(LoopbackServer::Reply::xml(envelope("VERSION", "1.0")));
        server.enqueue(LoopbackServer::Reply::xml(envelope("LAST_MODIFIED", QByteArray::number(kAfterDate))));
        // The first run downloads the later list, which has no item 104.
        server.enqueue(LoopbackServer::Reply::xml(priceXml(QString::number(kAfterDate), kAfter)));
        VendorEndpoint::setOverride(u"127.0.0.1"_s, server.port());
        MainWindow form;
        auto *statusBar = child<QStatusBar>(&form, u"statusBar"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(&form), 60000);
        QCOMPARE(server.requests().size(), 3);
        auto *page = child<PricePage>(&form, u"pricePage"_s);
        auto *grid = child<CartGrid>(page, u"cartView"_s);
        // The subtotal is polled until the reload has marked 104's line.
        QTRY_COMPARE(grid->cartModel()->index(0, PricePage::CartSubTotal).data().toString(), u"—"_s);
        QCOMPARE(grid->cartModel()->index(0, PricePage::CartName).data().toString(), u"Бинт (снят с продажи)"_s);
        // 104's 2 × 15 is not counted; 100 still sums at the cart's stored 200 in this run.
        QCOMPARE(child<QLabel>(page, u"sumLabel"_s)->text(), u"200,00 руб."_s);

        if (!shots.isEmpty()) {
            auto *view = child<GridTreeView>(page, u"priceView"_s);
            PriceTreeModel *tree = page->priceModel();
            for (int g = 0; g < tree->rowCount(); ++g)
                view->expand(tree->index(g, 0));
            const MemTable &items = form.data()->price().items();
            view->setCurrentIndex(tree->indexOfTableRow(items.findRow(u"ID", 100), 0));
            form.resize(1000, 420);
            form.show();
            QTest::qWait(100);
            QVERIFY(form.grab().save(shots + u"/withdrawn-grid.png"_s));
            QVERIFY(child<QWidget>(page, u"cartPanel"_s)->grab().save(shots + u"/withdrawn-cart.png"_s));
        }
        // With quit-on-last-window off, closing returns true and the application keeps running.
        QVERIFY(form.close());
        VendorEndpoint::clearOverride();
    }

    LoopbackServer server;
    server.enqueue(LoopbackServer::Reply::xml(envelope("VERSION", "1.0")));
    server.enqueue(LoopbackServer::Reply::xml(envelope("LAST_MODIFIED", QByteArray::number(kAfterDate))));
    // Only version and last-modified are queued, both matching what is stored, so the second run
    // makes two requests and downloads nothing.
    VendorEndpoint::setOverride(u"127.0.0.1"_s, server.port());
    MainWindow form;
    auto *statusBar = child<QStatusBar>(&form, u"statusBar"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(&form), 60000);
    QCOMPARE(server.requests().size(), 2);
    const Cart &cart = form.data()->cart();
    // 104 is in no list the program loaded this run; it is known withdrawn from the
    // previous prices, and its line keeps its mark. 100 is at today's price.
    QCOMPARE(cart.lines().size(), 2);
    QCOMPARE(cart.lines().at(0).itemId, 104);
    // 104 keeps its withdrawn mark although the list loaded in this run never had it.
    QVERIFY(cart.isWithdrawnRow(0));
    // 100 is now priced at 250, the later list's price.
    QCOMPARE(cart.lines().at(1).price.toDouble(), 250.0);
    QVERIFY(!cart.isWithdrawnRow(1));
    auto *page = child<PricePage>(&form, u"pricePage"_s);
    // Only 100's 250 counts in the sum, and 104's line is still left out.
    QCOMPARE(child<QLabel>(page, u"sumLabel"_s)->text(), u"250,00 руб."_s);
    VendorEndpoint::clearOverride();
}

QTEST_MAIN(TestPriceMarks)
#include "tst_pricemarks.moc"
