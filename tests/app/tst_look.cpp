/*
 * Checks that both looks keep text readable, first on the colour pairs the program picks itself
 * and then on real pixels grabbed from the price grid, the cart, the requisites cards and the
 * wizard's cart. readCell reduces a grabbed rectangle to a Cell: its most frequent pixel is the
 * background and the pixel that contrasts most with it is the text. cartCell takes an open count
 * editor's palette instead of pixels for the cell under it. Every pair must reach 4.5:1, and grid
 * cells must also sit on one of the look's own background colours rather than the desktop's.
 */
#include "OrderTestKit.h"
#include "app/CardDelegate.h"
#include "app/CardListView.h"
#include "app/Look.h"
#include "app/OrderWizard.h"
#include "app/PricePage.h"
#include "app/RequisitesPage.h"
#include "data/PriceChanges.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QHash>
#include <QImage>
#include <QTreeView>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QColor c)
{
    // Turns an sRGB component in 0..1 into linear light: at or below 0.03928 it is scaled by
    // 1/12.92, above that it follows the 2.4 power curve, so 0.5 gives ((0.5+0.055)/1.055)^2.4 ≈
    // 0.214.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The three weights add up to 1, so white has luminance 1.0 and black 0.0.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour always goes on top, so the argument order does not matter; the result
    // runs from 1:1 for equal colours to 21:1 for white on black, (1+0.05)/(0+0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a painted cell shows: its background is its most frequent colour, its text the
// colour that stands out from it most.
struct Cell
{
    // The colour covering the most pixels of the rectangle.
    QColor background;
    // The pixel colour farthest in contrast from background; it equals background when the
    // rectangle holds only one colour.
    QColor text;
    double ratio() const { return contrast(background, text); }
};

// Counts each distinct pixel value in the clipped rectangle, then picks the background and the
// text from those counts in two passes.
Cell readCell(const QImage &image, const QRect &rect)
{
    QHash<QRgb, int> counts;
    // Clipping keeps image.pixel inside the image when a visual rectangle runs past the viewport;
    // if nothing is left, counts stays empty, both colours come from the initial value and the
    // ratio is 1:1, which fails the check.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Strictly greater, so between two equally frequent colours the one met first in the
        // hash's unspecified order wins.
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // Text starts as the background itself (ratio 1:1) and is replaced by any colour that
    // contrasts more, so anti-aliased edge pixels lose to the glyph's full colour.
    Cell cell{QColor(background), QColor(background)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrast(QColor(it.key()), cell.background) > cell.ratio())
            cell.text = QColor(it.key());
    }
    return cell;
}

QImage grabView(QAbstractItemView *view)
{
    // RGB32 stores every pixel with full alpha, so identical colours get identical QRgb keys in
    // readCell's counts.
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The count editors a cart keeps open are shown a moment after the grid (later under Wine);
// the cells under them paint no text of their own.
bool waitForEditors(QAbstractItemView *view)
{
    // Polls until at least one editor exists and every one is visible; an empty list counts as not
    // ready, and on a timeout this returns false, which the caller's QVERIFY turns into a failure.
    return QTest::qWaitFor([view] {
        const QList<QAbstractSpinBox *> editors = view->viewport()->findChildren<QAbstractSpinBox *>();
        return !editors.isEmpty() &&
            std::all_of(editors.cbegin(), editors.cend(), [](const QAbstractSpinBox *e) { return e->isVisible(); });
    });
}

// A cart cell as painted; a cell under an open count editor by that editor's own colours
// (how the platform composes a grab of an open editor differs: under Wine it leaves it out).
Cell cartCell(QAbstractItemView *view, const QImage &image, const QModelIndex &index)
{
    const QRect rect = view->visualRect(index);
    const QList<QAbstractSpinBox *> editors = view->viewport()->findChildren<QAbstractSpinBox *>();
    for (const QAbstractSpinBox *editor : editors) {
        // The editor is a child of the viewport, so its geometry and visualRect share viewport
        // coordinates; a cell owns the editor whose centre lies inside it.
        if (editor->isVisible() && rect.contains(editor->geometry().center())) {
            const QPalette &pal = editor->palette();
            return Cell{pal.color(QPalette::Base), pal.color(QPalette::Text)};
        }
    }
    return readCell(image, rect);
}

// A desktop whose dark theme would hand its light text to the program.
QPalette desktopDarkTheme()
{
    // The QPalette(QColor) constructor derives every role from this dark button colour; the text
    // and base roles are then set by hand.
    QPalette p(QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    return p;
}

} // namespace

// Both looks keep every text readable against what it is drawn on (at least 4.5:1).
class TestLook : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row, so the next row starts from the light look.
    void cleanup() { Look::apply(Look::Kind::Light); }

    void ownColoursReadable_data();
    void ownColoursReadable();
    void pagesReadable_data();
    void pagesReadable();
};

void TestLook::ownColoursReadable_data()
{
    QTest::addColumn<Look::Kind>("kind");
    QTest::newRow("light") << Look::Kind::Light;
    QTest::newRow("dark") << Look::Kind::Dark;
}

// The colours the program paints itself, against the surfaces they are painted on.
void TestLook::ownColoursReadable()
{
    QFETCH(Look::Kind, kind);
    Look::apply(kind);
    const QPalette pal = QApplication::palette();
    const QColor text = pal.color(QPalette::Text);
    // Each entry names a foreground and the surface it is drawn on; the name goes into the failure
    // message.
    const struct
    {
        const char *what;
        QColor fg;
        QColor bg;
    } pairs[] = {
        {"text on the grid", text, Look::gridBase()},
        {"text in an editable cell", text, Look::editableCell()},
        {"found text", Look::searchHighlightText(), Look::searchHighlight()},
        {"price up", Look::priceMark(PriceMark::Up), Look::gridBase()},
        {"price down", Look::priceMark(PriceMark::Down), Look::gridBase()},
        {"new item", Look::priceMark(PriceMark::New), Look::gridBase()},
        {"withdrawn item", Look::withdrawn(), Look::gridBase()},
        {"a field's fault", Look::fault(), pal.color(QPalette::Window)},
        {"card caption", pal.color(QPalette::ButtonText), Look::cardCaption()},
        {"card value", text, Look::cardContent()},
        {"selected card value", text, Look::cardSelection()},
        {"selected row", pal.color(QPalette::Active, QPalette::HighlightedText),
         pal.color(QPalette::Active, QPalette::Highlight)},
        {"selected row, window inactive", pal.color(QPalette::Inactive, QPalette::HighlightedText),
         pal.color(QPalette::Inactive, QPalette::Highlight)},
        {"buttons", pal.color(QPalette::ButtonText), pal.color(QPalette::Button)},
        {"window text", pal.color(QPalette::WindowText), pal.color(QPalette::Window)},
    };
    // A failure reads, for example, "price up: #aabbcc on #112233 is 3.20:1".
    for (const auto &p : pairs) {
        const double ratio = contrast(p.fg, p.bg);
        QVERIFY2(
            ratio >= 4.5,
            qPrintable(
                u"%1: %2 on %3 is %4:1"_s.arg(QLatin1String(p.what), p.fg.name(), p.bg.name()).arg(ratio, 0, 'f', 2)));
    }
}

void TestLook::pagesReadable_data()
{
    QTest::addColumn<Look::Kind>("kind");
    QTest::addColumn<bool>("darkDesktop"); // the desktop's own palette is a dark theme
    // Only the light look is tried on a dark desktop: that is the case where the desktop's light
    // text could land on the look's light surfaces.
    QTest::newRow("light") << Look::Kind::Light << false;
    QTest::newRow("light on a dark desktop") << Look::Kind::Light << true;
    QTest::newRow("dark") << Look::Kind::Dark << false;
}

// The price grid, the cart and the requisites cards as painted, in sample cells.
void TestLook::pagesReadable()
{
    QFETCH(Look::Kind, kind);
    QFETCH(bool, darkDesktop);
    // The desktop palette goes in first so that Look::apply then has to replace it.
    if (darkDesktop)
        QApplication::setPalette(desktopDarkTheme());
    Look::apply(kind);

    ScriptedPrompts::Script script;
    kit::LoadedData loaded(&script);
    // One cart line, so the cart grids have exactly one row to sample.
    loaded.addToCart(kit::kRubItem);
    loaded.data->user().requisites().replaceRecords(
        {{QVariant(), u"ООО «Ветеринар»"_s, u"Москва"_s}, {QVariant(), u"ИП Петров"_s, u"Тверь"_s}});

    PricePage price(*loaded.data);
    price.resize(792, 500);
    price.show();
    QVERIFY(QTest::qWaitForWindowExposed(&price));
    auto *priceView = child<QTreeView>(&price, u"priceView"_s);
    // Expanded so the group's first item has a visual rectangle to read.
    priceView->expandAll();
    auto *cartView = child<CartGrid>(&price, u"cartView"_s);
    QCoreApplication::processEvents();

    // The price grid is grabbed at once; the cart is grabbed only after its count editors appear,
    // because the cells under them paint no text.
    const QImage priceImage = grabView(priceView);
    QVERIFY(waitForEditors(cartView));
    const QImage cartImage = grabView(cartView);
    QList<std::pair<QString, Cell>> cells;
    QAbstractItemModel *priceModel = priceView->model();
    QVERIFY(priceModel->rowCount() > 0);
    const QModelIndex group = priceModel->index(0, 0);
    cells.append({u"price group"_s, readCell(priceImage, priceView->visualRect(group))});
    // The item is sampled only when the first group has children.
    if (priceModel->rowCount(group) > 0)
        cells.append({u"price item"_s, readCell(priceImage, priceView->visualRect(priceModel->index(0, 0, group)))});
    QAbstractItemModel *cartModel = cartView->model();
    QCOMPARE(cartModel->rowCount(), 1);
    // The last column and hidden or empty cells are skipped; an empty cell has no text, so
    // readCell would return a 1:1 ratio.
    for (int c = 0; c < cartModel->columnCount() - 1; ++c) {
        if (!cartView->isColumnHidden(c) && !cartModel->index(0, c).data().toString().isEmpty())
            cells.append({u"cart column %1"_s.arg(c), cartCell(cartView, cartImage, cartModel->index(0, c))});
    }

    RequisitesPage requisites(*loaded.data);
    requisites.resize(700, 500);
    requisites.show();
    QVERIFY(QTest::qWaitForWindowExposed(&requisites));
    auto *cardView = child<CardListView>(&requisites, u"cardView"_s);
    auto *cards = qobject_cast<CardDelegate *>(cardView->itemDelegate());
    QVERIFY(cards);
    const QImage cardImage = grabView(cardView);
    // The option mimics what the view hands its delegate, so valueRect returns the same rectangle
    // the card's first value is painted in.
    for (int row = 0; row < 2; ++row) {
        QStyleOptionViewItem opt;
        opt.initFrom(cardView);
        opt.rect = cardView->visualRect(cardView->model()->index(row, 0));
        cells.append({u"card %1 name"_s.arg(row), readCell(cardImage, cards->valueRect(opt, 0))});
    }

    // Wizard page 1: its cart grid.
    OrderWizard wizard(*loaded.data, nullptr);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    CartGrid *wizardCart = kit::cartGrid(&wizard);
    QVERIFY(waitForEditors(wizardCart));
    const QImage wizardImage = grabView(wizardCart);
    QAbstractItemModel *wizardModel = wizardCart->model();
    for (int c = 0; c < wizardModel->columnCount() - 1; ++c) {
        if (!wizardCart->isColumnHidden(c) && !wizardModel->index(0, c).data().toString().isEmpty())
            cells.append(
                {u"wizard cart column %1"_s.arg(c), cartCell(wizardCart, wizardImage, wizardModel->index(0, c))});
    }

    // DRAVOLIN_SCREENSHOTS names a folder for pictures of the pages in each look.
    if (const QString folder = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS"); !folder.isEmpty() && !darkDesktop) {
        // Skipped for the dark-desktop row, whose file names would be the same as the light row's
        // and would overwrite its pictures.
        const QString look = Look::name(kind);
        QVERIFY(price.grab().save(folder + u"/look-%1-price.png"_s.arg(look)));
        QVERIFY(requisites.grab().save(folder + u"/look-%1-requisites.png"_s.arg(look)));
        QVERIFY(wizard.grab().save(folder + u"/look-%1-wizard-cart.png"_s.arg(look)));
    }

    // Card cells are left out of the background check by their "card" prefix; "cart column" cells
    // do not match it. The grid base gets a looser 1.5 limit than the editable-cell and highlight
    // colours (1.1).
    for (const auto &[what, cell] : std::as_const(cells)) {
        QVERIFY2(cell.ratio() >= 4.5,
                 qPrintable(u"%1: %2 on %3 is %4:1"_s.arg(what, cell.text.name(), cell.background.name())
                                .arg(cell.ratio(), 0, 'f', 2)));
        // The grids' background is the look's own, not the desktop's.
        if (!what.startsWith(u"card"))
            QVERIFY2(contrast(cell.background, Look::gridBase()) < 1.5 ||
                         contrast(cell.background, Look::editableCell()) < 1.1 ||
                         contrast(cell.background,
                                  QApplication::palette().color(QPalette::Active, QPalette::Highlight)) < 1.1 ||
                         contrast(cell.background,
                                  QApplication::palette().color(QPalette::Inactive, QPalette::Highlight)) < 1.1,
                     qPrintable(what + u": background "_s + cell.background.name()));
    }
}

// Creates the application object the widgets need and runs every slot of TestLook.
QTEST_MAIN(TestLook)
#include "tst_look.moc"
