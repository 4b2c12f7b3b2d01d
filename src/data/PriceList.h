#pragma once

#include "data/PriceChanges.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QIODevice;
class PriceCatalog;

// Reading the vendor's price list ("price.xml") and merging it into the price tables.
// The bytes are parsed completely before any table is touched, so a document that is
// not well-formed changes nothing; the three sections are then applied in the fixed
// order currencies, categories, items.
namespace PriceList {

// A value as the document gives it; nullopt when the attribute or element is absent
// (or the element is empty).
using Text = std::optional<QString>;

// One child node of a section. `element` is false for anything else that stands
// there (a comment, a processing instruction, non-blank text): such a node has no id
// and stops the import when its turn comes.
struct Record
{
    bool element = true;
    bool badContent = false; // an element that should hold text held something else
    Text id;
    // The section's other values in the order they are assigned:
    // currencies: is_main, prefix, postfix, rate, friendlyname;
    // categories: the element's text;
    // items: categoryId, name, description, units, price, currencyId.
    std::array<Text, 6> values;
};

struct Document
{
    // The document element's `date` attribute, the list's change stamp.
    Text date;
    // nullopt when the document element has no child of that name.
    std::optional<std::vector<Record>> currencies;
    std::optional<std::vector<Record>> categories;
    std::optional<std::vector<Record>> items;
};

// Parses the whole document. Throws AppError with the parser's message (and where it
// stopped) when the bytes are not a well-formed XML document. `source` names the
// file in that message.
Document parse(const QByteArray &bytes, const QString &source = QString());
// The same, reading from an open device as far as it goes.
Document parse(QIODevice *device, const QString &source = QString());

// Merges a parsed document into Currencies, Categories and Items (opening them).
// Per-record errors cancel only that record; a record without an integer id ends
// the import with an AppError, keeping what was merged before it. Afterwards Items
// is on its first record and the current currency is the one that was current
// before (by id), or else the main currency.
void apply(PriceCatalog &price, const Document &doc);

// parse() then apply(): what loadPriceList does with the file's bytes.
void import(PriceCatalog &price, const QByteArray &bytes, const QString &source = QString());

// The item prices of a parsed document by ID, as apply() stores them (a later
// record of an ID wins; records apply() refuses are left out), with its date.
PriceSnapshot snapshot(const Document &doc);

// The value formats of the price list, independent of the regional settings.
// Numbers: optional sign, digits with an optional ".", optional exponent, blanks
// around allowed. Integers: optional sign and decimal digits, blanks around allowed,
// 32-bit range. Booleans: a number (non-zero is true) or true/false in any case.
std::optional<double> toNumber(QStringView text);
std::optional<int> toInteger(QStringView text);
std::optional<bool> toBoolean(QStringView text);

} // namespace PriceList
