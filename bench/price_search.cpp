// Typing in the price page's search field over 100 000 items in 500 categories.
//
// Fills the tables as the import leaves them, shows the page in an offscreen window
// of the main window's first size and puts the keyboard into the search field. Then
// types queries letter by letter and erases them again with Backspace; one keystroke
// is timed from the key event to the grid's model being updated and one page of the
// grid painted. Prints the median and the worst keystroke (wall and processor time);
// the last line is "ratio: X" with X = worst keystroke / 16.7 ms (one frame at 60 Hz).

#include "app/GridTreeView.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "data/dmData.h"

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

namespace {

constexpr int kItems = 100000;
constexpr int kCategories = 500;

const char16_t *const kWords[] = {
    u"раствор",  u"для",        u"инъекций",  u"таблетки",   u"суспензия",  u"капли",      u"ушные",
    u"глазные",  u"антибиотик", u"широкого",  u"спектра",    u"действия",   u"кошек",      u"собак",
    u"крупного", u"рогатого",   u"скота",     u"птицы",      u"витаминный", u"комплекс",   u"препарат",
    u"шампунь",  u"мазь",       u"наружного", u"применения", u"при",        u"лечении",    u"профилактике",
    u"болезней", u"кожи",       u"шерсти",    u"блох",       u"клещей",     u"гельминтов", u"вакцина",
};
const char16_t *const kUnits[] = {u"шт.", u"фл.", u"уп.", u"доза", u"мл", u"кг", u"туба"};

struct Item
{
    int id;
    int category;
    QString name;
    QString description;
    QString units;
    int price100;
    int currency;
};

QString words(QRandomGenerator &rng, int minWords, int maxWords)
{
    const int n = int(rng.bounded(minWords, maxWords + 1));
    QString s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += u' ';
        s += QString::fromUtf16(kWords[rng.bounded(int(std::size(kWords)))]);
    }
    s[0] = s[0].toUpper();
    return s;
}

struct PriceData
{
    std::vector<Item> items;
    std::vector<QString> categories; // name of category id i + 1
};

PriceData generate()
{
    QRandomGenerator rng(20240612u);
    PriceData d;
    for (int c = 0; c < kCategories; ++c)
        d.categories.push_back(words(rng, 1, 3) + QStringLiteral(" (%1)").arg(c + 1)); // distinct names
    d.items.reserve(kItems);
    for (int i = 1; i <= kItems; ++i) {
        Item it;
        it.id = i;
        it.category = 1 + int(rng.bounded(kCategories));
        it.name = words(rng, 2, 5) + QStringLiteral(" %1 мг").arg(int(rng.bounded(1, 1000)));
        it.description = words(rng, 6, 16);
        it.units = QString::fromUtf16(kUnits[rng.bounded(int(std::size(kUnits)))]);
        it.price100 = int(rng.bounded(0, 5000000));
        it.currency = 1 + int(rng.bounded(3));
        d.items.push_back(std::move(it));
    }
    return d;
}

// The same records put straight into the tables, as the import leaves them.
void fillTables(TmData &data, const PriceData &d)
{
    data.Currencies->open();
    data.Categories->open();
    data.Items->open();
    const struct
    {
        int id;
        bool main;
        const char16_t *prefix;
        const char16_t *postfix;
        double rate;
    } currencies[] = {{1, true, u"", u"руб.", 1}, {2, false, u"$", u"", 91.25}, {3, false, u"", u"EUR", 98.7}};
    for (const auto &c : currencies) {
        data.Currencies->append();
        data.Currencies->setValue(u"ID", c.id);
        data.Currencies->setValue(u"IS_MAIN", c.main);
        data.Currencies->setValue(u"PREFIX", QString::fromUtf16(c.prefix));
        data.Currencies->setValue(u"POSTFIX", QString::fromUtf16(c.postfix));
        data.Currencies->setValue(u"RATE", c.rate);
        data.Currencies->post();
    }
    for (int c = 0; c < kCategories; ++c) {
        data.Categories->append();
        data.Categories->setValue(u"ID", c + 1);
        data.Categories->setValue(u"NAME", d.categories[size_t(c)]);
        data.Categories->post();
    }
    data.Items->disableControls();
    for (const Item &it : d.items) {
        data.Items->append();
        data.Items->setValue(u"ID", it.id);
        data.Items->setValue(u"CATEGORY_ID", it.category);
        data.Items->setValue(u"NAME", it.name);
        data.Items->setValue(u"DESCRIPTION", it.description);
        data.Items->setValue(u"UNITS", it.units);
        data.Items->setValue(u"PRICE", it.price100 / 100.0);
        data.Items->setValue(u"CURRENCY_ID", it.currency);
        data.Items->post();
    }
    data.Items->first();
    data.Items->enableControls();
    data.LocateMainCurrency();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall time of `fn`; its processor time is added to `cpu` when given (the machine
// may be shared, which stretches wall times but not processor times).
double timeMs(const std::function<void()> &fn, double *cpu = nullptr)
{
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    fn();
    if (cpu)
        *cpu += cpuMs() - c0;
    return double(t.nsecsElapsed()) / 1e6;
}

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
    QDir(home.path()).mkpath(QStringLiteral("Dravolin"));
    const PriceData d = generate();
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;

    // Common words (most items match their first letters), a rare pair, an ID.
    const QStringList queries = {QStringLiteral("раствор для собак"), QStringLiteral("ушные капли 12"),
                                 QStringLiteral("глазные мазь"), QStringLiteral("4217")};
    std::vector<Keystroke> keys;
    double prepare = 0;
    for (int r = 0; r < runs; ++r) {
        TmData data;
        fillTables(data, d);
        PricePage page(&data, nullptr);
        page.resize(792, 500);
        page.show();
        QApplication::processEvents();
        auto *edit = page.findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
        auto *view = page.findChild<GridTreeView *>(QStringLiteral("ItemTableView"));
        // Focusing the field reads the item texts once, before the first keystroke.
        prepare += timeMs([&] {
            page.focusSearch();
            QApplication::processEvents();
        });
        auto press = [&](int key, const QString &text) {
            double cpu = 0;
            const double wall = timeMs(
                [&] {
                QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
                QApplication::sendEvent(edit, &ev);
                view->viewport()->repaint();
                },
                &cpu);
            keys.push_back({wall, cpu});
            if (qEnvironmentVariableIsSet("PRICE_SEARCH_EACH"))
                std::fprintf(stderr, "%-20s %6.1f ms, %d found\n", qPrintable(edit->text()), wall,
                             page.priceModel()->matchCount());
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
