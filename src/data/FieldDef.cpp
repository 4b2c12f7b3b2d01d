#include "data/FieldDef.h"

FieldDef FieldDef::data(QString name, FieldType type, int size)
{
    FieldDef d;
    d.name = std::move(name);
    d.type = type;
    d.size = (type == FieldType::String) ? (size > 0 ? size : 20) : 0;
    return d;
}

FieldDef FieldDef::calculated(QString name, FieldType type, int size)
{
    FieldDef d = data(std::move(name), type, size);
    d.kind = FieldKind::Calculated;
    return d;
}

FieldDef FieldDef::lookup(QString name, FieldType type, int size, MemTable *table, QString keyField,
                          QString lookupKeyField, QString resultField)
{
    FieldDef d = data(std::move(name), type, size);
    d.kind = FieldKind::Lookup;
    d.lookupTable = table;
    d.keyField = std::move(keyField);
    d.lookupKeyField = std::move(lookupKeyField);
    d.lookupResultField = std::move(resultField);
    return d;
}

int FieldDef::streamSize() const
{
    switch (type) {
    case FieldType::String:
        return size;
    case FieldType::Integer:
        return 4;
    case FieldType::Boolean:
        return 2;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::DateTime:
        return 8;
    }
    return 0;
}
