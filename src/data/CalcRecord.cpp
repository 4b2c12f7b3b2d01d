/*
 * Reads and writes one record's fields for a calculation handler. A field with a calculated slot
 * (index 0 or above) lives in the record's calc vector; any other is resolved from the stored data
 * and cannot be written.
 */
#include "data/CalcRecord.h"

#include "data/AppError.h"
#include "data/MemTable.h"

QVariant CalcRecord::value(QStringView field) const
{
    const int fi = m_table.requireField(field);
    const int cs = m_table.m_calcSlot.at(fi);
    if (cs >= 0)
        return m_calc.at(size_t(cs));
    return m_table.resolve(m_data, fi);
}

void CalcRecord::setValue(QStringView field, const QVariant &v)
{
    const int fi = m_table.requireField(field);
    const int cs = m_table.m_calcSlot.at(fi);
    if (cs < 0)
        throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(field));
    // The value is converted to the field's type before it is kept.
    m_calc[size_t(cs)] = MemTable::coerce(m_table.field(fi), v);
}
