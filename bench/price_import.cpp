// Price list import against a bare XML pass over the same bytes.
//
// Generates windows-1251 price lists (100 000 and 10 000 items, 500 categories,
// 3 currencies) into a temporary data folder, then measures loadPriceList on a fresh
// price catalog, a reload of the same file into filled tables, and a QXmlStreamReader
// pass that reads every token and every attribute. Prints medians; the last line is
// "ratio: X" with X = import time / bare parse time.

#include "data/AppData.h"
#include "data/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A wider word pool than the shared header's, with hyphenated words, a one-letter word and '№';
// all are Cyrillic or symbols that windows-1251 can encode.
const char16_t *const kWords[] = {
    u"раствор",
    u"для",
    u"инъекций",
    u"таблетки",
    u"суспензия",
    u"капли",
    u"ушные",
    u"глазные",
    u"антибиотик",
    u"широкого",
    u"спектра",
    u"действия",
    u"кошек",
    u"собак",
    u"крупного",
    u"рогатого",
    u"скота",
    u"птицы",
    u"витаминный",
    u"комплекс",
    u"противопаразитарный",
    u"препарат",
    u"шампунь",
    u"мазь",
    u"наружного",
    u"применения",
    u"при",
    u"лечении",
    u"профилактике",
    u"болезней",
    u"желудочно-кишечного",
    u"тракта",
    u"органов",
    u"дыхания",
    u"кожи",
    u"и",
    u"шерсти",
    u"блох",
    u"клещей",
    u"гельминтов",
    u"вакцина",
    u"против",
    u"бешенства",
    u"чумы",
    u"плотоядных",
    u"парвовирусного",
    u"энтерита",
    u"№",
};
const char16_t *const kUnits[] = {u"шт.", u"фл.", u"уп.", u"доза", u"мл", u"кг", u"туба"};

// Same drawing rule as the shared header's words: n uniform in [minWords, maxWords], first letter
// raised; every caller passes minWords ≥ 1.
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

QByteArray makePriceList(int itemCount, int categoryCount)
{
    // The seed depends on itemCount, so the 100 000 and 10 000 lists differ from each other, yet
    // each one is the same on every call.
    QRandomGenerator rng(20240611u + quint32(itemCount));
    QString x;
    // About 260 characters per item element, reserved up front so that appending seldom
    // reallocates.
    x.reserve(itemCount * 260);
    x += u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<price date=\"1718000000\">\n";
    // Items first: the sections may come in any order.
    x += u" <items>\n";
    for (int i = 1; i <= itemCount; ++i) {
        // Drawn once, then split: 1234507 is written as "12345.07", the fraction padded to two
        // digits by the width-2, '0'-filled arg.
        const int price100 = int(rng.bounded(0, 5000000));
        x += QStringLiteral("  <item id=\"%1\" categoryId=\"%2\">\n"
                            "   <name>%3 %4 мг</name>\n"
                            "   <description>%5</description>\n"
                            "   <units>%6</units>\n"
                            "   <price>%7.%8</price>\n"
                            "   <currencyId>%9</currencyId>\n"
                            "  </item>\n")
                 .arg(i)
                 .arg(1 + int(rng.bounded(categoryCount)))
                 .arg(words(rng, 2, 5))
                 .arg(int(rng.bounded(1, 1000)))
                 .arg(words(rng, 6, 16))
                 .arg(QString::fromUtf16(kUnits[rng.bounded(int(std::size(kUnits)))]))
                 .arg(price100 / 100)
                 .arg(price100 % 100, 2, 10, QLatin1Char('0'))
                 .arg(1 + int(rng.bounded(3)));
    }
    // Currency 3 spells is_main as "false" instead of "0", and currency 2's friendly name contains
    // a space, so the importer meets both forms.
    x += u" </items>\n <currencies>\n"
         u"  <currency id=\"1\" is_main=\"1\" prefix=\"\" postfix=\"руб.\" rate=\"1\" friendlyname=\"Рубль\"/>\n"
         u"  <currency id=\"2\" is_main=\"0\" prefix=\"$\" postfix=\"\" rate=\"91.25\" friendlyname=\"Доллар США\"/>\n"
         u"  <currency id=\"3\" is_main=\"false\" prefix=\"\" postfix=\"EUR\" rate=\"98.7\" friendlyname=\"Евро\"/>\n"
         u" </currencies>\n <categories>\n";
    for (int c = 1; c <= categoryCount; ++c)
        x += QStringLiteral("  <category id=\"%1\">%2</category>\n").arg(c).arg(words(rng, 1, 4));
    x += u" </categories>\n</price>\n";
    // Converts the text into the windows-1251 bytes that the XML declaration names.
    return Cp1251::encode(x);
}

// Every token, every attribute name and value touched.
qint64 bareParse(const QByteArray &bytes)
{
    // sink sums attribute name and value lengths and text lengths so that each token's content is
    // read; the caller discards it.
    qint64 sink = 0;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            for (const QXmlStreamAttribute &a : xml.attributes())
                sink += a.qualifiedName().size() + a.value().size();
        } else if (xml.isCharacters()) {
            sink += xml.text().size();
        }
    }
    // An error only prints a message; the elapsed time is still recorded by the caller.
    if (xml.hasError())
        std::fprintf(stderr, "bare parse failed: %s\n", qPrintable(xml.errorString()));
    return sink;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall time only, unlike the shared header's timeMs, which can also add processor time.
double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // A failed open or a short write stops the benchmark through qFatal.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Imports the current price.xml into a fresh price catalog; returns the time.
double importFresh(int expectedItems)
{
    // A new AppData per call, so every import starts with empty tables; any record count other
    // than expectedItems stops the run.
    AppData data;
    const double ms = timeMs([&] { data.price().loadPriceList(); });
    if (data.price().items().recordCount() != expectedItems)
        qFatal("imported %d items, expected %d", data.price().items().recordCount(), expectedItems);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Both variables are set and the folder created before any AppData exists and before the price
    // file name is taken, so all data lands in the temporary home.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("DRAVOLIN_DATA_DIR", (home.path() + QStringLiteral("/Dravolin")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Dravolin"));
    const QString priceFile = UserData::priceFileName();

    const int runs = 5;
    const QByteArray big = makePriceList(100000, 500);
    const QByteArray small = makePriceList(10000, 500);
    std::printf("price list: %.1f MB (100 000 items), %.1f MB (10 000 items)\n", double(big.size()) / 1e6,
                double(small.size()) / 1e6);

    std::vector<double> bare, full, reload, tenth, transcode;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(timeMs([&] { bareParse(big); }));
        // Times Cp1251::xmlAsUtf8 alone on the same bytes; it is printed as a share of the import.
        transcode.push_back(timeMs([&] { (void)Cp1251::xmlAsUtf8(big); }));

        // Written anew in every run, because the small list replaces the file later in the same
        // iteration.
        writeFile(priceFile, big);
        full.push_back(importFresh(100000));

        // The first load fills a new catalog untimed; the timed second load reads the same file
        // into tables that already hold 100 000 rows.
        AppData data;
        data.price().loadPriceList();
        reload.push_back(timeMs([&] { data.price().loadPriceList(); }));

        writeFile(priceFile, small);
        tenth.push_back(importFresh(10000));
    }

    const double bareMs = median(bare);
    const double fullMs = median(full);
    const double tenthMs = median(tenth);
    std::printf("bare QXmlStreamReader pass, 100 000 items: %.1f ms\n", bareMs);
    std::printf("of the import: Windows-1251 to UTF-8 by the program's table: %.1f ms\n", median(transcode));
    std::printf("import into empty tables, 100 000 items: %.1f ms\n", fullMs);
    std::printf("reload into filled tables, 100 000 items: %.1f ms\n", median(reload));
    std::printf("import into empty tables, 10 000 items: %.1f ms\n", tenthMs);
    // Ten times the items, so linear growth prints 10.00, for example 900 ms / 90 ms; the printed
    // goal allows up to 12.
    std::printf("100 000 / 10 000 import time: %.2f (goal <= 12)\n", fullMs / tenthMs);
    // Import over bare parse, for example 800 ms / 200 ms prints 4.00.
    std::printf("ratio: %.2f\n", fullMs / bareMs);
    return 0;
}
