// Saving and loading a large user data file (10 000 orders, 100 000 order lines),
// measured against plain zlib compress + decompress of the same uncompressed bytes.
// Prints the times and, last, "ratio: X" = (save + load) / (compress + decompress).

#include "data/UserData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A fixed pool of Cyrillic words, numbers and signs; every generated text is built from it, so the
// saved strings are mostly non-ASCII.
const QStringList kWords = {
    u"Амоксициллин"_s, u"суспензия"_s,
    u"для"_s,          u"инъекций"_s,
    u"флакон"_s,       u"таблетки"_s,
    u"Ивермектин"_s,   u"раствор"_s,
    u"наружного"_s,    u"применения"_s,
    u"кошек"_s,        u"собак"_s,
    u"крупного"_s,     u"рогатого"_s,
    u"скота"_s,        u"Энрофлоксацин"_s,
    u"порошок"_s,      u"витаминный"_s,
    u"комплекс"_s,     u"шампунь"_s,
    u"от"_s,           u"блох"_s,
    u"клещей"_s,       u"капли"_s,
    u"на"_s,           u"холку"_s,
    u"вакцина"_s,      u"против"_s,
    u"бешенства"_s,    u"лечение"_s,
    u"профилактика"_s, u"гельминтозов"_s,
    u"мазь"_s,         u"ранозаживляющая"_s,
    u"шприц"_s,        u"одноразовый"_s,
    u"игла"_s,         u"бинт"_s,
    u"стерильный"_s,   u"антибиотик"_s,
    u"широкого"_s,     u"спектра"_s,
    u"действия"_s,     u"пролонгированный"_s,
    u"кормовая"_s,     u"добавка"_s,
    u"поросят"_s,      u"телят"_s,
    u"птицы"_s,        u"лошадей"_s,
    u"«Толвани»"_s,    u"10%"_s,
    u"5 мл"_s,         u"100 мл"_s,
    u"№10"_s,          u"1 кг"_s,
    u"(Россия)"_s,     u"ёмкость"_s,
};

// Generates the benchmark's text and numbers from one fixed-seed generator, so every run fills
// exactly the same data and timings compare across runs.
class Text
{
public:
    // Draws a word count in [min, max], joins that many random pool words with single spaces and
    // cuts the result to `limit` characters; min 0 can give an empty string, and the cut may fall
    // mid-word.
    QString words(int min, int max, int limit)
    {
        std::uniform_int_distribution<int> count(min, max), pick(0, int(kWords.size()) - 1);
        QString s;
        for (int n = count(m_rng); n > 0; --n) {
            if (!s.isEmpty())
                s += u' ';
            s += kWords.at(pick(m_rng));
        }
        return s.left(limit);
    }
    // Both bounds are inclusive: number(0, 3) yields 0, 1, 2 or 3.
    int number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    QString amount()
    {
        // The kopecks are zero-padded to two digits: 1234 and 5 give "1234.05 руб.".
        return QStringLiteral("%1.%2 руб.").arg(number(1, 99999)).arg(number(0, 99), 2, 10, QLatin1Char('0'));
    }

private:
    std::mt19937 m_rng{20100617};
};

// Builds 10 000 orders with 10 lines each, 100 000 lines in all, as positional value lists, then
// opens all tables and hands the rows over by move, plus one requisites row and one settings row.
void fill(UserData &data)
{
    Text text;
    // Reserved to the final counts, so push_back never reallocates while filling.
    std::vector<std::vector<QVariant>> orders, lines;
    orders.reserve(10000);
    lines.reserve(100000);
    const QDateTime start(QDate(2010, 6, 17), QTime(12, 0));
    // Every third order (o divisible by 3) gets a null value in place of the number string, e.g. o
    // = 4 gives "100004"; order times step one hour from the fixed start, and text fields are cut
    // to 200, 100 and 8192 characters.
    for (int o = 1; o <= 10000; ++o) {
        const int lineCount = 10;
        orders.push_back(
            {QVariant(), QString(u"ООО «"_s + text.words(1, 3, 200) + u'»'),
             QString(u"г. Москва, ул. "_s + text.words(1, 2, 100) + u", д. "_s + QString::number(text.number(1, 200))),
             QString(u"123456, г. Москва, а/я "_s + QString::number(text.number(1, 999))),
             QString::number(7700000000LL + text.number(0, 99999999)), u"770101001"_s, u"+7 (495) 123-45-67"_s,
             u"zakaz@example.ru"_s, o % 3 ? QVariant(QString::number(100000 + o)) : QVariant(), text.words(0, 30, 8192),
             start.addSecs(qint64(o) * 3600), QVariant(), text.amount(), lineCount});
        for (int l = 0; l < lineCount; ++l) {
            // Each line carries its order's number o; one draw in four of number(0, 3) yields 0
            // and gives a null discount, and number(100, 999999) / 100.0 ranges 1.00 to 9999.99.
            lines.push_back({o, text.number(1, 20000), text.words(3, 8, 255), text.words(8, 20, 255),
                             kWords.at(text.number(0, 5)).left(32), text.amount(), text.number(1, 50),
                             text.number(0, 3) ? QVariant(double(text.number(0, 20))) : QVariant(), text.amount(),
                             text.number(100, 999999) / 100.0, text.number(1, 3)});
        }
    }
    // The tables are opened before any records are replaced.
    data.openTables(UserData::tableNames());
    data.orders().replaceRecords(std::move(orders));
    data.orderDetails().replaceRecords(std::move(lines));
    data.requisites().replaceRecords(
        {{QVariant(), u"ООО «Ромашка»"_s, u"г. Москва"_s, QVariant(), u"7701"_s, QVariant(), QVariant(), QVariant()}});
    data.settings().replaceRecords({{u"127.0.0.1"_s, 3128, QVariant(), QVariant()}});
}

// Runs `fn` `runs` times and returns the median in milliseconds; after sorting it takes element
// size / 2, which for 3 runs is the middle one and for an even count the upper of the two middle
// ones.
double medianMs(int runs, const std::function<void()> &fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Inflates a whole zlib stream in one call into a buffer of `expected` bytes; uncompress fails
// when the input is not zlib or inflates to more than that, and either failure stops the program.
// The buffer then shrinks to the real size.
QByteArray inflateAll(const QByteArray &in, qsizetype expected)
{
    QByteArray out(expected, Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(in.constData()),
                   uLong(in.size())) != Z_OK)
        qFatal("user.dat is not a zlib stream");
    out.resize(qsizetype(size));
    return out;
}

} // namespace

// Points the data folders into a temporary folder, times save on filled data and load into fresh
// objects, checks the load, then times plain zlib on the uncompressed bytes of the saved file.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the first UserData is made; the temporary folder and whatever is written into it
    // are removed when `home` goes out of scope.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("DRAVOLIN_DATA_DIR", (home.path() + QStringLiteral("/Dravolin")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Dravolin"));
    const int runs = 3;

    UserData data;
    fill(data);
    // All three runs write the same data again, so each one costs the same.
    const double save = medianMs(runs, [&] { data.save(); });
    // Each load goes into fresh user data, made and destroyed outside the timing.
    std::vector<std::unique_ptr<UserData>> targets;
    for (int i = 0; i < runs; ++i) {
        targets.push_back(std::make_unique<UserData>());
        targets.back()->openTables(UserData::tableNames());
    }
    int next = 0;
    // `next` advances each run, so run i loads into targets[i] and never into already loaded data.
    const double load = medianMs(runs, [&] { targets[size_t(next++)]->load(); });
    // 100 000 = 10 000 orders × 10 lines.
    const int loaded = targets.front()->orderDetails().recordCount();
    targets.clear();
    if (loaded != 100000)
        qFatal("loaded %d order lines", loaded);

    // Read the file the save runs left behind; its name comes from UserData.
    QFile file(UserData::userDataFileName());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no user.dat");
    const QByteArray packed = file.readAll();
    // 256 << 20 = 268 435 456 bytes is the largest uncompressed size accepted.
    const QByteArray raw = inflateAll(packed, 256 << 20);

    // compressBound gives the worst-case compressed size, so one compress2 call always has room.
    QByteArray buffer(qsizetype(compressBound(uLong(raw.size()))), Qt::Uninitialized);
    uLongf packedSize = 0;
    const double compress = medianMs(runs, [&] {
        // compress2 overwrites packedSize with the real size, so it is reset to the buffer size
        // before each run.
        packedSize = uLongf(buffer.size());
        compress2(reinterpret_cast<Bytef *>(buffer.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), Z_DEFAULT_COMPRESSION);
    });
    // Allocated outside the timing, sized to the known uncompressed length.
    QByteArray back(raw.size(), Qt::Uninitialized);
    const double decompress = medianMs(runs, [&] {
        uLongf size = uLongf(back.size());
        uncompress(reinterpret_cast<Bytef *>(back.data()), &size, reinterpret_cast<const Bytef *>(buffer.constData()),
                   packedSize);
    });
    // Compared after the last run, so a decompress into `back` that produced other bytes stops the
    // benchmark.
    if (back != raw)
        qFatal("zlib round trip differs");

    std::printf("user.dat: %lld bytes, uncompressed %lld bytes\n", qint64(packed.size()), qint64(raw.size()));
    std::printf("save (SaveUserData): %.1f ms\n", save);
    std::printf("load (LoadUserData): %.1f ms\n", load);
    std::printf("zlib compress (default level): %.1f ms\n", compress);
    std::printf("zlib decompress: %.1f ms\n", decompress);
    // Above 1 means saving and loading take longer than zlib alone; e.g. save 300 ms + load 200 ms
    // against compress 400 ms + decompress 100 ms gives 1.000.
    std::printf("ratio: %.3f\n", (save + load) / (compress + decompress));
    return 0;
}
