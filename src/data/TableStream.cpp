/*
 * Converts a memory table to and from its binary stream. Writing first measures the exact byte
 * count, resizes the output once, and fills it through the put helpers, encoding text with a
 * lookup table built from the code-page helper. Reading goes through parse: a Cursor walks the
 * bytes and throws Truncated when the data runs out. The header yields one Descriptor per field,
 * matched by name to the table's data slots, and each record is decoded by walking those
 * descriptors and converting values whose type differs from their field's. readTableStream then
 * swaps the parsed rows into the table in one step.
 */
#include "data/TableStream.h"

#include "data/AppError.h"
#include "data/Cp1251.h"
#include "data/MemTable.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr char kSignature[3] = {'V', 'e', 'r'};
// Written after the signature; parse reads this value and ignores it.
constexpr double kWriterVersion = 1.91;
// 24 × 60 × 60 × 1000 milliseconds.
constexpr qint64 kMsPerDay = 86400000;
// QDate's Julian day of 1 January of year 1 is 1721426; the stream calls it day 1.
constexpr qint64 kJulianDayOffset = 1721425;
constexpr qint64 kLastDay = 3652059; // 31 December 9999

// Type codes of the stream format beyond the ones the program's tables use.
enum : quint16 {
    kString = 1,
    kSmallint = 2,
    kInteger = 3,
    kWord = 4,
    kBoolean = 5,
    kFloat = 6,
    kCurrency = 7,
    kDateTime = 11,
    kAutoInc = 12,
    kLargeint = 21,
};

// ---- writing ---------------------------------------------------------------

// Unicode -> Windows-1251 byte, taken once from the code-page helper so the
// writer can encode straight into its output buffer.
const std::array<uchar, 65536> &encodeTable()
{
    // Built once, on first use. Every UTF-16 code unit goes through Cp1251::encode in one string,
    // so entry i is read from byte i. This relies on the encoder giving exactly one byte per
    // character.
    static const std::array<uchar, 65536> table = [] {
        std::array<uchar, 65536> t{};
        QString all(65536, Qt::Uninitialized);
        for (int i = 0; i < 65536; ++i)
            all[i] = QChar(char16_t(i));
        const QByteArray bytes = Cp1251::encode(all);
        for (int i = 0; i < 65536; ++i)
            t[size_t(i)] = uchar(bytes.at(i));
        return t;
    }();
    return table;
}

// Stores v little-endian through memcpy, so p need not be aligned, and returns the position just
// after it. Room is guaranteed by the exact sizing in writeTableStream.
template<typename T> inline char *put(char *p, T v)
{
    v = qToLittleEndian(v);
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

// Sends the bit pattern of d through the same little-endian path as the integers.
inline char *putDouble(char *p, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return put(p, bits);
}

// Fills the value bytes of a null fixed-size field, so a fixed field takes the same number of
// bytes whether null or not.
inline char *putZeros(char *p, int n)
{
    std::memset(p, 0, size_t(n));
    return p + n;
}

// Text of a string field's value; values of other types (not stored by the
// program itself) are converted into `tmp`.
inline QStringView textOf(const QVariant &v, QString &tmp)
{
    // The fast path returns a view into the variant's own string without a copy. Other types land
    // in tmp, so the view is valid only until tmp is assigned again.
    if (v.typeId() == QMetaType::QString)
        return *static_cast<const QString *>(v.constData());
    tmp = v.toString();
    return tmp;
}

// Reads the int in place when the variant holds one; otherwise converts.
inline int intOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Int)
        return *static_cast<const int *>(v.constData());
    return v.toInt();
}

inline double doubleOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double)
        return *static_cast<const double *>(v.constData());
    return v.toDouble();
}

// Bytes a value takes after its flag byte. Strings give 0 because each present value carries its
// own length. The non-string widths also become the descriptor size written in the header.
int fixedValueSize(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return 4;
    case FieldType::Boolean:
        return 2;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::DateTime:
        return 8;
    case FieldType::String:
        return 0;
    }
    return 0;
}

// ---- reading ---------------------------------------------------------------

enum class ValueKind : quint8 { String, Int16, Word, Int32, Int64, Boolean, Double, DateTime, Skip };

// How to read one header descriptor's values. Each record is read by walking the descriptors in
// header order.
struct Descriptor
{
    ValueKind kind = ValueKind::Skip;
    int fixed = 0; // bytes after the flag for fixed-size values
    int slot = -1; // data slot of the matched field, -1 when unmatched
    int keep = 0; // strings: characters kept
    bool direct = false; // the value needs no conversion for its field
    const FieldDef *def = nullptr;
};

// Thrown by Cursor when the data runs out. parse catches it in both phases, so it never leaves
// parse.
struct Truncated
{
};

class Cursor
{
public:
    Cursor(const uchar *p, const uchar *end) : m_p(p), m_end(end) { }
    qsizetype left() const { return m_end - m_p; }
    bool atEnd() const { return m_p >= m_end; }
    // Every read goes through here. A negative n, such as a negative length taken from the data,
    // is treated like running out.
    const uchar *take(qsizetype n)
    {
        if (n < 0 || left() < n)
            throw Truncated{};
        const uchar *at = m_p;
        m_p += n;
        return at;
    }
    template<typename T> T get() { return qFromLittleEndian<T>(take(sizeof(T))); }
    double getDouble()
    {
        const quint64 bits = get<quint64>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    const uchar *m_p;
    const uchar *m_end;
};

AppError dataIncorrect()
{
    return AppError(QStringLiteral("The data is incorrect"), ErrorKind::DatabaseError);
}

// Known codes get their fixed width whatever size the descriptor states, and strings get 0. Only
// unknown codes use the stated size to be skipped.
Descriptor describe(quint16 code, qint32 size)
{
    Descriptor d;
    switch (code) {
    case kString:
        d.kind = ValueKind::String;
        break;
    case kSmallint:
        d.kind = ValueKind::Int16;
        d.fixed = 2;
        break;
    case kWord:
        d.kind = ValueKind::Word;
        d.fixed = 2;
        break;
    case kInteger:
    case kAutoInc:
        d.kind = ValueKind::Int32;
        d.fixed = 4;
        break;
    case kLargeint:
        d.kind = ValueKind::Int64;
        d.fixed = 8;
        break;
    case kBoolean:
        d.kind = ValueKind::Boolean;
        d.fixed = 2;
        break;
    case kFloat:
    case kCurrency:
        d.kind = ValueKind::Double;
        d.fixed = 8;
        break;
    case kDateTime:
        d.kind = ValueKind::DateTime;
        d.fixed = 8;
        break;
    default:
        // Types the program never writes: skipped by the size their descriptor gives.
        if (size < 0)
            throw Truncated{};
        d.kind = ValueKind::Skip;
        d.fixed = size;
        break;
    }
    return d;
}

// True when a value of this kind can be stored without conversion. Int64 never is, so even for an
// Integer field it goes through coerce.
bool sameType(ValueKind kind, FieldType type)
{
    switch (kind) {
    case ValueKind::String:
        return type == FieldType::String;
    case ValueKind::Int16:
    case ValueKind::Word:
    case ValueKind::Int32:
        return type == FieldType::Integer;
    case ValueKind::Boolean:
        return type == FieldType::Boolean;
    case ValueKind::Double:
        return type == FieldType::Float || type == FieldType::Currency;
    case ValueKind::DateTime:
        return type == FieldType::DateTime;
    case ValueKind::Int64:
    case ValueKind::Skip:
        return false;
    }
    return false;
}

// p points at bytes take() has already checked. Int16 and Word widen to int so they count as
// direct for Integer fields.
QVariant fixedValue(ValueKind kind, const uchar *p)
{
    switch (kind) {
    case ValueKind::Int16:
        return int(qFromLittleEndian<qint16>(p));
    case ValueKind::Word:
        return int(qFromLittleEndian<quint16>(p));
    case ValueKind::Int32:
        return int(qFromLittleEndian<qint32>(p));
    case ValueKind::Int64:
        return qint64(qFromLittleEndian<qint64>(p));
    case ValueKind::Boolean:
        return qFromLittleEndian<quint16>(p) != 0;
    case ValueKind::Double: {
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case ValueKind::DateTime: {
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        const QDateTime dt = streamValueToDateTime(d);
        // A time outside the stream's day range becomes an invalid variant, which parse leaves as
        // a null field.
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ValueKind::String:
    case ValueKind::Skip:
        break;
    }
    return {};
}

// A value read for a field of another type: converted when it can be, else null.
QVariant converted(const Descriptor &d, QVariant v)
{
    // converted is reached only for descriptors with a slot, which always have def set.
    if (d.direct)
        return v;
    try {
        return MemTable::coerce(*d.def, v);
    } catch (const AppError &) {
        // A value that coerce rejects becomes null instead of failing the whole load.
        return {};
    }
}

using Rows = std::vector<std::vector<QVariant>>;

// Parses the stream; an incomplete stream yields what was complete before the cut.
Rows parse(const MemTable &table, QByteArrayView stream)
{
    Rows rows;
    Cursor in(reinterpret_cast<const uchar *>(stream.data()),
              reinterpret_cast<const uchar *>(stream.data()) + stream.size());
    // Each row has one slot per data field, in this order, and Descriptor::slot indexes into it.
    const QList<int> dataFields = table.dataFieldIndexes();
    const int slotCount = int(dataFields.size());
    std::vector<Descriptor> descs;
    try {
        if (in.left() < 3 || std::memcmp(in.take(3), kSignature, 3) != 0)
            return rows; // older layouts without the signature are not read
        // Every version carrying the signature is read in the current layout.
        in.getDouble();
        const qint32 count = in.get<qint32>();
        if (count <= 0)
            return rows; // no fields: there are no values to read
        // A descriptor takes at least 8 bytes; never reserve more than the data can hold.
        descs.reserve(size_t(std::min<qint64>(count, in.left() / 8)));
        for (qint32 i = 0; i < count; ++i) {
            const qint32 size = in.get<qint32>();
            const quint16 code = in.get<quint16>();
            const quint16 nameLength = in.get<quint16>();
            // Unlike Truncated, this AppError leaves parse; readTableStream then empties the
            // table.
            if (nameLength > 255)
                throw dataIncorrect();
            QByteArrayView name(in.take(nameLength), nameLength);
            // The writer ends each name with a zero byte. Everything from the first zero on is
            // dropped before decoding.
            if (const qsizetype zero = name.indexOf('\0'); zero >= 0)
                name = name.first(zero);
            // Unmatched descriptors still get a layout, because their values must be stepped over
            // in every record.
            Descriptor d = describe(code, size);
            const int fi = table.fieldIndex(Cp1251::decode(name));
            // Only Data-kind fields get a slot; any other descriptor keeps slot -1 and its values
            // are skipped.
            if (fi >= 0 && table.field(fi).kind == FieldKind::Data) {
                d.def = &table.field(fi);
                d.slot = int(dataFields.indexOf(fi));
                d.direct = sameType(d.kind, d.def->type);
                if (d.kind == ValueKind::String) {
                    // keep caps the bytes kept at the descriptor's size (a negative size counts as
                    // 0), and further at the field's own size for a sized String field. Example:
                    // size 255 into a field of size 20 keeps at most 20 bytes.
                    d.keep = std::max(size, 0);
                    if (d.def->type == FieldType::String && d.def->size > 0)
                        d.keep = std::min(d.keep, d.def->size);
                }
            }
            descs.push_back(d);
        }
    } catch (const Truncated &) {
        return rows; // the stream ends inside the header: the table stays empty
    }

    try {
        while (!in.atEnd()) {
            // Every slot starts null, so fields absent from the stream stay null.
            std::vector<QVariant> row(static_cast<size_t>(slotCount));
            for (const Descriptor &d : descs) {
                // Any flag byte other than 1 counts as null.
                const bool present = *in.take(1) == 1;
                if (d.kind == ValueKind::String) {
                    // A null string has no length or text after its flag.
                    if (!present)
                        continue;
                    const qint32 length = in.get<qint32>();
                    const uchar *text = in.take(length); // a length the data cannot hold ends the stream
                    if (d.slot >= 0) {
                        // The whole text has already been consumed, so cutting it to keep bytes
                        // never misaligns the next value.
                        const auto bytes = QByteArrayView(text, std::min(length, d.keep));
                        row[size_t(d.slot)] = converted(d, Cp1251::decode(bytes));
                    }
                    continue;
                }
                // Fixed values occupy their bytes even when flagged null, and unknown types are
                // stepped over by their stated size.
                const uchar *value = in.take(d.fixed);
                if (present && d.slot >= 0 && d.kind != ValueKind::Skip) {
                    QVariant v = fixedValue(d.kind, value);
                    if (v.isValid())
                        row[size_t(d.slot)] = converted(d, std::move(v));
                }
            }
            // Only a record read to its end is kept; Truncated partway through a row discards that
            // row.
            rows.push_back(std::move(row));
        }
    } catch (const Truncated &) {
        // The incomplete last record is dropped.
    }
    return rows;
}

} // namespace

// Converts to local time first, so the wall-clock time is stored. Example: 2 January of year 1 at
// 00:00:01 is Julian day 1721427, which is stream day 2, giving 2 × 86400000 + 1000 = 172801000.
double dateTimeToStreamValue(const QDateTime &value)
{
    const QDateTime dt = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    const qint64 day = dt.date().toJulianDay() - kJulianDayOffset;
    return double(day * kMsPerDay + dt.time().msecsSinceStartOfDay());
}

QDateTime streamValueToDateTime(double value)
{
    if (!std::isfinite(value))
        return {};
    // Rounds to the whole millisecond before splitting off the day. Example: 172801000 gives day 2
    // and 1000 ms, which is back to 00:00:01 on 2 January of year 1.
    const double rounded = std::round(value);
    const double day = std::floor(rounded / double(kMsPerDay));
    // Zero, negative values and anything past kLastDay have no date.
    if (day < 1 || day > double(kLastDay))
        return {};
    // The clamp keeps rounding at a day boundary inside the day's range.
    const qint64 ms = qint64(rounded - day * double(kMsPerDay));
    return QDateTime(QDate::fromJulianDay(qint64(day) + kJulianDayOffset),
                     QTime::fromMSecsSinceStartOfDay(int(std::clamp<qint64>(ms, 0, kMsPerDay - 1))));
}

void writeTableStream(QByteArray &out, const MemTable &table, const StreamIdRemap &remap)
{
    // The caller's buffer is left untouched.
    if (!table.isOpen())
        return;
    const QList<int> dataFields = table.dataFieldIndexes();
    const size_t nf = size_t(dataFields.size());

    std::vector<FieldType> types(nf);
    std::vector<QByteArray> names(nf);
    std::vector<int> stringSlots;
    int remapSlot = -1;
    // The fixed part of the header: 3 signature bytes, 8 version bytes and a 4-byte field count.
    qsizetype size = 3 + 8 + 4;
    qsizetype fixedPerRecord = 0;
    for (size_t k = 0; k < nf; ++k) {
        const FieldDef &def = table.field(dataFields[qsizetype(k)]);
        types[k] = def.type;
        // The 254-byte cut keeps the written length, which includes the terminator, within the 255
        // that parse accepts.
        names[k] = Cp1251::encode(def.name).left(254);
        // Each descriptor is a 4-byte size, 2-byte type code, 2-byte name length, the name and its
        // zero byte.
        size += 4 + 2 + 2 + names[k].size() + 1;
        // Every field costs a flag byte per record plus its fixed width; strings add their
        // per-value bytes below.
        fixedPerRecord += 1 + fixedValueSize(def.type);
        if (def.type == FieldType::String)
            stringSlots.push_back(int(k));
        // Remapping applies only when the index matches, a map is given, and the field is Integer.
        if (dataFields[qsizetype(k)] == remap.fieldIndex && remap.ids && def.type == FieldType::Integer)
            remapSlot = int(k);
    }

    // Exact size first, so the records go into one allocation without checks.
    const int rowCount = table.recordCount();
    QString tmp;
    // Each present string also adds a 4-byte length plus one byte per UTF-16 code unit, which is
    // exactly what the encoding loop writes.
    size += fixedPerRecord * rowCount;
    for (int r = 0; r < rowCount; ++r) {
        const std::vector<QVariant> &values = table.rowData(r);
        for (int k : stringSlots) {
            const QVariant &v = values[size_t(k)];
            if (v.isValid())
                size += 4 + textOf(v, tmp).size();
        }
    }

    const qsizetype start = out.size();
    // One resize, and then every write goes through the raw pointer. The assertion at the end
    // checks that the buffer was filled exactly.
    out.resize(start + size);
    char *p = out.data() + start;
    std::memcpy(p, kSignature, 3);
    p = putDouble(p + 3, kWriterVersion);
    p = put<qint32>(p, qint32(nf));
    for (size_t k = 0; k < nf; ++k) {
        const FieldDef &def = table.field(dataFields[qsizetype(k)]);
        // A string descriptor carries its field's declared size; any other carries its fixed
        // width.
        p = put<qint32>(p, def.type == FieldType::String ? def.size : fixedValueSize(def.type));
        p = put<quint16>(p, quint16(def.type));
        // The length includes the zero byte written after the name.
        p = put<quint16>(p, quint16(names[k].size() + 1));
        std::memcpy(p, names[k].constData(), size_t(names[k].size()));
        p += names[k].size();
        *p++ = '\0';
    }

    // ASCII code units are written as-is; everything else goes through the lookup table.
    const std::array<uchar, 65536> &enc = encodeTable();
    for (int r = 0; r < rowCount; ++r) {
        const std::vector<QVariant> &values = table.rowData(r);
        for (size_t k = 0; k < nf; ++k) {
            const QVariant &v = values[k];
            const bool present = v.isValid();
            switch (types[k]) {
            case FieldType::String: {
                *p++ = present ? 1 : 0;
                if (!present)
                    break;
                const QStringView text = textOf(v, tmp);
                // The count of code units equals the count of bytes written after it.
                p = put<qint32>(p, qint32(text.size()));
                for (QChar c : text) {
                    const char16_t u = c.unicode();
                    *p++ = char(u < 0x80 ? uchar(u) : enc[u]);
                }
                break;
            }
            case FieldType::Integer: {
                // A remapped value is always flagged present; an id missing from the map is
                // written as 0.
                if (int(k) == remapSlot && present) {
                    *p++ = 1;
                    p = put<qint32>(p, remap.ids->value(intOf(v), 0));
                    break;
                }
                *p++ = present ? 1 : 0;
                p = present ? put<qint32>(p, intOf(v)) : putZeros(p, 4);
                break;
            }
            case FieldType::Boolean:
                *p++ = present ? 1 : 0;
                p = present ? put<quint16>(p, v.toBool() ? 1 : 0) : putZeros(p, 2);
                break;
            case FieldType::Float:
            case FieldType::Currency:
                *p++ = present ? 1 : 0;
                p = present ? putDouble(p, doubleOf(v)) : putZeros(p, 8);
                break;
            case FieldType::DateTime: {
                // The flag follows validity, so an invalid QDateTime is stored as null.
                const QDateTime dt = present ? v.toDateTime() : QDateTime();
                *p++ = dt.isValid() ? 1 : 0;
                p = dt.isValid() ? putDouble(p, dateTimeToStreamValue(dt)) : putZeros(p, 8);
                break;
            }
            }
        }
    }
    // Any mismatch here means the sizing pass and the writing pass disagree.
    Q_ASSERT(p == out.data() + start + size);
}

QByteArray writeTableStream(const MemTable &table)
{
    QByteArray out;
    // Writes with no id remapping.
    writeTableStream(out, table);
    return out;
}

void readTableStream(MemTable &table, QByteArrayView stream)
{
    Rows rows;
    // Parsing finishes before the table changes. On AppError the table is emptied and the error
    // rethrown; otherwise the rows replace the old ones in one call.
    try {
        rows = parse(table, stream);
    } catch (const AppError &) {
        table.replaceRecords({});
        throw;
    }
    table.replaceRecords(std::move(rows));
}
