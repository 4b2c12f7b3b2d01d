#pragma once

// Records for table tests: filling tables with sample values of every field type
// and rendering their contents as comparable text.

#include "data/MemTable.h"

#include <QDateTime>
#include <QStringList>

#include <limits>

using namespace Qt::StringLiterals;

// Appends one record with values in data-field order.
inline void appendRow(MemTable &t, const QVariantList &values)
{
    t.append();
    const QList<int> fields = t.dataFieldIndexes();
    for (int k = 0; k < values.size(); ++k)
        t.setValue(t.field(fields[k]).name, values[k]);
    t.post();
}

// A value of the field's type: rich (extremes, Cyrillic, longer than the field), null, or plain.
enum SampleKind { Rich, Null, Plain };
inline QVariant sample(const FieldDef &def, SampleKind kind)
{
    if (kind == Null)
        return {};
    switch (def.type) {
    case FieldType::String:
        return kind == Rich ? u"Ёлка «Толвани» № "_s + def.name + QString(def.size, u'ж') : u""_s;
    case FieldType::Integer:
        return kind == Rich ? std::numeric_limits<int>::min() : 0;
    case FieldType::Float:
    case FieldType::Currency:
        return kind == Rich ? -1.0 / 3.0 : 0.0;
    case FieldType::Boolean:
        return kind == Rich;
    case FieldType::DateTime:
        return kind == Rich ? QDateTime(QDate(2010, 6, 17), QTime(12, 0, 0, 123))
                            : QDateTime(QDate(1, 1, 1), QTime(0, 0));
    }
    return {};
}

inline QVariantList sampleRow(const MemTable &t, SampleKind kind)
{
    QVariantList row;
    for (int fi : t.dataFieldIndexes())
        row.append(sample(t.field(fi), kind));
    return row;
}

inline QString render(const QVariant &v)
{
    if (!v.isValid())
        return u"null"_s;
    switch (v.typeId()) {
    case QMetaType::QString:
        return u'\'' + v.toString() + u'\'';
    case QMetaType::Int:
        return u"i:"_s + QString::number(v.toInt());
    case QMetaType::Double:
        return u"f:"_s + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return v.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return u"?"_s + QString::fromLatin1(v.typeName());
    }
}

// Every record as "recId: value | value ...", data fields only.
inline QStringList renderTable(const MemTable &t)
{
    QStringList out;
    for (int row = 0; row < t.recordCount(); ++row) {
        QStringList values;
        for (int fi : t.dataFieldIndexes())
            values.append(render(t.valueAt(row, fi)));
        out.append(QString::number(t.recIdAt(row)) + u": "_s + values.join(u" | "_s));
    }
    return out;
}
