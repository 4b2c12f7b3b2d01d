#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What a price list said about one item, kept to compare with the next list.
struct PriceEntry
{
    int currencyId = 0;
    std::optional<double> price; // nullopt when the list gave none
    QString name; // kept only where a later list may need it (see PriceHistory)
};

// The prices of one price list by item ID, with the list's `date` stamp as the
// file gives it (empty when it has none).
struct PriceSnapshot
{
    QString date;
    QHash<int, PriceEntry> items;
};

enum class PriceMark : quint8 { None, New, Up, Down };

// One item whose price changed, or that is new, since the previous list.
struct PriceChange
{
    PriceMark mark = PriceMark::None;
    PriceEntry before; // the previous list's price; empty for a new item
};

struct RemovedItem
{
    int id = 0;
    PriceEntry before;
};

// The difference between the previous price list and the current one.
class PriceChanges
{
public:
    // False when there is no previous list to compare with (first run, a missing
    // or damaged file of previous prices): nothing is marked then.
    bool known = false;
    QString previousDate;
    QString currentDate;
    QHash<int, PriceChange> changed; // new, dearer or cheaper items by ID
    std::vector<RemovedItem> removed; // in ID order
    int newCount = 0;
    int upCount = 0;
    int downCount = 0;

    PriceMark markOf(int id) const
    {
        const auto it = changed.constFind(id);
        return it == changed.cend() ? PriceMark::None : it->mark;
    }
    const PriceChange *changeOf(int id) const
    {
        const auto it = changed.constFind(id);
        return it == changed.cend() ? nullptr : &*it;
    }
};

// The rate of a currency by its ID (amount in it × rate = amount in the main
// currency); nullopt for a currency that has none.
using RateOf = std::function<std::optional<double>(int currencyId)>;

// Compares two lists item by item. Prices in the same currency are compared as
// they are; when the currency changed, both are converted to the main currency at
// `rateOf`'s rates and compared to the kopeck (an item whose currency has no rate
// is left unmarked). A missing price counts as 0, the contract price.
PriceChanges comparePrices(const PriceSnapshot &previous, const PriceSnapshot &current, const RateOf &rateOf);

// The two lists the program remembers in its small file beside price.xml: the
// list in use (`seen`, with item names, so that items a later list drops can be
// named) and the one before it (`previous`, names only of the items that list has
// and the seen one lacks).
struct PriceHistory
{
    PriceSnapshot seen;
    std::optional<PriceSnapshot> previous;

    // Takes in the list just loaded. A list with another date than the seen one
    // makes the seen list the previous one; returns true when the history changed
    // and must be written again.
    bool advance(PriceSnapshot current);

    // The file's contents; throws AppError for a file that is not one of ours or
    // was damaged.
    static PriceHistory fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
    // Written through a temporary file that replaces the old one only when
    // complete. Throws AppError when it cannot be written.
    void save(const QString &path) const;
    // nullopt when the file is missing; throws AppError as fromBytes().
    static std::optional<PriceHistory> load(const QString &path);
};
