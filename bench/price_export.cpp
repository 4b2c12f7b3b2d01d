// The price list of 100 000 items written as a spreadsheet, XLSX and CSV, against
// writing the same rows as plain CSV text without the sheet writer: what the
// workbook costs on top of the bytes. Also the process's peak memory before and
// after, since the workbook streams its rows to disk instead of holding them.
// Prints medians; the last line is "ratio: X" with X = XLSX time / plain CSV time.

#include "PriceBenchData.h"

#include "orders/SheetExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace {

constexpr int kRuns = 3;

long peakKb()
{
#ifdef Q_OS_LINUX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

// The same cells as the sheet, joined by hand: the floor for writing them out.
void plainCsv(AppData &data, const std::vector<int> &rows, const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const MemTable &items = data.price().items();
    QString line;
    for (int r : rows) {
        line.clear();
        for (const char16_t *field : {u"CATEGORY_NAME", u"ID", u"NAME", u"DESCRIPTION", u"UNITS", u"PRICE"}) {
            line += items.valueAt(r, field).toString();
            line += u';';
        }
        line += QStringLiteral("\r\n");
        f.write(line.toUtf8());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("DRAVOLIN_DATA_DIR", dir.path().toUtf8());
    AppData data;
    bench::fillTables(data, bench::generate());
    std::vector<int> rows(size_t(data.price().items().recordCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);

    const long before = peakKb();
    std::vector<double> xlsx, csv, plain;
    for (int run = 0; run < kRuns; ++run) {
        xlsx.push_back(
            bench::timeMs([&] { writePriceListSheet(data.price(), rows, dir.filePath(QStringLiteral("p.xlsx"))); }));
        csv.push_back(
            bench::timeMs([&] { writePriceListSheet(data.price(), rows, dir.filePath(QStringLiteral("p.csv"))); }));
        plain.push_back(bench::timeMs([&] { plainCsv(data, rows, dir.filePath(QStringLiteral("plain.csv"))); }));
    }
    const long after = peakKb();
    std::printf("items: %zu\n", rows.size());
    std::printf("xlsx: %.0f ms (%lld bytes)\n", bench::median(xlsx),
                QFileInfo(dir.filePath(QStringLiteral("p.xlsx"))).size());
    std::printf("csv: %.0f ms (%lld bytes)\n", bench::median(csv),
                QFileInfo(dir.filePath(QStringLiteral("p.csv"))).size());
    std::printf("plain csv: %.0f ms\n", bench::median(plain));
    std::printf("peak memory: %ld kB with the tables, %ld kB after the exports\n", before, after);
    std::printf("ratio: %.2f\n", bench::median(xlsx) / bench::median(plain));
    return 0;
}
