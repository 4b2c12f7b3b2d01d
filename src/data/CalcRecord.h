/*
 * A short-lived view of one record, made only by MemTable: the constructor is private and MemTable
 * is a friend. It holds references to the table and the record's vectors, so it must not outlive
 * them.
 */
#pragma once

#include <QStringView>
#include <QVariant>

#include <vector>

class MemTable;

// Read access to one record, used by calculation handlers.
class CalcRecord
{
public:
    QVariant value(QStringView field) const;
    // A null field is one whose value is an invalid QVariant.
    bool isNull(QStringView field) const { return !value(field).isValid(); }
    void setValue(QStringView field, const QVariant &v);

private:
    friend class MemTable;
    CalcRecord(const MemTable &t, const std::vector<QVariant> &data, std::vector<QVariant> &calc)
        : m_table(t), m_data(data), m_calc(calc)
    {
    }
    const MemTable &m_table;
    const std::vector<QVariant> &m_data;
    std::vector<QVariant> &m_calc;
};
