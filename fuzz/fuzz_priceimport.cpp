// Feeds arbitrary bytes to the price list import, the way loadPriceList does after
// reading the file, twice into one fresh price catalog (a first import and a reload).
// No file or folder is touched. Besides sanitizer findings it stops on a broken
// invariant of the merged tables.

#include "data/AppError.h"
#include "data/MemTable.h"
#include "data/PriceCatalog.h"
#include "data/PriceList.h"
#include "data/UserData.h"

#include <QByteArray>
#include <QSet>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// Merging by id leaves at most one record per id, only stored values, and every
// table back in browse state with its views resumed.
void checkTable(const MemTable &t, QStringView numberField)
{
    check(t.isOpen(), "price table open");
    check(t.state() == MemTable::State::Browse, "browse state");
    check(!t.controlsDisabled(), "views resumed");
    const int idField = t.fieldIndex(u"ID");
    const int numberIndex = numberField.isEmpty() ? -1 : t.fieldIndex(numberField);
    QSet<int> ids;
    for (int r = 0; r < t.recordCount(); ++r) {
        const QVariant id = t.valueAt(r, idField);
        check(id.isValid(), "id stored");
        check(!ids.contains(id.toInt()), "one record per id");
        ids.insert(id.toInt());
        if (numberIndex >= 0) {
            const QVariant v = t.valueAt(r, numberIndex);
            check(v.isValid() && std::isfinite(v.toDouble()), "number stored and finite");
        }
        for (int f = 0; f < t.fields().size(); ++f) {
            const FieldDef &def = t.field(f);
            if (def.type == FieldType::String && def.kind == FieldKind::Data)
                check(t.valueAt(r, f).toString().size() <= def.size, "text within its size");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    UserData user;
    PriceCatalog price(user);
    for (int pass = 0; pass < 2; ++pass) {
        bool parsed = true;
        try {
            PriceList::import(price, bytes);
        } catch (const AppError &e) {
            parsed = e.kind() != ErrorKind::DOMParseError;
        }
        if (!parsed) {
            // A document that does not parse changes nothing.
            check(!price.items().isOpen() || pass == 1, "broken document opens nothing");
            return 0;
        }
        checkTable(price.currencies(), CurrenciesField::Rate);
        checkTable(price.categories(), u"");
        checkTable(price.items(), ItemsField::Price);
        check(price.items().recordCount() == 0 || price.items().currentRow() == 0, "first item current");
    }
    // What the windows then show of it.
    for (int r = 0; r < price.items().recordCount(); ++r) {
        (void)price.items().valueAt(r, ItemsField::CategoryName);
        (void)price.priceText(price.items().valueAt(r, ItemsField::Price),
                              price.items().valueAt(r, ItemsField::CurrencyId).toInt());
    }
    for (int r = 0; r < price.currencies().recordCount(); ++r) {
        const int id = price.currencies().valueAt(r, CurrenciesField::Id).toInt();
        check(std::isfinite(price.convertAmount(id, price.currentCurrencyId(), 1.0)), "finite conversion");
        (void)price.formatAmount(id, 1.0);
    }
    return 0;
}
