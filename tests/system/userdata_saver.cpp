// Saves a large user data file over and over until it is killed; the crash-safety
// test kills it at random moments and checks what is left on disk.
//
// Usage: userdata-saver DATA_HOME [SAVES]
// Loads DATA_HOME/Dravolin/user.dat (or fills the tables when there is none), prints
// "loaded G" with the generation G the file holds, then saves generations G+1, G+2,
// ... printing "saved N" after each, SAVES times (default: until killed). A
// generation is written into Settings.PORT and into every Discounts row, so a file
// that mixes two saves is told apart from a whole one.

#include "data/AppError.h"
#include "data/UserData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kOrders = 200;
constexpr int kLinesPerOrder = 8;
constexpr int kDiscounts = 2000;

QString noise(QRandomGenerator &random, int length)
{
    static const QString letters = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ0123456789.,"_s;
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(letters.at(random.bounded(int(letters.size()))));
    return text;
}

void fill(UserData &data)
{
    QRandomGenerator random(20100601);
    for (int i = 1; i <= kDiscounts; ++i) {
        data.discounts().append();
        data.discounts().setValue(u"ID", i);
        data.discounts().setValue(u"DISCOUNT", 0);
        data.discounts().post();
    }
    data.requisites().append();
    data.requisites().setValue(u"ID", 1);
    data.requisites().setValue(u"NAME", u"ООО \"Ветклиника\""_s);
    data.requisites().post();
    for (int o = 1; o <= kOrders; ++o) {
        data.orders().append();
        data.orders().setValue(u"NAME", u"ООО \"Ветклиника\""_s);
        data.orders().setValue(u"NOTES", noise(random, 4000));
        data.orders().setValue(u"DATETIME", QDateTime(QDate(2010, 6, 1), QTime(10, 0)).addSecs(o * 60));
        data.orders().setValue(u"Price", u"1000.00 руб."_s);
        data.orders().setValue(u"PosCount", kLinesPerOrder);
        data.orders().post();
        for (int l = 1; l <= kLinesPerOrder; ++l) {
            data.orderDetails().append();
            data.orderDetails().setValue(u"ORDER_ID", o);
            data.orderDetails().setValue(u"ID", l);
            data.orderDetails().setValue(u"NAME", noise(random, 120));
            data.orderDetails().setValue(u"COUNT", l);
            data.orderDetails().setValue(u"ItemPrice", 10.5 * l);
            data.orderDetails().post();
        }
    }
    data.settings().append();
    data.settings().setValue(u"HOST", u"127.0.0.1"_s);
    data.settings().setValue(u"PORT", 0);
    data.settings().post();
}

void stamp(UserData &data, int generation)
{
    MemTable &discounts = data.discounts();
    for (discounts.first(); !discounts.isEmpty();) {
        discounts.edit();
        discounts.setValue(u"DISCOUNT", generation);
        discounts.post();
        if (discounts.moveBy(1) == 0)
            break;
    }
    data.settings().first();
    data.settings().edit();
    data.settings().setValue(u"PORT", generation);
    data.settings().post();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("usage: userdata-saver DATA_HOME [SAVES]\n", stderr);
        return 2;
    }
    qputenv("XDG_DATA_HOME", QFileInfo(args[1]).absoluteFilePath().toLocal8Bit());
    qputenv("DRAVOLIN_DATA_DIR", (QFileInfo(args[1]).absoluteFilePath() + u"/Dravolin"_s).toLocal8Bit());
    const int saves = args.size() == 3 ? args[2].toInt() : -1;
    QDir().mkpath(UserData::dataDir());

    try {
        UserData data;
        data.openTables(UserData::tableNames());
        if (QFileInfo::exists(UserData::userDataFileName()))
            data.load();
        else
            fill(data);
        data.settings().first();
        int generation = data.settings().asInteger(u"PORT");
        std::printf("loaded %d\n", generation);
        std::fflush(stdout);
        for (int n = 0; saves < 0 || n < saves; ++n) {
            stamp(data, ++generation);
            data.save();
            std::printf("saved %d\n", generation);
            std::fflush(stdout);
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "userdata-saver: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
