/*
 * Builds one reproducible price list in memory, loads it into an AppData's currency, category and
 * item tables, and supplies the median and timing helpers the benchmarks report with. generate
 * draws every value from one fixed-seed QRandomGenerator, so each call yields the same categories
 * and items in the same order. fillTables copies that PriceData into the tables, currencies and
 * categories before items, and calls locateMainCurrency last. timeMs measures wall time with
 * QElapsedTimer and, through cpuMs, the calling thread's processor time, which it adds to an
 * optional running total.
 */
#pragma once

// The generated price list the grid and search benchmarks share: 100 000 items of
// random veterinary words in 500 categories and three currencies, put straight into the
// tables as the import leaves them, and the timing helpers.

#include "data/AppData.h"
#include "data/MemTable.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

constexpr int kItems = 100000;
// Category ids run 1..kCategories and item ids 1..kItems; PriceData::categories holds the name of
// id c at index c − 1.
constexpr int kCategories = 500;

const char16_t *const kWords[] = {
    u"раствор",  u"для",        u"инъекций",  u"таблетки",   u"суспензия",  u"капли",      u"ушные",
    u"глазные",  u"антибиотик", u"широкого",  u"спектра",    u"действия",   u"кошек",      u"собак",
    u"крупного", u"рогатого",   u"скота",     u"птицы",      u"витаминный", u"комплекс",   u"препарат",
    u"шампунь",  u"мазь",       u"наружного", u"применения", u"при",        u"лечении",    u"профилактике",
    u"болезней", u"кожи",       u"шерсти",    u"блох",       u"клещей",     u"гельминтов", u"вакцина",
};
const char16_t *const kUnits[] = {u"шт.", u"фл.", u"уп.", u"доза", u"мл", u"кг", u"туба"};

// One generated row. price100 is the price in hundredths, so 123456 is written as 1234.56;
// category and currency are 1-based ids of the rows fillTables creates.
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

// Joins n words from kWords with single spaces, n uniform in [minWords, maxWords] (bounded
// excludes its upper end, hence the + 1), then raises the first letter. Every caller here passes
// minWords ≥ 1, so s is never empty when s[0] is changed.
inline QString words(QRandomGenerator &rng, int minWords, int maxWords)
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

inline PriceData generate()
{
    // Fixed seed: every benchmark and every run gets identical data, so timings measure the same
    // work. Adding, removing or reordering a draw changes every value drawn after it.
    QRandomGenerator rng(20240612u);
    PriceData d;
    for (int c = 0; c < kCategories; ++c)
        d.categories.push_back(words(rng, 1, 3) + QStringLiteral(" (%1)").arg(c + 1)); // distinct names
    d.items.reserve(kItems);
    for (int i = 1; i <= kItems; ++i) {
        Item it;
        it.id = i;
        // 1 + bounded(500) gives 1..500, the ids fillTables assigns to categories.
        it.category = 1 + int(rng.bounded(kCategories));
        it.name = words(rng, 2, 5) + QStringLiteral(" %1 мг").arg(int(rng.bounded(1, 1000)));
        it.description = words(rng, 6, 16);
        it.units = QString::fromUtf16(kUnits[rng.bounded(int(std::size(kUnits)))]);
        // 0..4 999 999 hundredths, at most 49 999.99; kept integral so a writer can split it
        // exactly into whole and two-digit fraction parts.
        it.price100 = int(rng.bounded(0, 5000000));
        // Ids 1..3, the three currency rows fillTables appends.
        it.currency = 1 + int(rng.bounded(3));
        d.items.push_back(std::move(it));
    }
    return d;
}

// The same records put straight into the tables, as the import leaves them.
inline void fillTables(AppData &data, const PriceData &d)
{
    // Each table is opened before its first append; every row then follows the pattern append,
    // setValue per field, post.
    data.price().currencies().open();
    data.price().categories().open();
    data.price().items().open();
    // Only id 1 has the main flag set, and it alone has rate 1.
    const struct
    {
        int id;
        bool main;
        const char16_t *prefix;
        const char16_t *postfix;
        double rate;
    } currencies[] = {{1, true, u"", u"руб.", 1}, {2, false, u"$", u"", 91.25}, {3, false, u"", u"EUR", 98.7}};
    for (const auto &c : currencies) {
        data.price().currencies().append();
        data.price().currencies().setValue(u"ID", c.id);
        data.price().currencies().setValue(u"IS_MAIN", c.main);
        data.price().currencies().setValue(u"PREFIX", QString::fromUtf16(c.prefix));
        data.price().currencies().setValue(u"POSTFIX", QString::fromUtf16(c.postfix));
        data.price().currencies().setValue(u"RATE", c.rate);
        data.price().currencies().post();
    }
    for (int c = 0; c < kCategories; ++c) {
        data.price().categories().append();
        data.price().categories().setValue(u"ID", c + 1);
        data.price().categories().setValue(u"NAME", d.categories[size_t(c)]);
        data.price().categories().post();
    }
    // The item loop runs between disableControls and enableControls, and the cursor is moved to
    // the first record before controls are enabled again.
    data.price().items().disableControls();
    for (const Item &it : d.items) {
        data.price().items().append();
        data.price().items().setValue(u"ID", it.id);
        data.price().items().setValue(u"CATEGORY_ID", it.category);
        data.price().items().setValue(u"NAME", it.name);
        data.price().items().setValue(u"DESCRIPTION", it.description);
        data.price().items().setValue(u"UNITS", it.units);
        // Stored in whole units: 1234567 hundredths becomes 12345.67.
        data.price().items().setValue(u"PRICE", it.price100 / 100.0);
        data.price().items().setValue(u"CURRENCY_ID", it.currency);
        data.price().items().post();
    }
    data.price().items().first();
    data.price().items().enableControls();
    data.price().locateMainCurrency();
}

// Sorts a copy and returns the upper middle on even sizes: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and
// yields 3. An empty vector must not be passed.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor time of the calling thread only, in milliseconds, from the POSIX thread clock; work on
// other threads is not counted.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall time of `fn`; its processor time is added to `cpu` when given (the machine
// may be shared, which stretches wall times but not processor times).
inline double timeMs(const std::function<void()> &fn, double *cpu = nullptr)
{
    QElapsedTimer t;
    // The processor clock is read before the wall timer starts. cpu is increased with +=, so one
    // total can collect several calls, as the grid benchmark does across build, expand and scroll.
    const double c0 = cpuMs();
    t.start();
    fn();
    if (cpu)
        *cpu += cpuMs() - c0;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace bench
