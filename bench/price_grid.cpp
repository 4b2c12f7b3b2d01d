// The price grid with 100 000 items in 500 categories against the price import of
// the same data.
//
// Generates the items once, writes them as a windows-1251 price list and measures
// loadPriceList of that file into a fresh price catalog (the import time). Then fills a
// fresh catalog's tables directly with the same records and measures the grid:
// building the page (table model and grouping), opening every group and scrolling
// the whole list page by page with every page painted, in an offscreen window of
// the main window's first size.
// Prints medians and the time of one painted page; the last line is "ratio: X"
// with X = grid time / import time.
//
// PRICE_GRID_TEXT=styled draws the text cells with Qt's QStyledItemDelegate as it
// is instead of the grid's own cell delegate, for comparison.

#include "PriceBenchData.h"
#include "app/GridTreeView.h"
#include "app/PricePage.h"
#include "app/PriceTreeModel.h"
#include "data/AppData.h"
#include "data/Cp1251.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace bench;

namespace {

QString escaped(const QString &s)
{
    return s.toHtmlEscaped();
}

QByteArray priceFile(const PriceData &d)
{
    QString x;
    x.reserve(kItems * 260);
    x += u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<price date=\"1718000000\">\n <currencies>\n"
         u"  <currency id=\"1\" is_main=\"1\" prefix=\"\" postfix=\"руб.\" rate=\"1\" friendlyname=\"Рубль\"/>\n"
         u"  <currency id=\"2\" is_main=\"0\" prefix=\"$\" postfix=\"\" rate=\"91.25\" friendlyname=\"Доллар\"/>\n"
         u"  <currency id=\"3\" is_main=\"0\" prefix=\"\" postfix=\"EUR\" rate=\"98.7\" friendlyname=\"Евро\"/>\n"
         u" </currencies>\n <categories>\n";
    for (int c = 0; c < kCategories; ++c)
        x += QStringLiteral("  <category id=\"%1\">%2</category>\n").arg(c + 1).arg(escaped(d.categories[size_t(c)]));
    x += u" </categories>\n <items>\n";
    for (const Item &it : d.items) {
        x += QStringLiteral("  <item id=\"%1\" categoryId=\"%2\">\n   <name>%3</name>\n"
                            "   <description>%4</description>\n   <units>%5</units>\n"
                            "   <price>%6.%7</price>\n   <currencyId>%8</currencyId>\n  </item>\n")
                 .arg(it.id)
                 .arg(it.category)
                 .arg(escaped(it.name), escaped(it.description), escaped(it.units))
                 .arg(it.price100 / 100)
                 .arg(it.price100 % 100, 2, 10, QLatin1Char('0'))
                 .arg(it.currency);
    }
    x += u" </items>\n</price>\n";
    return Cp1251::encode(x);
}

struct GridTimes
{
    double build = 0, expand = 0, scroll = 0, total = 0, cpu = 0, scrollCpu = 0;
    int pages = 0, rows = 0;
};

GridTimes gridRun(const PriceData &d)
{
    AppData data;
    fillTables(data, d);
    GridTimes t;
    QElapsedTimer all;
    all.start();
    std::unique_ptr<PricePage> page;
    t.build = timeMs(
        [&] {
        page = std::make_unique<PricePage>(data, nullptr);
        page->resize(792, 500); // the page in a main window of its first size
        page->show();
        QApplication::processEvents();
        },
        &t.cpu);
    auto *view = page->findChild<GridTreeView *>(QStringLiteral("priceView"));
    const QByteArray text = qgetenv("PRICE_GRID_TEXT");
    if (text == "styled")
        view->setItemDelegate(new QStyledItemDelegate(view));
    else if (!text.isEmpty())
        qFatal("PRICE_GRID_TEXT: unknown value %s (styled)", text.constData());
    t.expand = timeMs(
        [&] {
        view->expandAll();
        QApplication::processEvents();
        },
        &t.cpu);
    t.scroll = timeMs(
        [&] {
        QScrollBar *bar = view->verticalScrollBar();
        for (int v = 0;; v += bar->pageStep()) {
            bar->setValue(std::min(v, bar->maximum()));
            view->viewport()->repaint();
            ++t.pages;
            if (v >= bar->maximum())
                break;
        }
        },
        &t.scrollCpu);
    t.cpu += t.scrollCpu;
    t.total = double(all.nsecsElapsed()) / 1e6;
    for (int g = 0; g < page->priceModel()->rowCount(); ++g)
        t.rows += 1 + page->priceModel()->rowCount(page->priceModel()->index(g, 0));
    if (page->priceModel()->groupCount() != kCategories || t.rows != kItems + kCategories)
        qFatal("grid shows %d rows in %d groups", t.rows, page->priceModel()->groupCount());
    return t;
}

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
    {
        const QByteArray bytes = priceFile(d);
        QFile f(UserData::priceFileName());
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the price list");
        std::printf("price list: %d items, %d categories, %.1f MB\n", kItems, kCategories, double(bytes.size()) / 1e6);
    }

    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    std::vector<double> imports, builds, expands, scrolls, totals, importCpu, gridCpu, pageMs, pageCpu;
    int pages = 0;
    for (int r = 0; r < runs; ++r) {
        AppData data;
        double cpu = 0;
        imports.push_back(timeMs([&] { data.price().loadPriceList(); }, &cpu));
        importCpu.push_back(cpu);
        std::fprintf(stderr, "import %d: %.0f ms\n", r, imports.back());
        if (data.price().items().recordCount() != kItems)
            qFatal("imported %d items", data.price().items().recordCount());
    }
    for (int r = 0; r < runs; ++r) {
        const GridTimes t = gridRun(d);
        std::fprintf(stderr, "run %d: build %.0f, expand %.0f, scroll %.0f ms\n", r, t.build, t.expand, t.scroll);
        builds.push_back(t.build);
        expands.push_back(t.expand);
        scrolls.push_back(t.scroll);
        totals.push_back(t.total);
        gridCpu.push_back(t.cpu);
        pageMs.push_back(t.scroll / t.pages);
        pageCpu.push_back(t.scrollCpu / t.pages);
        pages = t.pages;
    }
    const double import = median(imports);
    const double grid = median(totals);
    std::printf("import (LoadPriceList):           %8.1f ms\n", import);
    std::printf("grid: build page and grouping:    %8.1f ms\n", median(builds));
    std::printf("grid: open all %d groups:        %8.1f ms\n", kCategories, median(expands));
    std::printf("grid: scroll %d pages, painted:  %8.1f ms\n", pages, median(scrolls));
    std::printf("grid: one painted page (%s):   %8.3f ms per page (processor %.3f ms)\n",
                qEnvironmentVariableIsEmpty("PRICE_GRID_TEXT") ? "own" : qgetenv("PRICE_GRID_TEXT").constData(),
                median(pageMs), median(pageCpu));
    std::printf("grid total:                       %8.1f ms\n", grid);
    std::printf("processor time: import %.1f ms, grid %.1f ms (ratio %.3f)\n", median(importCpu), median(gridCpu),
                median(gridCpu) / median(importCpu));
    std::printf("ratio: %.3f\n", grid / import);
    return 0;
}
