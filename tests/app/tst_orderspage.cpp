/*
 * Drives the orders page: a grid of the user's stored orders, newest first, with a row of action
 * buttons per order (send, export, delete and a "…" menu of spreadsheet export, repeat, print and
 * PDF), a contents button, an editable note and the order contents dialog. init builds fresh data
 * holding three orders and five lines and shows a page on it; cleanup destroys the page before the
 * data and drops the vendor endpoint override. Prompts are scripted through m_script, which
 * supplies answers and file names and records every prompt shown, and error reports land in
 * m_errors. The send test answers through a loopback server, and the note test runs three main
 * windows in turn on a data folder of their own.
 */
#include "ChildWidgets.h"
#include "OrderTestKit.h"
#include "PdfText.h"
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/OrderContentsDialog.h"
#include "app/OrdersPage.h"
#include "app/SplashScreen.h"
#include "app/TableModel.h"
#include "app/WidgetPrompts.h"
#include "net/VendorEndpoint.h"
#include "support/net/LoopbackServer.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using Reply = LoopbackServer::Reply;
using Answer = Prompts::Answer;

namespace {

// Every order date comes from this day through at(), so the expected date texts depend on it.
const QDate kDay(2024, 3, 15);

// Item ID and count of each cart line, in cart order.
using CartCounts = QList<std::pair<int, int>>;

// at(-1, 15) is 15:00 on the day before kDay; at(0, 9) is 09:00 on kDay itself.
QDateTime at(int dayOffset, int hour)
{
    return QDateTime(kDay.addDays(dayOffset), QTime(hour, 0));
}

// Waits up to 60 seconds for the status bar to be hidden relative to the form, whatever the form's
// own visibility.
void waitForWorker(MainWindow &form)
{
    // The worker hides the status line as its last step.
    auto *statusBar = child<QStatusBar>(&form, QStringLiteral("statusBar"));
    QTRY_VERIFY_WITH_TIMEOUT(!statusBar->isVisibleTo(&form), 60000);
}

GridTableView *ordersGrid(const QWidget *page)
{
    return child<GridTableView>(page, QStringLiteral("orderView"));
}

// The buttons of the "Действия" column.
ButtonDelegate *actionsOf(const QWidget *page)
{
    return child<ButtonDelegate>(page, QStringLiteral("actionsDelegate"));
}

// The buttons of the "Состав заказа" column.
ButtonDelegate *sostavOf(const QWidget *page)
{
    return child<ButtonDelegate>(page, QStringLiteral("sostavDelegate"));
}

} // namespace

class TestOrdersPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gridShowsOrdersNewestFirst();
    void cursorKeptInStepWithTheSortedRows();
    void sendFromThePageStoresNumberAndDropsTheButton();
    void contentsOnlyFromItsOwnColumn();
    void exportFromThePage();
    void spreadsheetExportFromThePage();
    void orderPdfHasItsLinesAndTotal_data();
    void orderPdfHasItsLinesAndTotal();
    void deleteFromThePageAsksTwice_data();
    void deleteFromThePageAsksTwice();
    void noteTypedGoesToUserNote();
    void repeatPutsTheOrderIntoTheCart_data();
    void repeatPutsTheOrderIntoTheCart();
    void keysOfTheActionsCell_data();
    void keysOfTheActionsCell();
    void goneItemsInOneMessageBox();
    void contentsWindowShowsOnlyItsLines_data();
    void contentsWindowShowsOnlyItsLines();
    void noteSurvivesRestartOnlyAfterSavingEvent_data();
    void noteSurvivesRestartOnlyAfterSavingEvent();

private:
    // Three orders, stored oldest-but-one first: yesterday's, this morning's (sent),
    // and a later one of the same day whose lines lie between the morning's.
    void fillOrders(AppData &data);
    // Gives the orders' lines item IDs: of the morning's, one is gone from the price list.
    void linkLinesToItems();
    // Indexes the view's model, whose rows are sorted newest first, so a view row is generally not
    // the table row.
    QModelIndex viewIndex(int viewRow, int column) const;
    // Maps a view row back to its row in the orders table through TableModel::TableRowRole.
    int tableRowOfView(int viewRow) const;

    // Reset in init; tests append answers and file names before acting and read back what was
    // shown.
    ScriptedPrompts::Script m_script;
    std::unique_ptr<kit::LoadedData> m_module;
    // Built from *m_module->data, so cleanup resets it before m_module.
    std::unique_ptr<OrdersPage> m_page;
    // Filled by Application::errorReportHook; tests compare it to an empty list.
    QStringList m_errors;
};

void TestOrdersPage::initTestCase()
{
    // The expected texts use this locale's formats, such as the decimal comma in "12,5" and the
    // dotted day.month.year date.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Without this, closing a MainWindow in the restart test would end the application once no
    // other window is open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestOrdersPage::init()
{
    // Clears the answers, file names and shown prompts left by the previous test.
    m_script = {};
    m_errors.clear();
    m_module = std::make_unique<kit::LoadedData>(&m_script);
    // The orders go in before the page is built, so the page starts with three rows.
    fillOrders(*m_module->data);
    m_page = std::make_unique<OrdersPage>(*m_module->data);
    m_page->resize(792, 400);
    m_page->show();
}

void TestOrdersPage::cleanup()
{
    // The page works on the data, so it must go before the data does.
    m_page.reset();
    m_module.reset();
    VendorEndpoint::clearOverride();
}

void TestOrdersPage::fillOrders(AppData &data)
{
    using H = QHash<QString, QVariant>;
    // Stored order: yesterday's (no lines), the morning's with number 57, then the later one of
    // kDay, so the view shows them in the order third, second, first.
    kit::fill(data.user().orders(),
              {H{{QStringLiteral("NAME"), QStringLiteral("ООО Вчера")},
                 {QStringLiteral("DATETIME"), at(-1, 15)},
                 {QStringLiteral("Price"), QStringLiteral("100,00 руб.")},
                 {QStringLiteral("PosCount"), 0}},
               H{{QStringLiteral("NAME"), QStringLiteral("ООО Утро")},
                 {QStringLiteral("NUMBER"), QStringLiteral("57")},
                 {QStringLiteral("DATETIME"), at(0, 9)},
                 {QStringLiteral("Price"), QStringLiteral("дог.")},
                 {QStringLiteral("PosCount"), 2}},
               H{{QStringLiteral("NAME"), QStringLiteral("ООО День")},
                 {QStringLiteral("DATETIME"), at(0, 10)},
                 {QStringLiteral("Price"), QStringLiteral("50,00 руб.")},
                 {QStringLiteral("PosCount"), 3}}});
    // PRICE and PriceDiscount are count×10 and count×9 roubles: a count of 2 gives "20,00 руб."
    // and "18,00 руб.", which the contents test expects for "День 1".
    auto line = [](int order, const QString &name, int count, double discount) {
        return H{{QStringLiteral("ORDER_ID"), order},
                 {QStringLiteral("NAME"), name},
                 {QStringLiteral("COUNT"), count},
                 {QStringLiteral("Discount"), discount},
                 {QStringLiteral("PRICE"), QStringLiteral("%1,00 руб.").arg(count * 10)},
                 {QStringLiteral("PriceDiscount"), QStringLiteral("%1,00 руб.").arg(count * 9)}};
    };
    // ORDER_ID 3's lines are stored between ORDER_ID 2's two lines, so lines have to be picked by
    // order rather than by position.
    kit::fill(data.user().orderDetails(),
              {line(2, QStringLiteral("Утро 1"), 1, 0), line(3, QStringLiteral("День 1"), 2, 12.5),
               line(3, QStringLiteral("День 2"), 3, 0), line(2, QStringLiteral("Утро 2"), 4, 0),
               line(3, QStringLiteral("День 3"), 5, 100)});
    // Leaves the first stored order current before any page is built on the data.
    data.user().orders().first();
}

void TestOrdersPage::linkLinesToItems()
{
    MemTable &details = m_module->data->user().orderDetails();
    // One ID per stored line: Утро 1, День 1, День 2, Утро 2, День 3. Утро 2 gets 999, which the
    // repeat tests expect to be reported as no longer sold.
    const QList<int> ids{kit::kRubItem, kit::kAgreementItem, kit::kDollarItem, 999, kit::kRubItem};
    for (int r = 0; r < ids.size(); ++r) {
        details.setCurrentRow(r);
        details.edit();
        details.setValue(u"ID", ids.at(r));
        details.post();
    }
}

QModelIndex TestOrdersPage::viewIndex(int viewRow, int column) const
{
    return ordersGrid(m_page.get())->model()->index(viewRow, column);
}

int TestOrdersPage::tableRowOfView(int viewRow) const
{
    return viewIndex(viewRow, 0).data(TableModel::TableRowRole).toInt();
}

// Besides the captions and rows, QAbstractItemModelTester checks the grid's model for consistency
// while the test appends an order and reopens the table.
void TestOrdersPage::gridShowsOrdersNewestFirst()
{
    QAbstractItemModelTester tester(ordersGrid(m_page.get())->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    GridTableView *grid = ordersGrid(m_page.get());
    QStringList captions;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        captions << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Состав заказа"),
                          QStringLiteral("Сумма"), QStringLiteral("Реквизиты"), QStringLiteral("Примечание"),
                          QStringLiteral("Действия")}));
    // The fixed row height of the orders grid.
    QCOMPARE(grid->rowHeight(0), 20);
    // "Действия" keeps close to its 150 pixels (what has no room is behind "…"), so the
    // note keeps its share of the window's default width.
    QHeaderView *header = grid->horizontalHeader();
    QVERIFY2(header->sectionSize(OrdersPage::ColExport) <= 170,
             qPrintable(QString::number(header->sectionSize(OrdersPage::ColExport))));
    QVERIFY2(header->sectionSize(OrdersPage::ColNote) >= 150,
             qPrintable(QString::number(header->sectionSize(OrdersPage::ColNote))));

    // Two orders of one day by time, the later above; then the day before.
    const struct
    {
        const char16_t *date, *number, *sostav, *sum, *name;
        quint32 buttons;
    } rows[] = {
        {u"15.03.2024", u"<Нет>", u"3 поз.", u"50,00 руб.", u"ООО День", OrdersPage::OrderBtnNormal},
        {u"15.03.2024", u"57", u"2 поз.", u"дог.", u"ООО Утро", OrdersPage::OrderBtnNoSend},
        {u"14.03.2024", u"<Нет>", u"0 поз.", u"100,00 руб.", u"ООО Вчера", OrdersPage::OrderBtnNormal},
    };
    // Rows are walked in view order; the expected texts for number and contents come from NUMBER
    // and PosCount, with "<Нет>" for a missing number.
    QCOMPARE(grid->model()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        const auto &e = rows[r];
        QCOMPARE(viewIndex(r, OrdersPage::ColDate).data().toString(), QString::fromUtf16(e.date));
        QCOMPARE(viewIndex(r, OrdersPage::ColNumber).data().toString(), QString::fromUtf16(e.number));
        QCOMPARE(viewIndex(r, OrdersPage::ColSostav).data().toString(), QString::fromUtf16(e.sostav));
        QCOMPARE(viewIndex(r, OrdersPage::ColSum).data().toString(), QString::fromUtf16(e.sum));
        QCOMPARE(viewIndex(r, OrdersPage::ColName).data().toString(), QString::fromUtf16(e.name));
        QCOMPARE(actionsOf(m_page.get())->maskOf(viewIndex(r, OrdersPage::ColExport)), e.buttons);
        // Only "Состав" in the line count column.
        QCOMPARE(sostavOf(m_page.get())->maskOf(viewIndex(r, OrdersPage::ColSostav)), 0b10u);
    }

    // A new order goes on top.
    MemTable &orders = m_module->data->user().orders();
    // An order a day after kDay is newer than all three, so it must land at view row 0.
    orders.append();
    orders.setValue(u"NAME", QStringLiteral("ООО Новый"));
    orders.setValue(u"DATETIME", at(1, 8));
    orders.post();
    QCOMPARE(viewIndex(0, OrdersPage::ColName).data().toString(), QStringLiteral("ООО Новый"));

    // Reopening the table leaves it empty, and the grid then shows its empty-list text.
    orders.close();
    orders.open();
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(grid->emptyText(), QStringLiteral("Вы еще не оформили ни одного заказа"));
}

void TestOrdersPage::cursorKeptInStepWithTheSortedRows()
{
    MemTable &orders = m_module->data->user().orders();
    GridTableView *grid = ordersGrid(m_page.get());
    // Moving the view's current cell moves the table's cursor: view row 1 is the morning order.
    grid->setCurrentIndex(viewIndex(1, OrdersPage::ColName));
    QCOMPARE(orders.value(u"NAME").toString(), QStringLiteral("ООО Утро"));

    // The other direction: table row 2 is the newest order, so the view's current row becomes 0.
    orders.setCurrentRow(2); // "ООО День", on top of the view
    QCOMPARE(grid->currentIndex().row(), 0);
}

void TestOrdersPage::sendFromThePageStoresNumberAndDropsTheButton()
{
    // The server answers one request with an OK result carrying order number 77; the override
    // sends the page's request to it.
    LoopbackServer server;
    server.enqueue(Reply::xml(kit::vendorEnvelope("<RESULT status=\"OK\"/>", "<ORDER_ID>77</ORDER_ID>")));
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), server.port());
    MemTable &orders = m_module->data->user().orders();
    // Table row 2 (the newest order) is current, so the press must act on the pressed row rather
    // than the current one.
    orders.setCurrentRow(2);

    // Yesterday's order, the bottom row, while another one is current.
    const QModelIndex cell = viewIndex(2, OrdersPage::ColExport);
    QVERIFY(actionsOf(m_page.get())->press(cell, OrdersPage::ActionSend));
    // Pressing makes the pressed order current: yesterday's order is table row 0.
    QCOMPARE(orders.currentRow(), 0);
    QCOMPARE(orders.valueAt(0, u"NUMBER").toString(), QStringLiteral("77"));
    QCOMPARE(server.requests().size(), 1);
    // The request body carries a fixed percent-encoded organisation value.
    QVERIFY(server.requests().at(0).raw.contains("organisation=%CE%CE%CE%20%C2%F7%E5%F0%E0"));
    // Exactly one prompt is shown during the send.
    QCOMPARE(m_script.shown.size(), 1);
    QCOMPARE(viewIndex(2, OrdersPage::ColNumber).data().toString(), QStringLiteral("77"));
    // Once the order has a number its button set drops Send, so a second press returns false and
    // sends no request.
    QCOMPARE(actionsOf(m_page.get())->maskOf(cell), OrdersPage::OrderBtnNoSend);
    QVERIFY(!actionsOf(m_page.get())->press(cell, OrdersPage::ActionSend));
    QCOMPARE(server.requests().size(), 1);
}

void TestOrdersPage::contentsOnlyFromItsOwnColumn()
{
    // The "Состав" of the actions column is hidden in both button sets.
    QVERIFY(!actionsOf(m_page.get())->press(viewIndex(0, OrdersPage::ColExport), OrdersPage::ActionContents));

    bool seen = false;
    int rows = -1;
    // The callback counts the dialog's lines and closes it with OK; seen tells the test that it
    // ran.
    kit::whenModal<OrderContentsDialog>(this, &seen, [&rows](OrderContentsDialog *w) {
        rows = child<GridTableView>(w, QStringLiteral("linesView"))->model()->rowCount();
        child<QPushButton>(w, QStringLiteral("okButton"))->click();
    });
    QVERIFY(sostavOf(m_page.get())->press(viewIndex(0, OrdersPage::ColSostav), OrdersPage::ActionContents));
    QVERIFY(seen);
    // View row 0 is the newest order with three lines, and opening its contents makes it the
    // current order.
    QCOMPARE(rows, 3);
    QCOMPARE(m_module->data->user().orders().value(u"NAME").toString(), QStringLiteral("ООО День"));
}

void TestOrdersPage::exportFromThePage()
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("order.rtf"));
    // The scripted save prompt answers with this path.
    m_script.fileNames << path;
    // View row 1 is the morning order.
    QVERIFY(actionsOf(m_page.get())->press(viewIndex(1, OrdersPage::ColExport), OrdersPage::ActionExport));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    QVERIFY(rtf.startsWith("{\\rtf"));
    // The morning order's lines, not the others'.
    QVERIFY(rtf.contains("\xd3\xf2\xf0\xee 2")); // "Утро 2"
    QVERIFY(!rtf.contains("\xc4\xe5\xed\xfc 1")); // "День 1"
}

void TestOrdersPage::spreadsheetExportFromThePage()
{
    // The first entry of the "…" menu: the same order as a sheet, the format chosen by
    // the file name.
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("order.csv"));
    m_script.fileNames << path;
    // chooseEntry presses "…" on the cell and then picks the menu entry, here the spreadsheet
    // export.
    QVERIFY(actionsOf(m_page.get())
                ->chooseEntry(viewIndex(1, OrdersPage::ColExport), OrdersPage::ActionMore, OrdersPage::MoreExcel));
    QCOMPARE(m_script.shown.last().kind, QStringLiteral("save"));
    // The save prompt offers both formats; the .csv extension of the scripted path selects the
    // semicolon sheet.
    QCOMPARE(m_script.shown.last().text, QStringLiteral("Книга Excel|*.xlsx|CSV (через точку с запятой)|*.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with three fixed bytes, which are dropped before the rest is read as UTF-8.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    QVERIFY(csv.contains(QStringLiteral(";Утро 2;")));
    QVERIFY(!csv.contains(QStringLiteral("День 1")));
    // The sheet ends in a total line and holds only the morning order's lines.
    QVERIFY(csv.contains(QStringLiteral("ИТОГО:")));
}

void TestOrdersPage::orderPdfHasItsLinesAndTotal_data()
{
    QTest::addColumn<QString>("from"); // "menu": the "…" menu of the page; "contents": the contents window
    QTest::addColumn<QString>("typed"); // the name given in the save dialog
    QTest::addColumn<QString>("written");

    QTest::newRow("the page's menu, the name offered")
        << QStringLiteral("menu") << QStringLiteral("Заказ 57.pdf") << QStringLiteral("Заказ 57.pdf");
    QTest::newRow("a name typed without its extension")
        << QStringLiteral("menu") << QStringLiteral("утро") << QStringLiteral("утро.pdf");
    QTest::newRow("the contents window") << QStringLiteral("contents") << QStringLiteral("c.pdf")
                                         << QStringLiteral("c.pdf");
}

void TestOrdersPage::orderPdfHasItsLinesAndTotal()
{
    QFETCH(QString, from);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    if (!pdf::toolsPresent())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    // The morning order's lines at today's prices: 200 руб. and $10 at 30.
    MemTable &details = m_module->data->user().orderDetails();
    // Утро 1 at 200 and Утро 2 at $10; with the rate of 30 the expected total is 200×1 + 300×4 =
    // 1400 roubles. "36,00 руб." is Утро 2's stored PriceDiscount, 4×9.
    for (const auto &[name, itemPrice, currency] : {std::tuple{u"Утро 1", 200, 1}, std::tuple{u"Утро 2", 10, 2}}) {
        details.setCurrentRow(details.findRow(u"NAME", QString::fromUtf16(name)));
        details.edit();
        details.setValue(u"ItemPrice", itemPrice);
        details.setValue(u"ItemCurrency", currency);
        details.post();
    }
    QTemporaryDir out;
    // The path is what the save prompt returns; the "written" column gives the name that must
    // exist afterwards.
    m_script.fileNames << out.filePath(typed);

    if (from == u"menu") {
        ButtonDelegate *actions = actionsOf(m_page.get());
        QVERIFY(actions->press(viewIndex(1, OrdersPage::ColExport), OrdersPage::ActionMore));
        QMenu *menu = actions->openMenu();
        QVERIFY(menu && menu->isVisible());
        // Menu entries are picked by their OrdersPage::More index, and the entry's caption is
        // checked before it is triggered.
        QAction *entry = menu->actions().at(OrdersPage::MorePdf);
        QCOMPARE(entry->text(), QStringLiteral("Сохранить в PDF"));
        entry->trigger();
    } else {
        // The contents dialog shows the current order, so the morning order's table row is made
        // current first.
        m_module->data->user().orders().setCurrentRow(tableRowOfView(1));
        OrderContentsDialog form(*m_module->data, m_page.get());
        form.show();
        auto *button = child<QPushButton>(&form, QStringLiteral("pdfButton"));
        QCOMPARE(button->text(), QStringLiteral("Сохранить в PDF"));
        button->click();
    }

    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_script.shown.size(), 1);
    QCOMPARE(m_script.shown.at(0).kind, QStringLiteral("save"));
    QCOMPARE(m_script.shown.at(0).text, QStringLiteral("Документ PDF|*.pdf"));
    // Whatever name is typed, the name offered comes from the order number; a typed name without
    // an extension gets ".pdf" added.
    QCOMPARE(QFileInfo(m_script.initialNames.at(0)).fileName(), QStringLiteral("Заказ 57.pdf"));
    const QString path = out.filePath(written);
    QVERIFY(QFileInfo::exists(path));
    const QString text = pdf::text(path);
    for (const QString &expected :
         {QStringLiteral("Заказ № 57"), QStringLiteral("ООО Утро"), QStringLiteral("Утро 1"),
          QStringLiteral("200,00 руб."), QStringLiteral("Утро 2"), QStringLiteral("300,00 руб."),
          QStringLiteral("36,00 руб."), QStringLiteral("ИТОГО: 1400,00 руб."), QStringLiteral("Страница 1 из 1")}) {
        if (!text.contains(expected))
            QFAIL(qPrintable(QStringLiteral("\"%1\" missing from: %2").arg(expected, text)));
    }
    // The other order's lines must not leak into the document.
    QVERIFY(!text.contains(QStringLiteral("День 1")));
}

void TestOrdersPage::deleteFromThePageAsksTwice_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<bool>("deleted");

    // The page asks twice: a No at the first question stops it, so only one prompt is shown.
    QTest::newRow("yes, yes") << QList<Answer>{Answer::Yes, Answer::Yes} << true;
    QTest::newRow("yes, no") << QList<Answer>{Answer::Yes, Answer::No} << false;
    QTest::newRow("no") << QList<Answer>{Answer::No} << false;
}

void TestOrdersPage::deleteFromThePageAsksTwice()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(bool, deleted);
    m_script.answers = answers;
    AppData &data = *m_module->data;

    QVERIFY(actionsOf(m_page.get())->press(viewIndex(0, OrdersPage::ColExport), OrdersPage::ActionDelete));
    QCOMPARE(m_script.shown.size(), answers.size());
    // The newest order has no number, so the question shows "___" in its place.
    QCOMPARE(m_script.shown.at(0).text, QStringLiteral("Удалить заказ No.___ от 15.03.2024?"));
    QCOMPARE(data.user().orders().recordCount(), deleted ? 2 : 3);
    // Deleting the newest order also removes its three lines, leaving 2 of the 5.
    QCOMPARE(data.user().orderDetails().recordCount(), deleted ? 2 : 5);
    QCOMPARE(ordersGrid(m_page.get())->model()->rowCount(), deleted ? 2 : 3);
    if (deleted)
        QCOMPARE(viewIndex(0, OrdersPage::ColName).data().toString(), QStringLiteral("ООО Утро"));
}

void TestOrdersPage::noteTypedGoesToUserNote()
{
    // The note cell is a persistent QLineEdit set as the index widget, not a delegate editor.
    auto *edit = qobject_cast<QLineEdit *>(ordersGrid(m_page.get())->indexWidget(viewIndex(1, OrdersPage::ColNote)));
    QVERIFY(edit);
    // Tinted as an editable cell.
    QCOMPARE(edit->grab().toImage().pixelColor(2, 2), QColor(0xED, 0xF6, 0xCE));
    edit->setFocus();
    kit::typeText(edit, QStringLiteral("позвонить"));
    const MemTable &orders = m_module->data->user().orders();
    // View row 1 is the morning order, table row 1, and typing writes its USER_NOTE at once: the
    // row becomes current and is posted, so the table is back in Browse.
    QCOMPARE(orders.valueAt(1, u"USER_NOTE").toString(), QStringLiteral("позвонить"));
    QCOMPARE(orders.currentRow(), 1);
    QCOMPARE(orders.state(), MemTable::State::Browse);

    // Clearing the text clears the note.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // An emptied note becomes an invalid QVariant, not an empty string.
    QVERIFY(!orders.valueAt(1, u"USER_NOTE").isValid());
}

void TestOrdersPage::repeatPutsTheOrderIntoTheCart_data()
{
    QTest::addColumn<int>("viewRow");
    QTest::addColumn<QString>("how");
    QTest::addColumn<CartCounts>("cart");
    QTest::addColumn<QString>("message");

    using L = CartCounts;
    // The cart holds one unit of the 200 руб. item before.
    QTest::newRow("unsent, clicked") << 0 << QStringLiteral("mouse")
                                     << L{{kit::kRubItem, 6}, {kit::kAgreementItem, 2}, {kit::kDollarItem, 3}}
                                     << QString();
    QTest::newRow("unsent, by keys") << 0 << QStringLiteral("keys")
                                     << L{{kit::kRubItem, 6}, {kit::kAgreementItem, 2}, {kit::kDollarItem, 3}}
                                     << QString();
    // The morning order adds 1 to kRubItem, for 2, while "Утро 2" (ID 999) is left out and named
    // in one message.
    QTest::newRow("sent, by keys, an item gone")
        << 1 << QStringLiteral("keys") << L{{kit::kRubItem, 2}}
        << QStringLiteral("Эти товары больше не продаются и не добавлены: Утро 2");
    // Yesterday's order has no lines, so the cart keeps its one unit and no message is shown.
    QTest::newRow("no lines") << 2 << QStringLiteral("mouse") << L{{kit::kRubItem, 1}} << QString();
}

void TestOrdersPage::repeatPutsTheOrderIntoTheCart()
{
    QFETCH(int, viewRow);
    QFETCH(QString, how);
    QFETCH(CartCounts, cart);
    QFETCH(QString, message);
    AppData &data = *m_module->data;
    linkLinesToItems();
    m_module->addToCart(kit::kRubItem);
    QSignalSpy pricePage(m_page.get(), &OrdersPage::pricePageRequested);

    GridTableView *grid = ordersGrid(m_page.get());
    const QModelIndex cell = viewIndex(viewRow, OrdersPage::ColExport);
    // Every actions cell's accessible text ends with the "…" button's name.
    QVERIFY(cell.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(", Другие действия")));
    ButtonDelegate *actions = actionsOf(m_page.get());
    if (how == u"mouse") {
        // "…" is drawn inside the cell, right of the others.
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.rect = grid->visualRect(cell);
        // The placed buttons come in drawing order, each with its rectangle; the last is "…".
        const ButtonRow::Placed placed = actions->placedButtons(option, cell);
        QVERIFY(!placed.isEmpty());
        QCOMPARE(placed.last().first, int(OrdersPage::ActionMore));
        QVERIFY(option.rect.contains(placed.last().second));
        QVERIFY(placed.first().second.left() > option.rect.left());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, placed.last().second.center());
        // "Повторить" is the menu's second entry.
        QMenu *menu = actions->openMenu();
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->actions().at(OrdersPage::MoreRepeat)->text(), QStringLiteral("Повторить"));
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(menu->actions().at(OrdersPage::MoreRepeat)).center());
    } else {
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        grid->setFocus();
        // From the note, Right into the cell and on to its last button, "…".
        grid->setCurrentIndex(viewIndex(viewRow, OrdersPage::ColNote));
        // The first Right enters the cell on its first button; six presses are enough to reach "…"
        // from the note in either row, since Right stops at the last button.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex(), cell);
        QCOMPARE(actions->focusedButton(cell), int(OrdersPage::ActionMore));
        QTest::keyClick(grid, Qt::Key_Space);
        QMenu *menu = actions->openMenu();
        QVERIFY(menu && menu->isVisible());
        // Down moves from the first entry, the spreadsheet export, to Repeat.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    QCOMPARE(m_errors, QStringList());
    // Repeating makes the repeated order current.
    QCOMPARE(data.user().orders().currentRow(), tableRowOfView(viewRow));
    CartCounts lines;
    for (int r = 0; r < data.cart().table().recordCount(); ++r)
        lines.append(
            {data.cart().table().valueAt(r, u"ItemID").toInt(), data.cart().table().valueAt(r, u"Count").toInt()});
    QCOMPARE(lines, cart);
    if (message.isEmpty()) {
        QVERIFY(m_script.shown.isEmpty());
    } else {
        QCOMPARE(m_script.shown.size(), 1);
        QCOMPARE(m_script.shown.at(0).text, message);
    }
    // The page asks for the price page once, also when an item was left out.
    QCOMPARE(pricePage.size(), 1);
    // The order stays as it was, and can be repeated again.
    QCOMPARE(data.user().orders().recordCount(), 3);
    QCOMPARE(data.user().orderDetails().recordCount(), 5);
}

void TestOrdersPage::keysOfTheActionsCell_data()
{
    QTest::addColumn<QList<int>>("keys"); // typed on the grid, starting on the note of the newest order
    QTest::addColumn<int>("focused"); // the button the keyboard is on before the last key
    QTest::addColumn<QList<int>>("menuKeys"); // then typed on the "…" menu they opened; none: no menu
    QTest::addColumn<QString>("asked"); // the first prompt, "" for none
    // Cart lines after the keys; only repeating the newest order adds any, three distinct items.
    QTest::addColumn<int>("cartLines");

    using K = QList<int>;
    // An empty menu key list means no "…" menu must be open after the grid keys.
    const K none;
    const int right = Qt::Key_Right;
    const int left = Qt::Key_Left;
    // The newest order is unsent: Отправить, export, delete, "…"; the next one is sent and
    // has no Отправить. The menu of "…": Excel export, Повторить, Печать, Сохранить в PDF.
    QTest::newRow("Right enters on Отправить")
        << K{right, Qt::Key_A} << int(OrdersPage::ActionSend) << none << QString() << 0;
    QTest::newRow("Space presses the export")
        << K{right, right, Qt::Key_Space} << int(OrdersPage::ActionExport) << none << QStringLiteral("save") << 0;
    QTest::newRow("Enter presses the delete") << K{right, right, right, Qt::Key_Enter} << int(OrdersPage::ActionDelete)
                                              << none << QStringLiteral("confirm") << 0;
    QTest::newRow("Space opens the menu, Down and Enter choose Повторить")
        << K{right, right, right, right, Qt::Key_Space} << int(OrdersPage::ActionMore)
        << K{Qt::Key_Down, Qt::Key_Return} << QString() << 3;
    QTest::newRow("Enter opens the menu on the Excel export")
        << K{right, right, right, right, Qt::Key_Return} << int(OrdersPage::ActionMore) << K{Qt::Key_Return}
        << QStringLiteral("save") << 0;
    QTest::newRow("Up from the first entry goes round to the PDF")
        << K{right, right, right, right, Qt::Key_Space} << int(OrdersPage::ActionMore) << K{Qt::Key_Up, Qt::Key_Return}
        << QStringLiteral("save") << 0;
    QTest::newRow("Escape closes the menu, nothing done")
        << K{right, right, right, right, Qt::Key_Space} << int(OrdersPage::ActionMore) << K{Qt::Key_Escape} << QString()
        << 0;
    QTest::newRow("Right stops at the last button, Left goes back")
        << K{right, right, right, right, right, right, right, left, Qt::Key_Return} << int(OrdersPage::ActionDelete)
        << none << QStringLiteral("confirm") << 0;
    QTest::newRow("Left of the first button leaves the cell, Right comes back to it")
        << K{right, right, left, left, right, Qt::Key_A} << int(OrdersPage::ActionSend) << none << QString() << 0;
    // Down moves to the sent order, which keeps Export, so Space presses Export there.
    QTest::newRow("Down keeps the button where the row has it")
        << K{right, right, Qt::Key_Down, Qt::Key_Space} << int(OrdersPage::ActionExport) << none
        << QStringLiteral("save") << 0;
    // The sent order has no Send, so the keyboard lands on its first button, Export.
    QTest::newRow("Down from a button the row lacks goes to its first")
        << K{right, Qt::Key_Down, Qt::Key_Space} << int(OrdersPage::ActionExport) << none << QStringLiteral("save")
        << 0;
    QTest::newRow("Delete deletes wherever the keyboard is")
        << K{right, Qt::Key_Delete} << int(OrdersPage::ActionSend) << none << QStringLiteral("confirm") << 0;
    QTest::newRow("Insert does nothing") << K{right, Qt::Key_Insert} << int(OrdersPage::ActionSend) << none << QString()
                                         << 0;
}

void TestOrdersPage::keysOfTheActionsCell()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, focused);
    QFETCH(QList<int>, menuKeys);
    QFETCH(QString, asked);
    QFETCH(int, cartLines);
    linkLinesToItems();
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    GridTableView *grid = ordersGrid(m_page.get());
    grid->setFocus();
    grid->setCurrentIndex(viewIndex(0, OrdersPage::ColNote));

    // Before the last key the keyboard must be in the actions cell on the expected button.
    for (int i = 0; i < keys.size(); ++i) {
        if (i == keys.size() - 1) {
            QCOMPARE(grid->currentIndex().column(), int(OrdersPage::ColExport));
            QCOMPARE(actionsOf(m_page.get())->focusedButton(grid->currentIndex()), focused);
        }
        QTest::keyClick(grid, Qt::Key(keys.at(i)));
    }
    QMenu *menu = actionsOf(m_page.get())->openMenu();
    // A menu is open after the grid keys exactly when the row expects menu keys.
    QCOMPARE(menu && menu->isVisible(), !menuKeys.isEmpty());
    for (const int key : menuKeys) {
        // The keyboard is in the menu while it is open.
        QCOMPARE(QApplication::activePopupWidget(), menu);
        QTest::keyClick(menu, Qt::Key(key));
    }
    // Menu actions may close the menu later than the key press, so this waits for it to be gone or
    // hidden.
    QTRY_VERIFY(!actionsOf(m_page.get())->openMenu() || !actionsOf(m_page.get())->openMenu()->isVisible());

    QCOMPARE(m_errors, QStringList());
    // Only the kind of the first prompt is compared: "save", "confirm", or none.
    QCOMPARE(m_script.shown.isEmpty() ? QString() : m_script.shown.at(0).kind, asked);
    QCOMPARE(m_module->data->cart().table().recordCount(), cartLines);
    // The keyboard stays in the grid.
    QCOMPARE(QApplication::focusWidget(), grid);
}

void TestOrdersPage::goneItemsInOneMessageBox()
{
    AppData &data = *m_module->data;
    // Real message boxes replace the scripted prompts, so the warning's text, icon and buttons can
    // be checked.
    data.setPrompts(std::make_unique<WidgetPrompts>());
    // Every line of the afternoon order is for an item the price list no longer has.
    MemTable &details = data.user().orderDetails();
    // Every stored line gets an ID from 900 up, none of which the price list holds.
    for (int r = 0; r < details.recordCount(); ++r) {
        details.setCurrentRow(r);
        details.edit();
        details.setValue(u"ID", 900 + r);
        details.post();
    }
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));

    int boxes = 0;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton *> buttons;
    // Records the one box shown, saves a picture of it when a folder is named, then accepts it so
    // the repeat can finish.
    const std::function<void(QMessageBox *)> look = [&](QMessageBox *box) {
        ++boxes;
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        // A picture of it for the documentation, when asked for.
        const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS");
        if (!shots.isEmpty()) {
            QApplication::processEvents();
            box->grab().save(shots + QStringLiteral("/repeat-gone-items.png"));
        }
        box->accept();
    };
    bool seen = false;
    kit::whenModal<QMessageBox>(this, &seen, look);
    // View row 0 is the newest order; its three names come together in a single box.
    QVERIFY(actionsOf(m_page.get())
                ->chooseEntry(viewIndex(0, OrdersPage::ColExport), OrdersPage::ActionMore, OrdersPage::MoreRepeat));
    QVERIFY(seen);
    QCOMPARE(boxes, 1);
    QCOMPARE(text, QStringLiteral("Эти товары больше не продаются и не добавлены: День 1, День 2, День 3"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons.size(), 1);
    // With every item gone nothing reaches the cart.
    QVERIFY(data.cart().table().isEmpty());
    QCOMPARE(m_errors, QStringList());
}

void TestOrdersPage::contentsWindowShowsOnlyItsLines_data()
{
    QTest::addColumn<int>("orderRow");
    QTest::addColumn<QStringList>("names");

    // Table row 2 is the newest order, whose lines are stored between the morning order's; row 0
    // has none.
    QTest::newRow("lines between another order's")
        << 2 << QStringList{QStringLiteral("День 1"), QStringLiteral("День 2"), QStringLiteral("День 3")};
    QTest::newRow("no lines") << 0 << QStringList();
}

void TestOrdersPage::contentsWindowShowsOnlyItsLines()
{
    QFETCH(int, orderRow);
    QFETCH(QStringList, names);
    AppData &data = *m_module->data;
    data.user().orders().setCurrentRow(orderRow);
    OrderContentsDialog form(data, m_page.get());
    form.show();
    auto *ok = child<QPushButton>(&form, QStringLiteral("okButton"));
    auto *view = child<GridTableView>(&form, QStringLiteral("linesView"));

    QCOMPARE(form.windowTitle(), QStringLiteral("Состав заказа"));
    // The dialog opens at a fixed size, with the OK button 4 pixels in from the bottom-right
    // corner and the grid taking all but the bottom 35 pixels.
    QCOMPARE(form.size(), QSize(623, 345));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The page is passed to the constructor, yet the dialog ends up with no parent widget.
    QVERIFY(!form.parentWidget());
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->geometry(), QRect(623 - 4 - 75, 345 - 4 - 25, 75, 25));
    QCOMPARE(view->geometry(), QRect(0, 0, 623, 345 - 35));
    // Grid and button follow the window's size.
    form.resize(700, 400);
    QCoreApplication::processEvents();
    // At 700×400 the button moves to (621, 371) and the grid grows to 700×365.
    QCOMPARE(ok->geometry(), QRect(700 - 4 - 75, 400 - 4 - 25, 75, 25));
    QCOMPARE(view->geometry(), QRect(0, 0, 700, 400 - 35));
    form.resize(623, 345);
    // An order without lines shows this text in the grid.
    QCOMPARE(view->emptyText(), QStringLiteral("Нет данных для отображения"));
    QHeaderView *header = view->horizontalHeader();
    QCOMPARE(header->sectionSize(OrderContentsDialog::ColCount), 47);
    QCOMPARE(header->sectionSize(OrderContentsDialog::ColPrice), 88);
    QCOMPARE(header->sectionSize(OrderContentsDialog::ColDiscount), 50);
    QCOMPARE(header->sectionSize(OrderContentsDialog::ColPriceDiscount), 88);
    QVERIFY(header->isSectionHidden(OrderContentsDialog::ColOrderId));

    const QAbstractItemModel *lines = view->model();
    QStringList shown;
    for (int r = 0; r < lines->rowCount(); ++r)
        shown << lines->index(r, OrderContentsDialog::ColName).data().toString();
    QCOMPARE(shown, names);
    if (!names.isEmpty()) {
        // The stored texts and the discount as a plain number.
        QCOMPARE(lines->index(0, OrderContentsDialog::ColCount).data().toString(), QStringLiteral("2"));
        QCOMPARE(lines->index(0, OrderContentsDialog::ColPrice).data().toString(), QStringLiteral("20,00 руб."));
        QCOMPARE(lines->index(0, OrderContentsDialog::ColDiscount).data().toString(), QStringLiteral("12,5"));
        QCOMPARE(lines->index(0, OrderContentsDialog::ColPriceDiscount).data().toString(),
                 QStringLiteral("18,00 руб."));
        QVERIFY(!(lines->flags(lines->index(0, OrderContentsDialog::ColCount)) & Qt::ItemIsEditable));
        // The rows are as high as the program's standard font needs, whatever the window's face.
        QCOMPARE(view->rowHeight(0), QFontMetrics(QApplication::font(view)).height() + 8);
    }
    // The table itself stays whole.
    QCOMPARE(data.user().orderDetails().recordCount(), 5);

    ok->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

void TestOrdersPage::noteSurvivesRestartOnlyAfterSavingEvent_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("survives");

    QTest::newRow("main window closed") << QStringLiteral("close") << true;
    QTest::newRow("another order deleted") << QStringLiteral("delete") << true;
    QTest::newRow("no saving event") << QString() << false;
}

// Each row types a note in one main window, then checks in a fresh one whether it was saved; only
// closing the window or deleting another order saves it.
void TestOrdersPage::noteSurvivesRestartOnlyAfterSavingEvent()
{
    QFETCH(QString, event);
    QFETCH(bool, survives);
    // These main windows run on a data folder of their own.
    m_page.reset();
    m_module.reset();
    TestDataHome home;
    QVERIFY(kit::putPriceList(home));
    // The override points the vendor endpoint at a local port for all three windows.
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), LoopbackServer::unusedPort());
    {
        MainWindow first;
        waitForWorker(first);
        fillOrders(*first.data());
        // Closing the first window saves the three orders for the next ones.
        QVERIFY(first.close());
    }
    {
        MainWindow second;
        waitForWorker(second);
        ScriptedPrompts::Script script;
        // The delete case asks twice, so both answers are Yes.
        script.answers = {Answer::Yes, Answer::Yes};
        second.data()->setPrompts(std::make_unique<ScriptedPrompts>(&script));
        auto *page = child<OrdersPage>(&second, QStringLiteral("ordersPage"));
        // View row 0 is the newest order, found again by name in the third window.
        const QModelIndex noteCell = ordersGrid(page)->model()->index(0, OrdersPage::ColNote);
        auto *edit = qobject_cast<QLineEdit *>(ordersGrid(page)->indexWidget(noteCell));
        QVERIFY(edit);
        kit::typeText(edit, QStringLiteral("срочно"));
        // Without an event the second window is destroyed at the end of this block without being
        // closed.
        if (event == QLatin1String("close"))
            QVERIFY(second.close());
        else if (event == QLatin1String("delete"))
            QVERIFY(actionsOf(page)->press(ordersGrid(page)->model()->index(2, OrdersPage::ColExport),
                                           OrdersPage::ActionDelete));
    }
    MainWindow third;
    waitForWorker(third);
    const MemTable &orders = third.data()->user().orders();
    const int row = orders.findRow(u"NAME", QStringLiteral("ООО День"));
    QVERIFY(row >= 0);
    QCOMPARE(orders.valueAt(row, u"USER_NOTE").toString(), survives ? QStringLiteral("срочно") : QString());
    QCOMPARE(m_errors, QStringList());
}

// Creates the application object the widgets need and runs every slot of TestOrdersPage.
QTEST_MAIN(TestOrdersPage)
#include "tst_orderspage.moc"
