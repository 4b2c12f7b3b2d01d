// Feeds arbitrary bytes to the table stream reader, then checks that what it
// loaded writes out and reads back to the very same stream.

#include "data/AppError.h"
#include "data/MemTable.h"
#include "data/TableStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Fields of every type, named like fields of the program's tables so that the
// seed streams of those tables match some of them.
MemTable *makeTable()
{
    auto *t = new MemTable(QStringLiteral("Fuzz"));
    t->addField(FieldDef::data(QStringLiteral("ID"), FieldType::Integer));
    t->addField(FieldDef::data(QStringLiteral("NAME"), FieldType::String, 255));
    t->addField(FieldDef::data(QStringLiteral("NOTES"), FieldType::String, 8));
    t->addField(FieldDef::calculated(QStringLiteral("CALC"), FieldType::Float));
    t->addField(FieldDef::data(QStringLiteral("DISCOUNT"), FieldType::Float));
    t->addField(FieldDef::data(QStringLiteral("PRICE"), FieldType::Currency));
    t->addField(FieldDef::data(QStringLiteral("IS_MAIN"), FieldType::Boolean));
    t->addField(FieldDef::data(QStringLiteral("DATETIME"), FieldType::DateTime));
    t->open();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemTable *const table = makeTable();
    static MemTable *const again = makeTable();
    try {
        readTableStream(*table, QByteArrayView(data, qsizetype(size)));
    } catch (const AppError &) {
        if (table->recordCount() != 0)
            std::abort(); // "The data is incorrect" leaves the table empty
        return 0;
    }
    const QByteArray written = writeTableStream(*table);
    readTableStream(*again, written);
    if (again->recordCount() != table->recordCount() || writeTableStream(*again) != written) {
        std::fprintf(stderr, "stream does not survive a rewrite\n");
        std::abort();
    }
    return 0;
}
