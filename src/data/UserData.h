#pragma once

#include "data/MemTable.h"

#include <QObject>
#include <QStringList>
#include <QStringView>

// The names of the user tables' fields, as user.dat stores them. A misspelt name
// fails to compile instead of failing at run time.
namespace DiscountsField {
inline constexpr QStringView Id = u"ID"; // the item's ID
inline constexpr QStringView Discount = u"DISCOUNT"; // percent
} // namespace DiscountsField

namespace RequisitesField {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView Name = u"NAME";
inline constexpr QStringView LegalAddress = u"ADDR_YUR";
inline constexpr QStringView PostalAddress = u"ADDR_POST";
inline constexpr QStringView Inn = u"INN";
inline constexpr QStringView Kpp = u"KPP";
inline constexpr QStringView Phone = u"PHONE";
inline constexpr QStringView Email = u"EMAIL";
} // namespace RequisitesField

// An order begins with a copy of the chosen requisites' fields, in the same order.
namespace OrdersField {
inline constexpr QStringView Id = RequisitesField::Id;
inline constexpr QStringView Name = RequisitesField::Name;
inline constexpr QStringView LegalAddress = RequisitesField::LegalAddress;
inline constexpr QStringView PostalAddress = RequisitesField::PostalAddress;
inline constexpr QStringView Inn = RequisitesField::Inn;
inline constexpr QStringView Kpp = RequisitesField::Kpp;
inline constexpr QStringView Phone = RequisitesField::Phone;
inline constexpr QStringView Email = RequisitesField::Email;
inline constexpr QStringView Number = u"NUMBER"; // given by the server when the order was sent
inline constexpr QStringView Notes = u"NOTES";
inline constexpr QStringView DateTime = u"DATETIME";
inline constexpr QStringView UserNote = u"USER_NOTE";
inline constexpr QStringView Price = u"Price"; // the total as text, or "дог."
inline constexpr QStringView PositionCount = u"PosCount";
} // namespace OrdersField

namespace OrderDetailsField {
inline constexpr QStringView OrderId = u"ORDER_ID"; // the order's RecId (its position in user.dat)
inline constexpr QStringView Id = u"ID"; // the item's ID
inline constexpr QStringView Name = u"NAME";
inline constexpr QStringView Description = u"DESCRIPTION";
inline constexpr QStringView Units = u"UNITS";
inline constexpr QStringView Price = u"PRICE"; // the line's amount as text, in the main currency
inline constexpr QStringView Count = u"COUNT";
inline constexpr QStringView Discount = u"Discount";
inline constexpr QStringView PriceDiscount = u"PriceDiscount"; // the amount less the discount, as text
inline constexpr QStringView ItemPrice = u"ItemPrice";
inline constexpr QStringView ItemCurrency = u"ItemCurrency";
} // namespace OrderDetailsField

namespace SettingsField {
inline constexpr QStringView Host = u"HOST"; // the proxy's
inline constexpr QStringView Port = u"PORT";
inline constexpr QStringView Login = u"LOGIN";
inline constexpr QStringView Password = u"PASS";
} // namespace SettingsField

// The user's own data: the five tables of the user data file ("user.dat") and the
// data folder that holds it, the price list and the previous prices.
class UserData final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserData)

public:
    explicit UserData(QObject *parent = nullptr);
    ~UserData() override;

    // The discounts the user gave items, by item ID (the price list's items look them up).
    MemTable &discounts() const { return *m_discounts; }
    MemTable &requisites() const { return *m_requisites; }
    MemTable &orders() const { return *m_orders; }
    MemTable &orderDetails() const { return *m_orderDetails; }
    // One row: the proxy.
    MemTable &settings() const { return *m_settings; }

    // The five tables in the order the file holds them.
    QList<MemTable *> tables() const;
    // The table of that name (case-insensitive), or nullptr.
    MemTable *table(QStringView name) const;
    // "Discounts", "Requisites", "Orders", "OrderDetails", "Settings".
    static const QStringList &tableNames();
    // Opens the tables of those names; names of no user table are skipped.
    void openTables(const QStringList &names);

    // ---- the data folder and its files ----
    static QString specialFolderPath(int csidl);
    // The data folder: DRAVOLIN_DATA_DIR when set, else <common application data>/Dravolin.
    static QString dataDir();
    // Makes the data folder (and the folders above it) when it is missing; true when it
    // is there afterwards. On Windows the folder is shared by every user of the machine:
    // one made here lets the Users group modify what is in it, inherited by new files and
    // subfolders (under ProgramData a file could otherwise be changed only by the user who
    // made it), and a folder that exists already is left as it is. Elsewhere it is its
    // user's alone (makePrivateFolder).
    static bool makeDataDir();
    static QString priceFileName();
    static QString userDataFileName();
    // The prices of the list in use and of the one before it ("prevprices.dat").
    static QString previousPricesFileName();

    // ---- the user data file ----
    // One zlib stream holding, per table named, a 64-bit length and the table's stream.
    // Names of no user table are skipped.
    void saveTablesToFile(const QString &path, const QStringList &names) const;
    void loadTablesFromFile(const QString &path, const QStringList &names);
    // Writes the five tables to user.dat; the old file is replaced only once the new one
    // is complete.
    void save() const;
    // Loads user.dat when it exists; a damaged file is set aside before the error is thrown.
    void load();

    // ---- the installed sample price list ----
    // Where an installed program keeps its sample price list: ../share/dravolin/price.xml
    // from the executable's folder, sample\price.xml beside the executable on Windows.
    static QString installedSamplePriceFile();
    // The first start: when the data folder holds neither price.xml nor user.dat, copies
    // `sample` there as price.xml (making the folder). True when a copy was made. A missing
    // sample or a failed copy is no error: the start-up then reports the missing price
    // list as it would without a sample, and the update worker may still fetch one.
    static bool copySamplePriceList(const QString &sample);

private:
    MemTable *m_discounts = nullptr;
    MemTable *m_requisites = nullptr;
    MemTable *m_orders = nullptr;
    MemTable *m_orderDetails = nullptr;
    MemTable *m_settings = nullptr;
};
