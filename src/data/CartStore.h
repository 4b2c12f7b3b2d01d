#pragma once

#include "data/Cart.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

class PriceCatalog;

// The cart kept across runs in a file of its own in the data folder ("cart.json"; the
// user data file keeps its five tables). Written through a temporary file that
// replaces the old one, shortly after each change and at close; read at start, at
// today's names and prices. A damaged file only means an empty cart, with a warning
// in the log.
class CartStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartStore)

public:
    // `cart` and `price` must outlive the store.
    CartStore(Cart &cart, const PriceCatalog &price, QObject *parent = nullptr);
    ~CartStore() override;

    static QString fileName();

    // The file's contents; fromBytes throws AppError for a file that is not one of
    // ours or was damaged.
    static QByteArray toBytes(const QList<CartLine> &lines);
    static QList<CartLine> fromBytes(const QByteArray &bytes);
    // nullopt when the file is missing; throws AppError as fromBytes() or when it
    // cannot be read.
    static std::optional<QList<CartLine>> load(const QString &path);
    // A private file, through a temporary one. Throws AppError when it cannot be written.
    static void save(const QString &path, const QList<CartLine> &lines);

    // Stored lines as they stand in today's price list: an item it has takes its name
    // and price of today; one the list in use dropped (PriceCatalog::removedItem) stays
    // as stored, marked as withdrawn by the cart; the names of the others are `gone`.
    struct Resolved
    {
        QList<CartLine> lines;
        QStringList gone;
    };
    static Resolved resolve(const QList<CartLine> &stored, const PriceCatalog &price);

    // Fills the cart from the file (CartChange::Restored) and returns the names of the
    // items gone from the price list; the file is written again at once without them,
    // so they are reported once. A missing or damaged file leaves the cart empty.
    QStringList restore();
    // From now on the file follows the cart: written a moment after each change.
    void startSaving();
    // Writes the cart now (at close); nothing before startSaving. False, logged, when
    // that failed.
    bool saveNow();
    bool isSaving() const { return m_saving; }

private:
    bool writeFile();

    Cart &m_cart;
    const PriceCatalog &m_price;
    QTimer m_pending; // gathers the changes of a moment into one write
    bool m_saving = false;
};
