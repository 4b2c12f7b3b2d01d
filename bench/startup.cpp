// Time from nothing to a shown main window with a 100 000-item price list, against
// a bare XML pass over the same file: how much the start-up adds to the parse.

#include "app/Application.h"
#include "app/MainWindow.h"
#include "data/AppData.h"
#include "net/VendorEndpoint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QWindow>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kItems = 100000;
// Item i goes to category 1 + i % 200, so each category gets 500 of the 100 000 items.
constexpr int kCategories = 200;
constexpr int kRuns = 3;

QByteArray makePriceList()
{
    QString xml;
    xml.reserve(kItems * 260);
    xml +=
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<price date=\"1765500000\">\n<currencies>\n"
                       "<currency id=\"1\" is_main=\"1\" postfix=\"руб.\" rate=\"1\" friendlyname=\"Рубли\"/>\n"
                       "<currency id=\"2\" is_main=\"0\" prefix=\"$\" rate=\"92.35\" friendlyname=\"Доллары\"/>\n"
                       "</currencies>\n<categories>\n");
    for (int c = 1; c <= kCategories; ++c)
        xml += QStringLiteral("<category id=\"%1\">Категория товаров № %1</category>\n").arg(c);
    xml += QStringLiteral("</categories>\n<items>\n");
    for (int i = 1; i <= kItems; ++i) {
        xml += QStringLiteral(
                   "<item id=\"%1\" categoryId=\"%2\"><name>Препарат ветеринарный № %1</name>"
                   "<description>Раствор для инъекций, применяется по назначению ветеринарного врача</description>"
                   "<units>фл.</units><price>%3</price><currencyId>%4</currencyId></item>\n")
                   .arg(i)
                   .arg(1 + i % kCategories)
                   .arg(QString::number(10 + (i % 997) * 1.25, 'f', 2))
                   .arg(1 + i % 2);
    }
    xml += QStringLiteral("</items>\n</price>\n");
    // Qt's encoder produces the bytes the declaration names, instead of the program's Cp1251
    // table.
    QStringEncoder encoder("windows-1251");
    return encoder.encode(xml);
}

// Times the file read plus the parse in whole milliseconds. It returns -1 for an unreadable file,
// an XML error or an empty count, and main treats -1 as failure.
qint64 bareParse(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QXmlStreamReader xml(file.readAll());
    qint64 sink = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            sink += xml.attributes().size();
        else if (xml.isCharacters())
            sink += xml.text().size();
    }
    if (xml.hasError() || sink == 0)
        return -1;
    return t.elapsed();
}

// Times construction up to an exposed window plus one more event pass. The MainWindow is destroyed
// after elapsed is taken, so its teardown is not counted; a missing data object or a wrong item
// count increments *errors.
qint64 startUp(int *errors)
{
    QElapsedTimer t;
    t.start();
    qint64 elapsed = 0;
    {
        MainWindow form;
        form.show();
        // show() returns before the platform window is exposed, so events are polled in 10 ms
        // slices until it is.
        while (!form.windowHandle() || !form.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        elapsed = t.elapsed();
        if (!form.data() || form.data()->price().items().recordCount() != kItems)
            ++*errors;
    }
    // Let the worker's hand-overs run so that it ends before the next start.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return elapsed;
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen by default, but a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("DRAVOLIN_DATA_DIR", (home.path() + QStringLiteral("/Dravolin")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Dravolin"));
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // A private XDG_RUNTIME_DIR; Qt expects owner-only permissions on this directory.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

    Application app(argc, argv);
    Application::applyLook();
    // The worker started by each run must stay on this machine.
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), 1);
    int errors = 0;
    // Every reported error is counted and printed; any count above zero makes main exit with 1.
    Application::errorReportHook = [&errors](const QString &text) {
        ++errors;
        std::fprintf(stderr, "error report: %s\n", qPrintable(text));
    };

    const QString path = UserData::priceFileName();
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(makePriceList()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // Reported in units of 1024 × 1024 bytes, unlike the 1e6 divisor the other benchmarks use.
        std::printf("price list: %d items, %.1f MB\n", kItems, double(out.size()) / (1024.0 * 1024.0));
    }

    std::vector<qint64> starts, parses;
    // Parse and start-up alternate within each run, both reading the same file.
    for (int i = 0; i < kRuns; ++i) {
        parses.push_back(bareParse(path));
        starts.push_back(startUp(&errors));
    }
    if (errors || std::any_of(parses.begin(), parses.end(), [](qint64 p) { return p < 0; })) {
        std::fprintf(stderr, "start-up or parse failed\n");
        return 1;
    }
    const qint64 start = median(starts);
    // Clamped to at least 1 ms: a parse measured as 0 ms would otherwise divide by zero in the
    // ratio.
    const qint64 parse = std::max<qint64>(1, median(parses));
    std::printf("start-up to shown main window (median of %d): %lld ms\n", kRuns, static_cast<long long>(start));
    std::printf("bare QXmlStreamReader pass (median of %d): %lld ms\n", kRuns, static_cast<long long>(parse));
    std::printf("ratio: %.2f\n", double(start) / double(parse));
    return 0;
}
