/*
 * Builds field definitions: data fields set the size rule, and calculated and lookup fields add
 * their kind and lookup links on top of that. streamSize gives each type's fixed byte width in a
 * table stream.
 */
#include "data/FieldDef.h"

FieldDef FieldDef::data(QStringView name, FieldType type, int size)
{
    FieldDef d;
    d.name = name.toString();
    d.type = type;
    // Only strings keep a size, which defaults to 20 when none or a nonpositive one is given;
    // other types get 0.
    d.size = (type == FieldType::String) ? (size > 0 ? size : 20) : 0;
    return d;
}

FieldDef FieldDef::calculated(QStringView name, FieldType type, int size)
{
    FieldDef d = data(name, type, size);
    d.kind = FieldKind::Calculated;
    return d;
}

FieldDef FieldDef::lookup(QStringView name, FieldType type, int size, const MemTable *table, QStringView keyField,
                          QStringView lookupKeyField, QStringView resultField)
{
    FieldDef d = data(name, type, size);
    d.kind = FieldKind::Lookup;
    d.lookupTable = table;
    d.keyField = keyField.toString();
    d.lookupKeyField = lookupKeyField.toString();
    d.lookupResultField = resultField.toString();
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
    // A type value outside the listed cases gives 0 bytes.
    return 0;
}
