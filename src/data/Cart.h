#pragma once

#include "data/MemTable.h"

#include <QObject>
#include <QStringView>

#include <optional>

class PriceCatalog;
class UserData;

// One cart line by value: what the cart file keeps and what an undo puts back.
struct CartLine
{
    int itemId = 0;
    QString name;
    QVariant price; // in the item's own currency
    int currencyId = 0;
    int count = 0;
    QVariant discount; // percent; null for none

    friend bool operator==(const CartLine &, const CartLine &) = default;
};

// What changed the cart, as its `changed` signal tells it.
enum class CartChange : quint8 {
    Add, // items added (the add button)
    Repeat, // an order's lines added
    Edit, // a value typed in a grid (count, discount)
    Remove, // lines deleted
    Clear, // emptied by the user
    OrderSaved, // emptied into a stored order
    Restored, // filled from the cart file at start
    Replaced, // lines put back as they were (undo, redo)
    Refreshed, // discounts taken from the user's list; no step of the user
};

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

// The cart: its lines (the Cart table; kept across runs by CartStore), adding items of
// the price list, the amounts of its lines, the discounts stored with the user's data
// and the totals under a cart grid. Every change is announced once by `changed`.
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

    // The most a line holds; an addition stops there.
    static constexpr int maxCount = 99999;

    // Adds `count` of the price list's item `itemId`: onto its line, or as a new line at
    // the item's name and price of today; the line becomes the current one. Items is
    // read by row and not moved. A count that would pass maxCount stops there and
    // `countCapped` says so. False when the item is not in the list or its line cannot
    // be made (dropped without a word, logged).
    bool addItem(int itemId, int count = 1);
    // Removes every line; `why` is Clear or OrderSaved.
    void clear(CartChange why = CartChange::Clear);

    // The lines in table order, and all of them replaced at once.
    QList<CartLine> lines() const;
    void replaceLines(const QList<CartLine> &lines, CartChange why);

    // A line of an item the price list in use no longer has (PriceCatalog::isWithdrawn):
    // it is marked, counts nothing in the sums and is asked about before an order.
    bool isWithdrawnRow(int row) const;
    // The names of the withdrawn lines, and of the lines whose count is below 1.
    QStringList withdrawnNames() const;
    QStringList namesBelowOne() const;
    // Deletes the withdrawn lines, as one change.
    void removeWithdrawn();

    // "Эти товары больше не продаются и не добавлены: A, B": items an order or the
    // cart file named that the price list lacks.
    static QString goneItemsText(const QStringList &names);

    // Groups the cart's changes made while it lives into one `changed` of `why`
    // (with `what`, or the name of the one line concerned when empty).
    class ChangeScope
    {
        Q_DISABLE_COPY_MOVE(ChangeScope)

    public:
        ChangeScope(Cart &cart, CartChange why, QString what = QString());
        ~ChangeScope();

    private:
        Cart &m_cart;
        CartChange m_why;
        QString m_what;
    };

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

signals:
    // The lines changed: once per operation of the cart and once per edit made on
    // the table itself (a count typed in a grid, a line deleted there). `what` names
    // the line concerned, when one is.
    void changed(CartChange why, const QString &what);
    // An addition onto the line of `name` stopped at maxCount.
    void countCapped(const QString &name);

private:
    void calcFields(CalcRecord &rec) const;
    void followTable();
    void tableChanged(CartChange why, int row);
    QString nameAt(int row) const;

    const PriceCatalog &m_price;
    UserData &m_user;
    MemTable *m_table = nullptr;
    int m_scopes = 0; // open ChangeScopes: the table's own signals say nothing then
    QString m_removedName; // of the row being deleted on the table itself
};
