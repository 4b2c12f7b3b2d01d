/*
 * Keeps the shopping cart in a JSON file between runs. restore reads the file through load and
 * fromBytes, matches each stored line to today's price list in resolve, and puts the result into
 * the cart with replaceLines. startSaving ties Cart::changed to a single-shot timer. The timer
 * ends in saveNow, then writeFile, which serialises the cart through toBytes and save. m_saving
 * gates every write after start-up, so restore has to run before startSaving, or the last run's
 * file could be overwritten before it is read.
 */
#include "data/CartStore.h"

#include "data/AppError.h"
#include "data/DataLog.h"
#include "data/MemTable.h"
#include "data/PriceCatalog.h"
#include "data/PrivateFile.h"
#include "data/UserData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <chrono>

namespace {

// The format text and version are written at the root and must match exactly on reading, or
// fromBytes rejects the whole file.
const QString kFormat = QStringLiteral("Dravolin cart");
constexpr int kVersion = 1;
// Long enough to gather the counts a spin button steps through, short enough that a
// crash loses next to nothing.
constexpr std::chrono::milliseconds kSaveDelay{300};

// A missing price or discount (invalid QVariant) is stored as JSON null, and numberOf turns null
// back into an invalid QVariant. Valid values are stored as doubles.
QJsonValue jsonOf(const QVariant &v)
{
    return v.isValid() ? QJsonValue(v.toDouble()) : QJsonValue(QJsonValue::Null);
}

// A null or absent key gives an invalid QVariant. Any other non-number, such as the string "12",
// throws ConvertError.
QVariant numberOf(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    if (!v.isDouble())
        throw AppError(QStringLiteral("Cart file: a number expected"), ErrorKind::ConvertError);
    return v.toDouble();
}

int integerOf(const QJsonValue &v)
{
    const double d = v.toDouble(-1.0);
    if (!v.isDouble() || d != double(int(d)))
        throw AppError(QStringLiteral("Cart file: an integer expected"), ErrorKind::ConvertError);
    return int(d);
}

} // namespace

// Each timer start pushes the write back. For example, three changes 100 ms apart give a single
// write 300 ms after the last one.
CartStore::CartStore(Cart &cart, const PriceCatalog &price, QObject *parent)
    : QObject(parent), m_cart(cart), m_price(price)
{
    setObjectName(QStringLiteral("cartStore"));
    m_pending.setSingleShot(true);
    m_pending.setInterval(kSaveDelay);
    connect(&m_pending, &QTimer::timeout, this, &CartStore::saveNow);
}

CartStore::~CartStore() = default;

QString CartStore::fileName()
{
    return UserData::dataDir() + QDir::separator() + QStringLiteral("cart.json");
}

QByteArray CartStore::toBytes(const QList<CartLine> &lines)
{
    QJsonArray array;
    for (const CartLine &line : lines) {
        array.append(QJsonObject{{QStringLiteral("id"), line.itemId},
                                 {QStringLiteral("name"), line.name},
                                 {QStringLiteral("price"), jsonOf(line.price)},
                                 {QStringLiteral("currency"), line.currencyId},
                                 {QStringLiteral("count"), line.count},
                                 {QStringLiteral("discount"), jsonOf(line.discount)}});
    }
    const QJsonObject root{
        {QStringLiteral("format"), kFormat}, {QStringLiteral("version"), kVersion}, {QStringLiteral("lines"), array}};
    // The whole cart is rewritten on every save, as an indented document.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QList<CartLine> CartStore::fromBytes(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Cart file: %1 at %2").arg(error.errorString()).arg(error.offset),
                       ErrorKind::ReadError);
    const QJsonObject root = doc.object();
    // A missing version reads as 0 through toInt, so it fails the check just as a wrong format
    // text does.
    if (root.value(QStringLiteral("format")).toString() != kFormat ||
        root.value(QStringLiteral("version")).toInt() != kVersion || !root.value(QStringLiteral("lines")).isArray())
        throw AppError(QStringLiteral("Cart file: not a cart of this program"), ErrorKind::ReadError);
    QList<CartLine> lines;
    QSet<int> seen;
    for (const QJsonValue &value : root.value(QStringLiteral("lines")).toArray()) {
        if (!value.isObject())
            throw AppError(QStringLiteral("Cart file: a line expected"), ErrorKind::ReadError);
        const QJsonObject o = value.toObject();
        CartLine line;
        line.itemId = integerOf(o.value(QStringLiteral("id")));
        line.name = o.value(QStringLiteral("name")).toString();
        line.price = numberOf(o.value(QStringLiteral("price")));
        line.currencyId = integerOf(o.value(QStringLiteral("currency")));
        // A stored count is clamped into 0..Cart::maxCount, so -5 reads as 0. A count with a
        // fraction still throws in integerOf.
        line.count = qBound(0, integerOf(o.value(QStringLiteral("count"))), Cart::maxCount);
        line.discount = numberOf(o.value(QStringLiteral("discount")));
        // One line per item, as the cart keeps them.
        if (seen.contains(line.itemId))
            continue;
        // The first line for an item id wins, and later duplicates are dropped silently.
        seen.insert(line.itemId);
        lines.append(line);
    }
    return lines;
}

std::optional<QList<CartLine>> CartStore::load(const QString &path)
{
    // An absent file gives nullopt here, not an exception, so restore treats it as an empty cart.
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return fromBytes(*bytes);
}

void CartStore::save(const QString &path, const QList<CartLine> &lines)
{
    const QByteArray bytes = toBytes(lines);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
    // before commit leaves the previous cart file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file, path))
        throw AppError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()),
            ErrorKind::FCreateError);
    // commit comes last. A short write, a failed flush or a size mismatch therefore throws before
    // the old file is replaced.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError ||
        file.size() != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Stream write error"), ErrorKind::WriteError);
}

CartStore::Resolved CartStore::resolve(const QList<CartLine> &stored, const PriceCatalog &price)
{
    Resolved out;
    const MemTable &items = price.items();
    for (CartLine line : stored) {
        // When the items table is closed the row is -1, so every line falls through to removedItem
        // or to gone.
        const int row = items.isOpen() ? items.findRow(ItemsField::Id, line.itemId) : -1;
        if (row >= 0) {
            line.name = items.valueAt(row, ItemsField::Name).toString();
            line.price = items.valueAt(row, ItemsField::Price);
            const QVariant currency = items.valueAt(row, ItemsField::CurrencyId);
            // A null currency in the price list becomes 0 in the cart line.
            line.currencyId = currency.isValid() ? currency.toInt() : 0;
            out.lines.append(line);
        } else if (price.removedItem(line.itemId)) {
            // Withdrawn since it was put in the cart: the line stays, marked, until the
            // buyer deletes it or the order wizard asks.
            out.lines.append(line);
        } else {
            // A line stored without a name is reported by its id, so the list of gone items never
            // holds an empty entry.
            out.gone.append(line.name.isEmpty() ? QString::number(line.itemId) : line.name);
        }
    }
    return out;
}

QStringList CartStore::restore()
{
    const QString path = fileName();
    std::optional<QList<CartLine>> stored;
    try {
        stored = load(path);
    } catch (const std::exception &e) {
        // The cart is a convenience: a damaged file must not stop the program.
        qCWarning(lcData).noquote() << QStringLiteral("cart file %1 unusable (%2); the cart starts empty")
                                           .arg(QDir::toNativeSeparators(path), errorReason(e));
    }
    // A missing file and a damaged file both end here as an empty Resolved, so the cart is
    // replaced by an empty list.
    Resolved resolved = stored ? resolve(*stored, m_price) : Resolved{};
    m_cart.replaceLines(resolved.lines, CartChange::Restored);
    if (!resolved.gone.isEmpty()) {
        qCInfo(lcData).noquote() << "cart restored without" << resolved.gone.size()
                                 << "item(s) gone from the price list";
        // Written again at once without them: they are reported this once.
        writeFile();
    }
    // The list is empty when every stored item was found or marked as withdrawn.
    return resolved.gone;
}

void CartStore::startSaving()
{
    // Repeated calls return early, so Cart::changed is connected only once.
    if (m_saving)
        return;
    m_saving = true;
    // Every change restarts the timer rather than queueing another write.
    connect(&m_cart, &Cart::changed, this, [this] { m_pending.start(); });
}

bool CartStore::saveNow()
{
    // Stopping the timer keeps a pending timeout from writing a second time after this call.
    m_pending.stop();
    // Before the cart was restored the file still holds the last run's cart.
    return !m_saving || writeFile();
}

bool CartStore::writeFile()
{
    const QString path = fileName();
    try {
        save(path, m_cart.lines());
        return true;
    } catch (const std::exception &e) {
        // A failed write is logged and reported as false. It never throws to the caller, not even
        // to restore.
        qCWarning(lcData).noquote()
            << QStringLiteral("cart file %1 not written (%2)").arg(QDir::toNativeSeparators(path), errorReason(e));
        return false;
    }
}
