// The float text of the tables and order forms (formatFloat) against what the grid
// wrote before, QLocale's 'g' with 15 digits: 200 000 prices, discounts and rates of
// mixed sizes written five times each way, Russian locale.
// Prints medians; the last line is "ratio: X" with X = formatFloat time / QLocale time.

#include "data/NumberFormat.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMs(const std::function<qsizetype()> &run)
{
    std::vector<double> times;
    qsizetype sink = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        sink += run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    if (sink == 42)
        std::puts("");
    return times[times.size() / 2];
}

} // namespace

int main()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QRandomGenerator random(13);
    std::vector<double> values;
    values.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        switch (i % 4) {
        case 0: // prices in kopecks
            values.push_back(double(random.bounded(1, 10000000)) / 100);
            break;
        case 1: // whole and fractional discounts
            values.push_back(double(random.bounded(0, 1000)) / 10);
            break;
        case 2: // rates with many digits
            values.push_back(random.generateDouble() * 100);
            break;
        default: // very small and very large
            values.push_back(random.generateDouble() * (i % 8 == 3 ? 1e-7 : 1e17));
            break;
        }
    }

    const double shared = medianMs([&] {
        qsizetype total = 0;
        for (const double v : values)
            total += formatFloat(v).size();
        return total;
    });
    const double viaLocale = medianMs([&] {
        const QLocale locale;
        qsizetype total = 0;
        for (const double v : values)
            total += locale.toString(v, 'g', 15).size();
        return total;
    });
    std::printf("formatFloat: %.1f ms\n", shared);
    std::printf("QLocale 'g' 15: %.1f ms\n", viaLocale);
    std::printf("ratio: %.3f\n", shared / viaLocale);
    return 0;
}
