// Typing in the price page's search field over 100 000 items in 500 categories.
//
// Fills the tables as the import leaves them, shows the page in an offscreen window
// of the main window's first size and puts the keyboard into the search field. Then
// types queries letter by letter and erases them again with Backspace; one keystroke
// is timed from the key event to the grid's model being updated and one page of the
// grid painted. Prints the median and the worst keystroke (wall and processor time);
// the last line is "ratio: X" with X = worst keystroke / 16.7 ms (one frame at 60 Hz).

#include "PriceBenchData.h"
#include "app/GridTreeView.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "data/AppData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace bench;

namespace {

struct Keystroke
{
    double wall;
    double cpu;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("DRAVOLIN_DATA_DIR", (home.path() + QStringLiteral("/Dravolin")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Dravolin"));
    const PriceData d = generate();
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;

    // Common words (most items match their first letters), a rare pair, an ID.
    const QStringList queries = {QStringLiteral("раствор для собак"), QStringLiteral("ушные капли 12"),
                                 QStringLiteral("глазные мазь"), QStringLiteral("4217")};
    std::vector<Keystroke> keys;
    double prepare = 0;
    for (int r = 0; r < runs; ++r) {
        AppData data;
        fillTables(data, d);
        PricePage page(data, nullptr);
        page.resize(792, 500);
        page.show();
        QApplication::processEvents();
        auto *edit = page.findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        auto *view = page.findChild<GridTreeView *>(QStringLiteral("priceView"));
        // Focusing the field reads the item texts once, before the first keystroke.
        prepare += timeMs([&] {
            page.focusSearch();
            QApplication::processEvents();
        });
        auto press = [&](int key, const QString &text) {
            double cpu = 0;
            double keyCpu = 0;
            const double wall = timeMs(
                [&] {
                timeMs(
                    [&] {
                    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
                    QApplication::sendEvent(edit, &ev);
                    },
                    &keyCpu);
                view->viewport()->repaint();
                },
                &cpu);
            keys.push_back({wall, cpu});
            if (qEnvironmentVariableIsSet("PRICE_SEARCH_EACH"))
                std::fprintf(stderr, "%6.1f ms (processor %6.1f ms: key %5.1f, paint %5.1f) %6d found: %s\n", wall, cpu,
                             keyCpu, cpu - keyCpu, page.priceModel()->matchCount(), qPrintable(edit->text()));
        };
        for (const QString &q : queries) {
            for (QChar c : q)
                press(c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c));
            if (page.priceModel()->matchCount() <= 0 && q != queries.last())
                qFatal("no item found for %s", qPrintable(q));
            for (qsizetype i = 0; i < q.size(); ++i)
                press(Qt::Key_Backspace, QString());
            if (!edit->text().isEmpty() || page.priceModel()->isSearching())
                qFatal("the field was not emptied");
        }
        std::fprintf(stderr, "run %d: %zu keystrokes\n", r, keys.size());
    }
    std::vector<double> wall, cpu;
    for (const Keystroke &k : keys) {
        wall.push_back(k.wall);
        cpu.push_back(k.cpu);
    }
    const double worst = *std::max_element(wall.begin(), wall.end());
    std::printf("items: %d in %d categories, %zu keystrokes\n", kItems, kCategories, keys.size());
    std::printf("reading the item texts on focus: %.1f ms\n", prepare / runs);
    std::printf("keystroke median: %.2f ms (processor %.2f ms)\n", median(wall), median(cpu));
    std::printf("keystroke worst: %.2f ms (processor %.2f ms)\n", worst, *std::max_element(cpu.begin(), cpu.end()));
    std::printf("ratio: %.2f\n", worst / 16.7);
    return 0;
}
