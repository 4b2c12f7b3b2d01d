/*
 * Defines the program's in-memory tables, their fields, indexes and lookups, in one data module.
 * The constructor registers that module as the live instance. Tables are created in dependency
 * order: Discounts and Categories exist before Items, whose lookup fields point at them. Only
 * Requisites, Cart, Discounts and Settings are opened at once; the rest wait for openTables.
 * Static helpers derive the data folder and file paths. Requisites editing goes through a
 * replaceable Prompts object, which starts silent.
 */
#include "data/DataModule.h"

#include "data/AppError.h"
#include "data/SilentPrompts.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

namespace {
// Set at the end of the constructor and cleared by the destructor only while it still points at
// that module, so a newer module is not unregistered by an older one.
DataModule *g_instance = nullptr;
}

DataModule *DataModule::instance()
{
    return g_instance;
}

// Each table is parented to the module and is deleted with it.
MemTable *DataModule::makeTable(const QString &name)
{
    return new MemTable(name, this);
}

// m_prompts starts as SilentPrompts, so editRequisites works before any setPrompts call.
DataModule::DataModule(QObject *parent) : QObject(parent), m_prompts(std::make_unique<SilentPrompts>())
{
    setObjectName(QStringLiteral("mData"));
    using FT = FieldType;

    Currencies = makeTable(QStringLiteral("Currencies"));
    Currencies->addField(FieldDef::data(QStringLiteral("ID"), FT::Integer));
    Currencies->addField(FieldDef::data(QStringLiteral("IS_MAIN"), FT::Boolean));
    Currencies->addField(FieldDef::data(QStringLiteral("PREFIX"), FT::String, 16));
    Currencies->addField(FieldDef::data(QStringLiteral("POSTFIX"), FT::String, 16));
    Currencies->addField(FieldDef::data(QStringLiteral("RATE"), FT::Float));
    Currencies->addField(FieldDef::data(QStringLiteral("FRIENDLYNAME"), FT::String, 32));
    // The ID index serves look-ups of a currency by its ID.
    Currencies->addIndex(u"ID");

    Categories = makeTable(QStringLiteral("Categories"));
    Categories->addField(FieldDef::data(QStringLiteral("ID"), FT::Integer));
    Categories->addField(FieldDef::data(QStringLiteral("NAME"), FT::String, 255));
    Categories->addIndex(u"ID");

    // Discounts must exist before Items, because the DISCOUNT lookup field below takes this table
    // pointer.
    Discounts = makeTable(QStringLiteral("Discounts"));
    Discounts->addField(FieldDef::data(QStringLiteral("ID"), FT::Integer));
    Discounts->addField(FieldDef::data(QStringLiteral("DISCOUNT"), FT::Float));
    Discounts->addIndex(u"ID");

    Items = makeTable(QStringLiteral("Items"));
    Items->addField(FieldDef::data(QStringLiteral("ID"), FT::Integer));
    Items->addField(FieldDef::data(QStringLiteral("CATEGORY_ID"), FT::Integer));
    Items->addField(FieldDef::data(QStringLiteral("NAME"), FT::String, 255));
    Items->addField(FieldDef::data(QStringLiteral("DESCRIPTION"), FT::String, 255));
    Items->addField(FieldDef::data(QStringLiteral("UNITS"), FT::String, 32));
    Items->addField(FieldDef::data(QStringLiteral("CURRENCY_ID"), FT::Integer));
    Items->addField(FieldDef::data(QStringLiteral("PRICE"), FT::Currency));
    // Two lookup fields take their values from other tables rather than storing their own:
    // DISCOUNT from Discounts and CATEGORY_NAME from Categories, each matched through the key
    // fields named in the call.
    Items->addField(FieldDef::lookup(QStringLiteral("DISCOUNT"), FT::Float, 0, Discounts, QStringLiteral("ID"),
                                     QStringLiteral("ID"), QStringLiteral("DISCOUNT")));
    Items->addField(FieldDef::lookup(QStringLiteral("CATEGORY_NAME"), FT::String, 500, Categories,
                                     QStringLiteral("CATEGORY_ID"), QStringLiteral("ID"), QStringLiteral("NAME")));
    // Two indexes, by category and by id, support filtering by category and finding one item.
    Items->addIndex(u"CATEGORY_ID");
    Items->addIndex(u"ID");

    // Shared by Requisites and Orders, so an order row starts with the same eight fields as a
    // requisites row.
    auto addRequisiteFields = [](MemTable *t) {
        t->addField(FieldDef::data(QStringLiteral("ID"), FT::Integer));
        t->addField(FieldDef::data(QStringLiteral("NAME"), FT::String, 255));
        t->addField(FieldDef::data(QStringLiteral("ADDR_YUR"), FT::String, 512));
        t->addField(FieldDef::data(QStringLiteral("ADDR_POST"), FT::String, 512));
        t->addField(FieldDef::data(QStringLiteral("INN"), FT::String, 20));
        t->addField(FieldDef::data(QStringLiteral("KPP"), FT::String, 32));
        t->addField(FieldDef::data(QStringLiteral("PHONE"), FT::String, 32));
        t->addField(FieldDef::data(QStringLiteral("EMAIL"), FT::String, 64));
    };

    Requisites = makeTable(QStringLiteral("Requisites"));
    addRequisiteFields(Requisites);

    Cart = makeTable(QStringLiteral("Cart"));
    Cart->addField(FieldDef::data(QStringLiteral("ItemID"), FT::Integer));
    Cart->addField(FieldDef::data(QStringLiteral("ItemName"), FT::String, 256));
    Cart->addField(FieldDef::data(QStringLiteral("ItemPrice"), FT::Float));
    Cart->addField(FieldDef::data(QStringLiteral("Count"), FT::Integer));
    // ItemSubTotal and ItemSubTotalDiscount are calculated fields and are not stored. onCalcFields
    // fills them per record through cartCalcFields.
    Cart->addField(FieldDef::calculated(QStringLiteral("ItemSubTotal"), FT::Float));
    Cart->addField(FieldDef::data(QStringLiteral("CurrId"), FT::Integer));
    Cart->addField(FieldDef::data(QStringLiteral("Discount"), FT::Float));
    Cart->addField(FieldDef::calculated(QStringLiteral("ItemSubTotalDiscount"), FT::Float));
    // Indexed by ItemID, so each item can be found in the cart by its id.
    Cart->addIndex(u"ItemID");
    Cart->onCalcFields = [this](CalcRecord &rec) { cartCalcFields(rec); };

    Orders = makeTable(QStringLiteral("Orders"));
    addRequisiteFields(Orders);
    // Orders adds its own fields after the requisites fields.
    Orders->addField(FieldDef::data(QStringLiteral("NUMBER"), FT::String, 20));
    Orders->addField(FieldDef::data(QStringLiteral("NOTES"), FT::String, 8192));
    Orders->addField(FieldDef::data(QStringLiteral("DATETIME"), FT::DateTime));
    Orders->addField(FieldDef::data(QStringLiteral("USER_NOTE"), FT::String, 512));
    Orders->addField(FieldDef::data(QStringLiteral("Price"), FT::String, 64));
    Orders->addField(FieldDef::data(QStringLiteral("PosCount"), FT::Integer));

    OrderDetails = makeTable(QStringLiteral("OrderDetails"));
    // ORDER_ID links each detail row to its order. Prices are kept both as text (PRICE,
    // PriceDiscount) and as a number with a currency (ItemPrice, ItemCurrency).
    OrderDetails->addField(FieldDef::data(QStringLiteral("ORDER_ID"), FT::Integer));
    OrderDetails->addField(FieldDef::data(QStringLiteral("ID"), FT::Integer));
    OrderDetails->addField(FieldDef::data(QStringLiteral("NAME"), FT::String, 255));
    OrderDetails->addField(FieldDef::data(QStringLiteral("DESCRIPTION"), FT::String, 255));
    OrderDetails->addField(FieldDef::data(QStringLiteral("UNITS"), FT::String, 32));
    OrderDetails->addField(FieldDef::data(QStringLiteral("PRICE"), FT::String, 64));
    OrderDetails->addField(FieldDef::data(QStringLiteral("COUNT"), FT::Integer));
    OrderDetails->addField(FieldDef::data(QStringLiteral("Discount"), FT::Float));
    OrderDetails->addField(FieldDef::data(QStringLiteral("PriceDiscount"), FT::String, 64));
    OrderDetails->addField(FieldDef::data(QStringLiteral("ItemPrice"), FT::Float));
    OrderDetails->addField(FieldDef::data(QStringLiteral("ItemCurrency"), FT::Integer));

    Settings = makeTable(QStringLiteral("Settings"));
    Settings->addField(FieldDef::data(QStringLiteral("HOST"), FT::String, 255));
    Settings->addField(FieldDef::data(QStringLiteral("PORT"), FT::Integer));
    Settings->addField(FieldDef::data(QStringLiteral("LOGIN"), FT::String, 255));
    Settings->addField(FieldDef::data(QStringLiteral("PASS"), FT::String, 255));

    // Open from creation; the others wait for openTables and the price import.
    Requisites->open();
    // These four are opened here. Currencies, Categories, Items, Orders and OrderDetails stay
    // closed until openTables or the price import opens them.
    Cart->open();
    Discounts->open();
    Settings->open();

    // The requisites dialog follows every interactive append and edit.
    Requisites->afterInsert = [this](MemTable &t) { editRequisites(t); };
    // Both hooks call the same routine, so appending a row and editing one go through the same
    // dialog, then a post or a cancel.
    Requisites->afterEdit = [this](MemTable &t) { editRequisites(t); };

    // Registered last, so instance() never hands out a module whose tables are still being built.
    g_instance = this;
}

DataModule::~DataModule()
{
    if (g_instance == this)
        g_instance = nullptr;
}

QList<MemTable *> DataModule::tables() const
{
    // Fixed order of all nine tables. table() searches them in this order.
    return {Currencies, Categories, Items, Discounts, Requisites, Orders, OrderDetails, Settings, Cart};
}

// A linear, case-insensitive search, so "cart" finds Cart. An unknown name gives nullptr.
MemTable *DataModule::table(QStringView name) const
{
    for (MemTable *t : tables()) {
        if (t->name().compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

const QStringList &DataModule::userTables()
{
    // Built once on first call and shared afterwards.
    static const QStringList names{QStringLiteral("Discounts"), QStringLiteral("Requisites"), QStringLiteral("Orders"),
                                   QStringLiteral("OrderDetails"), QStringLiteral("Settings")};
    return names;
}

QString DataModule::specialFolderPath(int csidl)
{
#ifdef Q_OS_WIN
    wchar_t buf[MAX_PATH] = {};
    // The TRUE argument asks the shell to create the folder if it does not exist. A failed call
    // gives an empty string.
    if (SHGetSpecialFolderPathW(nullptr, buf, csidl, TRUE))
        return QString::fromWCharArray(buf);
    return QString();
#else
    // The machine-wide data folder has no fixed place here; the user's generic
    // data location stands in for it (XDG_DATA_HOME).
    if (csidl != 35)
        return QString();
    // Only the csidl that dataDir passes is answered here. That location is created if needed and
    // returned with a cleaned path.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty())
        return QString();
    QDir().mkpath(path);
    return QDir::cleanPath(path);
#endif
}

QString DataModule::dataDir()
{
    // DRAVOLIN_DATA_DIR names the data folder itself, on every system: tests, demos and
    // the Wine checks never reach a real user's folder through it.
    if (const QString own = qEnvironmentVariable("DRAVOLIN_DATA_DIR"); !own.isEmpty())
        return QDir::toNativeSeparators(QDir::cleanPath(QDir(own).absolutePath()));
    // Without the environment variable, the data folder sits under the special folder returned by
    // specialFolderPath.
    return specialFolderPath(35) + QDir::separator() + QStringLiteral("Dravolin");
}

QString DataModule::priceFileName()
{
    // The price list, previous prices and user data files all sit directly in dataDir.
    return dataDir() + QDir::separator() + QStringLiteral("price.xml");
}

QString DataModule::previousPricesFileName()
{
    return dataDir() + QDir::separator() + QStringLiteral("prevprices.dat");
}

QString DataModule::userDataFileName()
{
    return dataDir() + QDir::separator() + QStringLiteral("user.dat");
}

void DataModule::openTables(const QStringList &names)
{
    for (const QString &name : names) {
        // Names that match no table are skipped without an error. Matching is case-insensitive, as
        // in table().
        if (MemTable *t = table(name))
            t->open();
    }
}

void DataModule::setPrompts(std::unique_ptr<Prompts> prompts)
{
    // A null argument restores the silent default, so m_prompts is never null.
    m_prompts = prompts ? std::move(prompts) : std::make_unique<SilentPrompts>();
}

void DataModule::editRequisites(MemTable &requisites)
{
    // The row posts only when the dialog reports acceptance; otherwise the pending append or edit
    // is cancelled.
    if (m_prompts->editRequisites(requisites))
        requisites.post();
    else
        requisites.cancel();
}
