#pragma once

#include "data/MemTable.h"
#include "data/PriceChanges.h"

#include <QObject>
#include <QSet>
#include <QStringView>

#include <optional>

class UserData;

// The names of the price tables' fields. A misspelt name fails to compile instead
// of failing at run time.
namespace CurrenciesField {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView IsMain = u"IS_MAIN";
inline constexpr QStringView Prefix = u"PREFIX";
inline constexpr QStringView Postfix = u"POSTFIX";
inline constexpr QStringView Rate = u"RATE"; // the value of one unit in the main currency
inline constexpr QStringView FriendlyName = u"FRIENDLYNAME";
} // namespace CurrenciesField

namespace CategoriesField {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView Name = u"NAME";
} // namespace CategoriesField

namespace ItemsField {
inline constexpr QStringView Id = u"ID";
inline constexpr QStringView CategoryId = u"CATEGORY_ID";
inline constexpr QStringView Name = u"NAME";
inline constexpr QStringView Description = u"DESCRIPTION";
inline constexpr QStringView Units = u"UNITS";
inline constexpr QStringView CurrencyId = u"CURRENCY_ID";
inline constexpr QStringView Price = u"PRICE";
// Looked up: the user's discount of the item (Discounts), its category's name (Categories).
inline constexpr QStringView Discount = u"DISCOUNT";
inline constexpr QStringView CategoryName = u"CATEGORY_NAME";
} // namespace ItemsField

// The price list: currencies, categories and items, their import from price.xml, what
// changed since the previous list, and the amounts (conversion between currencies and
// the texts of prices and sums).
class QDateTime;

class PriceCatalog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceCatalog)

public:
    // The items look up the discounts the user gave them in `user`, which must outlive this.
    explicit PriceCatalog(const UserData &user, QObject *parent = nullptr);
    ~PriceCatalog() override;

    MemTable &currencies() const { return *m_currencies; }
    MemTable &categories() const { return *m_categories; }
    MemTable &items() const { return *m_items; }

    // ---- the import ----
    // Reads price.xml of the data folder into the three tables, then notes its prices
    // (notePriceList). Throws AppError when the file is missing, unreadable or not XML.
    void loadPriceList();

    // ---- what changed since the previous price list ----
    // Set by every loadPriceList; `known` is false until a second list was seen.
    const PriceChanges &priceChanges() const { return m_priceChanges; }
    // The `date` stamp of the list in use, as the file has it; empty before one was noted.
    const QString &listDate() const { return m_listDate; }
    // Takes in the list just loaded: a list with another `date` than the one in
    // use makes that one the previous list. A missing or damaged file of previous
    // prices only means no marks; it is logged, never thrown.
    void notePriceList(PriceSnapshot current);
    // An item of an earlier list that the list in use lacks: the import keeps its
    // record until the program ends, and the cart keeps its line across a restart.
    // False for every item until a list was noted.
    bool isWithdrawn(int itemId) const { return m_listNoted && !m_listedIds.contains(itemId); }
    // The mark of such an item in the grids: "снят с продажи".
    static QString withdrawnMark() { return QStringLiteral("снят с продажи"); }
    // What the previous list said about an item the list in use dropped; nullptr when
    // it did not drop it.
    const RemovedItem *removedItem(int itemId) const;
    // The rate of a currency by ID, nullopt without one.
    std::optional<double> currencyRate(int currencyId) const;
    // "дороже", "дешевле", "новая позиция"; empty for no change.
    static QString priceMarkWord(PriceMark mark);
    // The tooltip and spoken text of a changed item's price, e.g.
    // "было 120,00 руб., стало 135,50 руб. (+12,9%)"; empty when it did not change.
    QString priceChangeText(int itemId, const QVariant &price, int currencyId) const;
    // "Изменения от <date>: новых N, дороже N, дешевле N, снято N"; empty when
    // nothing is known.
    QString priceChangesSummary() const;
    // A list's `date` stamp as the user reads it (the local date), or the text
    // as it stands when it is not a number of seconds.
    static QString priceListDateText(const QString &stamp);
    // The line under the price grid: which list is in use and when the server was last
    // asked about it, "Прайс-лист от 12.12.2026, проверено сегодня в 16:50"; the date
    // is left out when `stamp` is no number of seconds, the check when `checked` is
    // invalid. While the list is the installed sample and no server ever confirmed it:
    // "Образец прайс-листа: с сервера ещё не загружен". `now` is the local time.
    static QString listAgeText(const QString &stamp, const QDateTime &checked, bool sample, const QDateTime &now);

    // ---- currencies and amounts ----
    int mainCurrencyId() const;
    // The current row of Currencies: the currency the cart's amounts are shown in.
    int currentCurrencyId() const;
    double convertAmount(int fromCurrency, int toCurrency, double amount) const;
    QString formatAmount(int currencyId, double amount) const;
    // Makes the first main currency the current one; false when there is none.
    bool locateMainCurrency();

    // Amount text rules of the windows.
    static QString contractPriceMark() { return QStringLiteral("дог."); }
    // Price grid: "дог." for 0, else the amount in the item's own currency.
    QString priceText(const QVariant &price, int currencyId) const;
    // Cart amount cells: empty for null, "дог." for 0, else the amount in the current currency.
    QString subTotalText(const QVariant &amount) const;

signals:
    // The marks of the price grid changed (after a price list was loaded).
    void priceChangesUpdated();

private:
    MemTable *m_currencies = nullptr;
    MemTable *m_categories = nullptr;
    MemTable *m_items = nullptr;
    PriceChanges m_priceChanges;
    QSet<int> m_listedIds; // the items of the list in use
    QString m_listDate;
    bool m_listNoted = false;
};
