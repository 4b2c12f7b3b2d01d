/*
 * Compares two price snapshots and keeps the last two in a small compressed file. comparePrices
 * walks the current list, marking new, dearer and cheaper items through compareEntries, then
 * collects the dropped ones in ID order. PriceHistory::advance shifts the seen list to previous
 * when the date changes. toBytes serializes with QDataStream, deflates with zlib and prepends a
 * fixed header. fromBytes checks the header, length, CRC and a plausible unpacked size before
 * inflating and reading back, throwing a damaged-file AppError at the first failure; save writes
 * through QSaveFile.
 */
#include "data/PriceChanges.h"

#include "data/AppError.h"
#include "data/PrivateFile.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace {

double priceOf(const PriceEntry &e)
{
    // A missing price counts as 0, the contract price, so a price appearing or vanishing is marked
    // as a rise or a fall.
    return e.price.value_or(0.0);
}

// Kopecks, so that a conversion's last bits do not count as a change.
qint64 inKopecks(double amount)
{
    // llround rounds half away from zero: 10.004 gives 1000 and 10.006 gives 1001.
    return qint64(std::llround(amount * 100.0));
}

PriceMark compareEntries(const PriceEntry &before, const PriceEntry &now, const RateOf &rateOf)
{
    double a = priceOf(before);
    double b = priceOf(now);
    // Without rateOf, or without a rate on either side, a currency change leaves the item
    // unmarked. Example: 100 at rate 1 before and 1.10 at rate 90 now gives 10000 against 9900
    // kopecks, so Down.
    if (before.currencyId != now.currencyId) {
        const std::optional<double> ra = rateOf ? rateOf(before.currencyId) : std::nullopt;
        const std::optional<double> rb = rateOf ? rateOf(now.currencyId) : std::nullopt;
        if (!ra || !rb)
            return PriceMark::None;
        const qint64 ka = inKopecks(a * *ra);
        const qint64 kb = inKopecks(b * *rb);
        return kb > ka ? PriceMark::Up : kb < ka ? PriceMark::Down : PriceMark::None;
    }
    // In the same currency, exact doubles are compared. NaN or infinity never marks.
    if (!std::isfinite(a) || !std::isfinite(b) || a == b)
        return PriceMark::None;
    return b > a ? PriceMark::Up : PriceMark::Down;
}

// ---- file ------------------------------------------------------------------

constexpr char kMagic[8] = {'D', 'R', 'V', 'P', 'R', 'I', 'C', 'E'};
constexpr quint16 kVersion = 1;
// 22 bytes in all, with the version at offset 8, the CRC at 10, the packed size at 14 and the
// plain size at 18, matching the writes in toBytes.
constexpr qsizetype kHeaderSize = 8 + 2 + 4 + 4 + 4; // magic, version, crc, packed size, plain size
// The smallest entry: id, currency, flags, price, empty name.
constexpr qint64 kMinEntrySize = 4 + 4 + 1 + 8 + 4;

AppError damaged(const QString &what)
{
    return AppError(QStringLiteral("Файл прежних цен повреждён: %1").arg(what), ErrorKind::ReadError);
}

void writeSnapshot(QDataStream &out, const PriceSnapshot &s)
{
    out << s.date << quint32(s.items.size());
    // In ID order: the same lists give the same bytes.
    QList<int> ids = s.items.keys();
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        const PriceEntry &e = s.items.value(id);
        // The flag keeps a missing price apart from a real 0 across a round trip; 0.0 fills its
        // place.
        out << qint32(id) << qint32(e.currencyId) << quint8(e.price ? 1 : 0) << (e.price ? *e.price : 0.0) << e.name;
    }
}

PriceSnapshot readSnapshot(QDataStream &in, qint64 available)
{
    PriceSnapshot s;
    quint32 count = 0;
    in >> s.date >> count;
    // Checked before reserve, so a damaged count cannot force a huge allocation. The qint64
    // product cannot overflow even for the largest quint32.
    if (in.status() != QDataStream::Ok || qint64(count) * kMinEntrySize > available)
        throw damaged(QStringLiteral("неверное число позиций"));
    s.items.reserve(qsizetype(count));
    for (quint32 k = 0; k < count; ++k) {
        qint32 id = 0;
        qint32 currency = 0;
        quint8 flags = 0;
        double price = 0.0;
        PriceEntry e;
        in >> id >> currency >> flags >> price >> e.name;
        if (in.status() != QDataStream::Ok)
            throw damaged(QStringLiteral("запись обрывается"));
        e.currencyId = currency;
        if (flags & 1)
            e.price = price;
        // A repeated id replaces the earlier entry.
        s.items.insert(id, std::move(e));
    }
    return s;
}

} // namespace

PriceChanges comparePrices(const PriceSnapshot &previous, const PriceSnapshot &current, const RateOf &rateOf)
{
    PriceChanges out;
    out.known = true;
    out.previousDate = previous.date;
    out.currentDate = current.date;
    for (auto it = current.items.cbegin(); it != current.items.cend(); ++it) {
        const auto before = previous.items.constFind(it.key());
        if (before == previous.items.cend()) {
            out.changed.insert(it.key(), PriceChange{PriceMark::New, {}});
            ++out.newCount;
            continue;
        }
        const PriceMark mark = compareEntries(*before, *it, rateOf);
        if (mark == PriceMark::None)
            continue;
        out.changed.insert(it.key(), PriceChange{mark, *before});
        // Picks the counter by reference, so one line counts both kinds.
        ++(mark == PriceMark::Up ? out.upCount : out.downCount);
    }
    for (auto it = previous.items.cbegin(); it != previous.items.cend(); ++it) {
        if (!current.items.contains(it.key()))
            out.removed.push_back(RemovedItem{it.key(), *it});
    }
    // QHash order is arbitrary, and removedItem's binary search needs the list sorted by ID.
    std::sort(out.removed.begin(), out.removed.end(),
              [](const RemovedItem &a, const RemovedItem &b) { return a.id < b.id; });
    return out;
}

bool PriceHistory::advance(PriceSnapshot current)
{
    // Same date: seen takes the new entries, but previous stays, so the marks stay the same across
    // restarts.
    if (current.date == seen.date) {
        seen = std::move(current);
        return false;
    }
    // Names are needed only for the items the new list no longer has.
    PriceSnapshot before = std::move(seen);
    for (auto it = before.items.begin(); it != before.items.end(); ++it) {
        // Items the new list still has lose their names, so the file keeps names only where
        // removedItem may need them.
        if (current.items.contains(it.key()))
            it->name.clear();
    }
    previous = std::move(before);
    seen = std::move(current);
    return true;
}

QByteArray PriceHistory::toBytes() const
{
    QByteArray plain;
    {
        // The scope ends the stream before plain is compressed.
        QDataStream out(&plain, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        writeSnapshot(out, seen);
        out << quint8(previous ? 1 : 0);
        if (previous)
            writeSnapshot(out, *previous);
    }
    // compressBound is the worst-case packed size; the buffer is cut to the real size afterwards.
    uLongf packedSize = compressBound(uLong(plain.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    const int rc =
        compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        throw AppError(QString::fromLatin1(zError(rc)), ErrorKind::ZCompressionError);
    packed.truncate(qsizetype(packedSize));

    QByteArray bytes(kHeaderSize, '\0');
    char *h = bytes.data();
    std::copy(std::begin(kMagic), std::end(kMagic), h);
    qToLittleEndian<quint16>(kVersion, h + 8);
    // The CRC covers the packed bytes, so damage is caught before inflating.
    qToLittleEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(packed.constData()), uInt(packed.size()))), h + 10);
    qToLittleEndian<quint32>(quint32(packed.size()), h + 14);
    qToLittleEndian<quint32>(quint32(plain.size()), h + 18);
    return bytes + packed;
}

PriceHistory PriceHistory::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() < kHeaderSize || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.constData()))
        throw damaged(QStringLiteral("нет заголовка"));
    const char *h = bytes.constData();
    if (qFromLittleEndian<quint16>(h + 8) != kVersion)
        throw damaged(QStringLiteral("неизвестная версия"));
    const quint32 crc = qFromLittleEndian<quint32>(h + 10);
    const quint32 packedSize = qFromLittleEndian<quint32>(h + 14);
    const quint32 plainSize = qFromLittleEndian<quint32>(h + 18);
    // The header's packed size must equal the rest of the file exactly; truncated or padded files
    // fail here.
    if (qint64(packedSize) != bytes.size() - kHeaderSize)
        throw damaged(QStringLiteral("неверная длина"));
    const auto *packed = reinterpret_cast<const Bytef *>(h + kHeaderSize);
    if (crc32(0, packed, uInt(packedSize)) != crc)
        throw damaged(QStringLiteral("контрольная сумма не сходится"));
    // deflate packs at most about 1000:1; a larger claim is no file of ours.
    if (qint64(plainSize) > qint64(packedSize) * 1100 + 64)
        throw damaged(QStringLiteral("неверная длина"));
    QByteArray plain(qsizetype(plainSize), Qt::Uninitialized);
    uLongf got = plainSize;
    // A stream that inflates to fewer bytes than the header claims is refused as well.
    if (uncompress(reinterpret_cast<Bytef *>(plain.data()), &got, packed, packedSize) != Z_OK || got != plainSize)
        throw damaged(QStringLiteral("не распаковывается"));

    QDataStream in(plain);
    in.setVersion(QDataStream::Qt_6_0);
    PriceHistory history;
    // The whole plain size is the bound for both snapshots, which is loose for the second but
    // still caps its reserve.
    history.seen = readSnapshot(in, plain.size());
    quint8 hasPrevious = 0;
    in >> hasPrevious;
    if (in.status() != QDataStream::Ok || hasPrevious > 1)
        throw damaged(QStringLiteral("запись обрывается"));
    if (hasPrevious)
        history.previous = readSnapshot(in, plain.size());
    // Trailing bytes mean the file is not one this code wrote.
    if (!in.atEnd())
        throw damaged(QStringLiteral("лишние данные в конце"));
    return history;
}

void PriceHistory::save(const QString &path) const
{
    const QByteArray bytes = toBytes();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !makePrivate(file, path))
        throw AppError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()),
            ErrorKind::FCreateError);
    // As with the user data file: a short write may show only in the flushed size.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError ||
        file.size() != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Stream write error"), ErrorKind::WriteError);
}

std::optional<PriceHistory> PriceHistory::load(const QString &path)
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return fromBytes(*bytes);
}
