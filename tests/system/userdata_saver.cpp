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
#include "data/DataModule.h"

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

void fill(DataModule &data)
{
    QRandomGenerator random(20100601);
    for (int i = 1; i <= kDiscounts; ++i) {
        data.Discounts->append();
        data.Discounts->setValue(u"ID", i);
        data.Discounts->setValue(u"DISCOUNT", 0);
        data.Discounts->post();
    }
    // No requisites dialog here: the row is posted as it is.
    data.Requisites->afterInsert = nullptr;
    data.Requisites->append();
    data.Requisites->setValue(u"ID", 1);
    data.Requisites->setValue(u"NAME", u"ООО \"Ветклиника\""_s);
    data.Requisites->post();
    for (int o = 1; o <= kOrders; ++o) {
        data.Orders->append();
        data.Orders->setValue(u"NAME", u"ООО \"Ветклиника\""_s);
        data.Orders->setValue(u"NOTES", noise(random, 4000));
        data.Orders->setValue(u"DATETIME", QDateTime(QDate(2010, 6, 1), QTime(10, 0)).addSecs(o * 60));
        data.Orders->setValue(u"Price", u"1000.00 руб."_s);
        data.Orders->setValue(u"PosCount", kLinesPerOrder);
        data.Orders->post();
        for (int l = 1; l <= kLinesPerOrder; ++l) {
            data.OrderDetails->append();
            data.OrderDetails->setValue(u"ORDER_ID", o);
            data.OrderDetails->setValue(u"ID", l);
            data.OrderDetails->setValue(u"NAME", noise(random, 120));
            data.OrderDetails->setValue(u"COUNT", l);
            data.OrderDetails->setValue(u"ItemPrice", 10.5 * l);
            data.OrderDetails->post();
        }
    }
    data.Settings->append();
    data.Settings->setValue(u"HOST", u"127.0.0.1"_s);
    data.Settings->setValue(u"PORT", 0);
    data.Settings->post();
}

void stamp(DataModule &data, int generation)
{
    MemTable &discounts = *data.Discounts;
    for (discounts.first(); !discounts.isEmpty();) {
        discounts.edit();
        discounts.setValue(u"DISCOUNT", generation);
        discounts.post();
        if (discounts.moveBy(1) == 0)
            break;
    }
    data.Settings->first();
    data.Settings->edit();
    data.Settings->setValue(u"PORT", generation);
    data.Settings->post();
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
    QDir().mkpath(DataModule::dataDir());

    try {
        DataModule data;
        data.openTables(DataModule::userTables());
        if (QFileInfo::exists(DataModule::userDataFileName()))
            data.loadUserData();
        else
            fill(data);
        data.Settings->first();
        int generation = data.Settings->asInteger(u"PORT");
        std::printf("loaded %d\n", generation);
        std::fflush(stdout);
        for (int n = 0; saves < 0 || n < saves; ++n) {
            stamp(data, ++generation);
            data.saveUserData();
            std::printf("saved %d\n", generation);
            std::fflush(stdout);
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "userdata-saver: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
