#pragma once

#include "data/MemTable.h"
#include "data/PriceChanges.h"
#include "data/Prompts.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// The data module: every table of the program and the operations on them.
// One instance lives from start-up to the end of the program (`mData`).
class DataModule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataModule)

public:
    explicit DataModule(QObject *parent = nullptr);
    ~DataModule() override;

    // The live data module, or nullptr when none exists.
    static DataModule *instance();

    // Price tables.
    MemTable *Currencies = nullptr;
    MemTable *Categories = nullptr;
    MemTable *Items = nullptr;
    // User tables.
    MemTable *Discounts = nullptr;
    MemTable *Requisites = nullptr;
    MemTable *Orders = nullptr;
    MemTable *OrderDetails = nullptr;
    MemTable *Settings = nullptr;
    // Run-time table.
    MemTable *Cart = nullptr;

    // The table of that name (case-insensitive), or nullptr.
    MemTable *table(QStringView name) const;
    QList<MemTable *> tables() const;

    // "Discounts", "Requisites", "Orders", "OrderDetails", "Settings".
    static const QStringList &userTables();

    // ---- folders and files ----
    static QString specialFolderPath(int csidl);
    // The data folder: DRAVOLIN_DATA_DIR when set, else <common application data>/Dravolin.
    static QString dataDir();
    static QString priceFileName();
    static QString userDataFileName();
    // The prices of the list in use and of the one before it ("prevprices.dat").
    static QString previousPricesFileName();
    void openTables(const QStringList &names);

    // ---- user data file (DataModule_userdata.cpp) ----
    void saveTablesToFile(const QString &path, const QStringList &names);
    void loadTablesFromFile(const QString &path, const QStringList &names);
    void saveUserData();
    void loadUserData();

    // ---- price list (DataModule_price.cpp) ----
    void loadPriceList();

    // ---- the installed sample price list (DataModule_sample.cpp) ----
    // Where an installed program keeps its sample price list: ../share/dravolin/price.xml
    // from the executable's folder, sample\price.xml beside the executable on Windows.
    static QString installedSamplePriceFile();
    // The first start: when the data folder holds neither price.xml nor user.dat, copies
    // `sample` there as price.xml (making the folder). True when a copy was made. A missing
    // sample or a failed copy is no error: the start-up then reports the missing price
    // list as it would without a sample, and the update worker may still fetch one.
    static bool copySamplePriceList(const QString &sample);

    // ---- what changed since the previous price list (DataModule_changes.cpp) ----
    // Set by every loadPriceList; `known` is false until a second list was seen.
    const PriceChanges &priceChanges() const { return m_priceChanges; }
    // Takes in the list just loaded: a list with another `date` than the one in
    // use makes that one the previous list. A missing or damaged file of previous
    // prices only means no marks; it is logged, never thrown.
    void notePriceList(PriceSnapshot current);
    // The rate of a currency by ID, nullopt without one.
    std::optional<double> currencyRate(int currencyId) const;
    // "дороже", "дешевле", "новая позиция"; empty for no change.
    static QString priceMarkWord(PriceMark mark);
    // The tooltip and spoken text of a changed item's price, e.g.
    // "было 120,00 руб., стало 135,50 руб. (+12,9%)"; empty when it did not change.
    QString priceChangeText(int itemId, const QVariant &price, int currencyId);
    // "Изменения от <date>: новых N, дороже N, дешевле N, снято N"; empty when
    // nothing is known.
    QString priceChangesSummary() const;
    // A list's `date` stamp as the user reads it (the local date), or the text
    // as it stands when it is not a number of seconds.
    static QString priceListDateText(const QString &stamp);

    // ---- currencies and amounts (DataModule_amounts.cpp) ----
    int mainCurrencyId();
    int currentCurrencyId() const;
    double convertAmount(int fromCurrency, int toCurrency, double amount);
    QString formatAmount(int currencyId, double amount);
    // Makes the first main currency the current one; false when there is none.
    bool locateMainCurrency();

    // Amount text rules of the windows.
    static QString contractPriceMark() { return QStringLiteral("дог."); }
    // Price grid: "дог." for 0, else the amount in the item's own currency.
    QString priceText(const QVariant &price, int currencyId);
    // Cart amount cells: empty for null, "дог." for 0, else the amount in the current currency.
    QString subTotalText(const QVariant &amount);
    // Totals below a cart grid, from the sum of one cart column and the minimum of
    // ItemSubTotal. `visible` false hides the caption, the sum and the note;
    // `showNote` empty leaves the note as it was.
    struct CartTotals
    {
        bool visible = false;
        QString sumText;
        std::optional<bool> showNote;
    };
    CartTotals cartTotalsFor(QStringView sumField);

    // ---- cart and discounts (DataModule_cart.cpp) ----
    void addToCart(int itemId);
    void cartCalcFields(CalcRecord &rec);
    void storeCartDiscounts();
    void applyStoredDiscounts();
    void emptyCart();

    // ---- requisites dialog ----
    // Runs after a Requisites row was appended or put into edit by the user:
    // shows the dialog, then posts or cancels the row.
    void editRequisites(MemTable &requisites);

    // ---- prompts seam ----
    Prompts &prompts() { return *m_prompts; }
    void setPrompts(std::unique_ptr<Prompts> prompts);

signals:
    // The marks of the price grid changed (after a price list was loaded).
    void priceChangesUpdated();

private:
    MemTable *makeTable(const QString &name);

    std::unique_ptr<Prompts> m_prompts;
    PriceChanges m_priceChanges;
};
