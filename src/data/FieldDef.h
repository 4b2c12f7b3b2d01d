#pragma once

#include <QString>
#include <QtGlobal>

class MemTable;

// Field type codes as they appear in table streams.
enum class FieldType : quint16 {
    String = 1,
    Integer = 3,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    DateTime = 11,
};

enum class FieldKind { Data, Lookup, Calculated };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 20; // characters for strings; ignored otherwise
    FieldKind kind = FieldKind::Data;
    // Lookup fields: value of `lookupResultField` in the first record of `lookupTable`
    // whose `lookupKeyField` equals this record's `keyField`.
    const MemTable *lookupTable = nullptr;
    QString keyField;
    QString lookupKeyField;
    QString lookupResultField;

    static FieldDef data(QStringView name, FieldType type, int size = 0);
    static FieldDef calculated(QStringView name, FieldType type, int size = 0);
    static FieldDef lookup(QStringView name, FieldType type, int size, const MemTable *table, QStringView keyField,
                           QStringView lookupKeyField, QStringView resultField);
    // Bytes of a fixed-size value in a table stream (strings: the declared size).
    int streamSize() const;
};
