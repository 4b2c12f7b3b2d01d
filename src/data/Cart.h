#pragma once

#include "data/MemTable.h"

#include <QObject>
#include <QStringView>

#include <optional>

class PriceCatalog;
class UserData;

// The names of the Cart table's fields. A misspelt name fails to compile instead of
// failing at run time.
namespace CartField {
inline constexpr QStringView ItemId = u"ItemID";
inline constexpr QStringView ItemName = u"ItemName";
inline constexpr QStringView ItemPrice = u"ItemPrice"; // in the item's own currency
inline constexpr QStringView Count = u"Count";
inline constexpr QStringView CurrencyId = u"CurrId"; // the item's currency
inline constexpr QStringView Discount = u"Discount"; // percent
// Calculated, in the current currency: price × count, and the same less the discount.
inline constexpr QStringView ItemSubTotal = u"ItemSubTotal";
inline constexpr QStringView ItemSubTotalDiscount = u"ItemSubTotalDiscount";
} // namespace CartField

// The cart: its lines (the Cart table, kept for the run only), adding items of the
// price list, the amounts of its lines, the discounts stored with the user's data and
// the totals under a cart grid.
class Cart final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Cart)

public:
    // Lines are made from `price`'s items and shown in its current currency; discounts
    // are stored in `user`'s Discounts. Both must outlive the cart.
    Cart(const PriceCatalog &price, UserData &user, QObject *parent = nullptr);
    ~Cart() override;

    // The lines.
    MemTable &table() const { return *m_table; }

    // Adds the current item of the price list: one more onto its line, or a new line.
    // A line that cannot be made is dropped without a word.
    void addItem(int itemId);
    // Removes every line.
    void clear();

    // Stores the lines' discounts in Discounts and saves the user data file, also
    // after an error.
    void storeDiscounts();
    // Gives each line the discount stored for its item.
    void applyStoredDiscounts();

    // Totals below a cart grid, from the sum of one cart column and the minimum of
    // ItemSubTotal. `visible` false hides the caption, the sum and the note;
    // `showNote` empty leaves the note as it was.
    struct Totals
    {
        bool visible = false;
        QString sumText;
        std::optional<bool> showNote;
    };
    Totals totalsFor(QStringView sumField) const;

private:
    void calcFields(CalcRecord &rec) const;

    const PriceCatalog &m_price;
    UserData &m_user;
    MemTable *m_table = nullptr;
};
