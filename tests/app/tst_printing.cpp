/*
 * Checks that price lists and orders print correctly. The first test writes a generated price list
 * of kItems items and loads it into AppData. It renders that list as HTML to a PDF and reads the
 * file back with the pdf helpers to check the page count, the header, the page numbers and the
 * order of items. The second test fills one order with two detail rows and picks Print from the
 * orders page's action menu. It catches the modal preview dialog and checks its page count and
 * title. Both tests collect reported errors in m_errors and expect that list to stay empty.
 */
#include "ChildWidgets.h"
#include "OrderTestKit.h"
#include "PdfText.h"
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/GridTableView.h"
#include "app/OrdersPage.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "app/PrintDocuments.h"
#include "app/Printing.h"
#include "data/AppData.h"

#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// With kCategories at 5, each category gets a block of 1000 consecutive items.
constexpr int kItems = 5000;
constexpr int kCategories = 5;

// kItems items "Товар 0000"… in kCategories categories "Группа 1"…, a block of names each.
QByteArray longPriceXml()
{
    QString xml = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<price date=\"1700000000\"><currencies>"
                  u"<currency id=\"1\" is_main=\"1\" postfix=\"руб.\" rate=\"1\" friendlyname=\"Рубль\"/>"
                  u"</currencies><categories>"_s;
    for (int c = 1; c <= kCategories; ++c)
        xml += u"<category id=\"%1\">Группа %1</category>"_s.arg(c);
    xml += u"</categories><items>\n"_s;
    for (int i = 0; i < kItems; ++i) {
        // Each chained arg fills the lowest placeholder still left. The category is i *
        // kCategories / kItems + 1: i=999 gives 4995000/5000 = 0, so category 1, and i=1000 gives
        // category 2. i=4999 gives 4, so category 5. The name is zero-padded to four digits, so
        // i=7 becomes "Товар 0007". The price is 10 + i % 90, which stays between 10 and 99.
        xml += u"<item id=\"%1\" categoryId=\"%2\"><name>Товар %3</name><description>Описание</description>"
               u"<units>шт</units><price>%4</price><currencyId>1</currencyId></item>\n"_s.arg(i + 1)
                   .arg(i * kCategories / kItems + 1)
                   .arg(i, 4, 10, QChar(u'0'))
                   .arg(10 + i % 90);
    }
    return (xml + u"</items></price>\n"_s).toUtf8();
}

} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longListRunsOverPagesWithHeadersAndNumbers();
    void previewFromTheOrdersMenu();

private:
    QStringList m_errors;
};

void TestPrinting::initTestCase()
{
    // Fixes the default locale so locale-dependent formatting is the same on any machine the tests
    // run on.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Every error the application reports lands in m_errors, and each test compares that list with
    // an empty one.
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestPrinting::longListRunsOverPagesWithHeadersAndNumbers()
{
    // Page counts and page texts come from these external tools, so the test cannot check anything
    // without them.
    if (!pdf::toolsPresent())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    TestDataHome home;
    AppData data;
    data.user().openTables(UserData::tableNames());
    QFile file(UserData::priceFileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(longPriceXml());
    file.close();
    // The price file written above is loaded first, and only then is the main currency located in
    // it.
    data.price().loadPriceList();
    data.price().locateMainCurrency();
    // The rows in the order the price page shows them, by category.
    PricePage page(data);
    QTemporaryDir out;
    const QString path = out.filePath(u"Прайс-лист.pdf"_s);
    // writePdf returns the number of pages its paginator produced. That number is checked against
    // the count read back from the file.
    const int printed =
        Printing::writePdf(PrintDocuments::priceListHtml(data.price(), page.priceModel()->shownTableRows(), QString()),
                           PrintDocuments::priceListTitle(), path);
    QCOMPARE(m_errors, QStringList());
    // What the paginator counted is what the file has.
    QVERIFY(printed > 1);
    QCOMPARE(pdf::pageCount(path), printed);
    const QStringList pages = pdf::pages(path);
    QCOMPARE(pages.size(), printed);

    // Every page: the table's header and its own number; every item once, in order,
    // none lost where a page breaks.
    static const QRegularExpression itemName(u"Товар (\\d{4})"_s);
    // next is the number of the next item expected. Names are zero-padded and printed in order, so
    // every match must equal next. A lost, repeated or reordered row at a page break fails here,
    // and the final count must reach kItems.
    int next = 0;
    for (int p = 0; p < pages.size(); ++p) {
        const QString &text = pages.at(p);
        QVERIFY2(text.contains(u"Наименование"_s) && text.contains(u"Показания"_s) && text.contains(u"Цена"_s),
                 qPrintable(u"no header on page %1"_s.arg(p + 1)));
        // On failure, the message shows the page's last 200 characters.
        QVERIFY2(text.contains(Printing::pageNumberText(p + 1, printed)), qPrintable(text.right(200)));
        for (auto it = itemName.globalMatch(text); it.hasNext();) {
            const int id = it.next().captured(1).toInt();
            QCOMPARE(id, next);
            ++next;
        }
    }
    QCOMPARE(next, kItems);
    QVERIFY(pages.first().contains(u"Группа 1"_s));
    QVERIFY(pages.last().contains(u"Товар 4999"_s));
}

void TestPrinting::previewFromTheOrdersMenu()
{
    ScriptedPrompts::Script script;
    kit::LoadedData module(&script);
    using H = QHash<QString, QVariant>;
    kit::fill(module.data->user().orders(),
              {H{{u"NAME"_s, u"ООО Утро"_s},
                 {u"NUMBER"_s, u"57"_s},
                 {u"ADDR_YUR"_s, u"Москва, ул. Лесная, 1"_s},
                 {u"INN"_s, u"7700000000"_s},
                 {u"DATETIME"_s, QDateTime(QDate(2024, 3, 15), QTime(9, 0))},
                 {u"Price"_s, u"1400,00 руб."_s},
                 {u"PosCount"_s, 2}}});
    kit::fill(module.data->user().orderDetails(),
              {H{{u"ORDER_ID"_s, 1},
                 {u"NAME"_s, u"Амоксициллин 15%"_s},
                 {u"COUNT"_s, 1},
                 {u"Discount"_s, 0.0},
                 {u"ItemPrice"_s, 200},
                 {u"ItemCurrency"_s, 1},
                 {u"PriceDiscount"_s, u"200,00 руб."_s}},
               H{{u"ORDER_ID"_s, 1},
                 {u"NAME"_s, u"Энрофлоксацин 5%"_s},
                 {u"COUNT"_s, 4},
                 {u"Discount"_s, 0.0},
                 {u"ItemPrice"_s, 10},
                 {u"ItemCurrency"_s, 2},
                 {u"PriceDiscount"_s, u"1200,00 руб."_s}}});
    // Moves the orders table to its first record before the page is built.
    module.data->user().orders().first();
    OrdersPage page(*module.data);
    page.resize(792, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    int previewPages = 0;
    QString title;
    bool seen = false;
    // The handler is registered before the menu choice, because the preview dialog is modal. The
    // handler closes the dialog with reject, which lets chooseEntry return.
    kit::whenModal<QPrintPreviewDialog>(this, &seen, [&](QPrintPreviewDialog *dialog) {
        title = dialog->windowTitle();
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        if (preview) {
            // The preview is rendered before its pages are counted.
            preview->updatePreview();
            previewPages = preview->pageCount();
        }
        // A picture of it for the documentation, when asked for.
        if (const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS"); !shots.isEmpty()) {
            dialog->resize(900, 700);
            QTest::qWait(200);
            dialog->grab().save(shots + u"/print-preview.png"_s);
        }
        dialog->reject();
    });
    auto *actions = child<ButtonDelegate>(&page, u"actionsDelegate"_s);
    // The cell sits in the ColExport column of the only order row, and the action menu is opened
    // from there.
    const QModelIndex cell = child<GridTableView>(&page, u"orderView"_s)->model()->index(0, OrdersPage::ColExport);
    QVERIFY(actions->chooseEntry(cell, OrdersPage::ActionMore, OrdersPage::MorePrint));
    QVERIFY(seen);
    // The order has two detail lines, so it is expected to fit on one page.
    QCOMPARE(previewPages, 1);
    QCOMPARE(title, u"Печать: Заказ № 57 от 15.03.2024"_s);
    QCOMPARE(m_errors, QStringList());
    QVERIFY(script.shown.isEmpty());

    // The same order as a PDF file for the documentation, when asked for.
    if (const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS"); !shots.isEmpty()) {
        // This name is queued for the scripted prompts to answer the save-file question that
        // MorePdf asks.
        script.fileNames << shots + u"/order.pdf"_s;
        QVERIFY(actions->chooseEntry(cell, OrdersPage::ActionMore, OrdersPage::MorePdf));
        QVERIFY(QFile::exists(shots + u"/order.pdf"_s));
    }
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
