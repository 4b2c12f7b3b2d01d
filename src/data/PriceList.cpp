/*
 * Parses the price list XML into a Document of raw text Records, then merges that Document into
 * the currency, category and item tables of a PriceCatalog. It also provides locale-independent
 * parsers for the list's numbers, integers and booleans. parse() reads the whole document before
 * anything else happens: readRoot takes the first currencies, categories and items child,
 * readSection turns each of their child elements into a Record, and readText supplies element
 * content. apply() runs mergeSection over the three sections in that order, converting each text
 * with the value functions. snapshot() picks from the same Document the item prices apply() would
 * keep, without touching any table.
 */
#include "data/PriceList.h"

#include "data/AppError.h"
#include "data/Cp1251.h"
#include "data/DataLog.h"
#include "data/MemTable.h"
#include "data/PriceCatalog.h"

#include <QDir>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>

namespace PriceList {

namespace {

// ---- value formats ---------------------------------------------------------

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Strips only space, tab, CR and LF from both ends, not other Unicode whitespace; " 12\t" becomes
// "12", and an all-blank view becomes empty.
QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// ---- parsing ---------------------------------------------------------------

enum class SectionKind { Currencies, Categories, Items };

using Reader = QXmlStreamReader;

// True for an empty view too, so an empty text run counts as blank.
bool allBlank(QStringView s)
{
    for (QChar c : s) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

// The text of the element the reader has just entered, consumed up to its end tag:
// its single text or CDATA section. Blank text between nodes does not count; an
// element without content gives nullopt; anything else marks the record bad.
Text readText(Reader &xml, bool &bad)
{
    // nodes counts non-blank plain text runs and CDATA sections; value keeps the last of them.
    int nodes = 0;
    QString value;
    QString pending; // adjacent plain text tokens form one text node
    bool havePending = false;
    // Closes the current run of plain text: a run with any non-blank character counts as one node,
    // while a blank run is dropped without counting.
    auto flush = [&] {
        if (!havePending)
            return;
        if (!allBlank(pending)) {
            ++nodes;
            value = pending;
        }
        pending.clear();
        havePending = false;
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case Reader::Characters:
            // A CDATA section is always its own node, even when blank, so it first closes any
            // plain text before it.
            if (xml.isCDATA()) {
                flush();
                ++nodes;
                value = xml.text().toString();
            } else if (!havePending) {
                pending = xml.text().toString();
                havePending = true;
            } else {
                pending += xml.text();
            }
            break;
        // A child element marks the record bad and is skipped whole, so the reader stays at this
        // element's level and the loop still ends at its end tag.
        case Reader::StartElement:
            flush();
            bad = true;
            xml.skipCurrentElement();
            break;
        // These split the text and mark the record bad, but reading goes on to the end tag.
        case Reader::Comment:
        case Reader::ProcessingInstruction:
        case Reader::EntityReference:
            flush();
            bad = true;
            break;
        case Reader::EndElement:
            flush();
            // Example: <name>a<![CDATA[b]]></name> has two nodes, so it is bad and gives nullopt;
            // <name>  </name> has none and gives nullopt without being marked bad.
            if (nodes > 1)
                bad = true;
            if (nodes != 1 || value.isEmpty())
                return std::nullopt;
            return value;
        default:
            break;
        }
    }
    return std::nullopt; // the document is broken; parse() reports it
}

// Reads attributes only; the element's content is skipped unread. slot -2 is an unknown name, -1
// the id, and 0 to 4 the index into values in the header's currency order. Names match exactly, so
// a prefixed attribute is ignored.
Record readCurrency(Reader &xml)
{
    Record r;
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        const QStringView n = a.qualifiedName();
        int slot = -2;
        if (n == u"id")
            slot = -1;
        else if (n == u"is_main")
            slot = 0;
        else if (n == u"prefix")
            slot = 1;
        else if (n == u"postfix")
            slot = 2;
        else if (n == u"rate")
            slot = 3;
        else if (n == u"friendlyname")
            slot = 4;
        if (slot == -1)
            r.id = a.value().toString();
        else if (slot >= 0)
            r.values[size_t(slot)] = a.value().toString();
    }
    xml.skipCurrentElement();
    return r;
}

// The id comes from the attribute and the name from the element's text; readText consumes up to
// the end tag and reports content problems through badContent.
Record readCategory(Reader &xml)
{
    Record r;
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        if (a.qualifiedName() == u"id")
            r.id = a.value().toString();
    }
    r.values[0] = readText(xml, r.badContent);
    return r;
}

// values[0] comes from the categoryId attribute and slots 1 to 5 from child elements. Slot 0
// doubles as "unknown name", which works because no child element fills values[0].
Record readItem(Reader &xml)
{
    Record r;
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        const QStringView n = a.qualifiedName();
        if (n == u"id")
            r.id = a.value().toString();
        else if (n == u"categoryId")
            r.values[0] = a.value().toString();
    }
    // The first child element of each name counts; others are not examined.
    std::array<bool, 6> seen{};
    while (!xml.atEnd()) {
        const Reader::TokenType t = xml.readNext();
        // This is the item's own end tag, because readText and skipCurrentElement each consume a
        // child through its end tag.
        if (t == Reader::EndElement)
            break;
        if (t != Reader::StartElement)
            continue;
        // Exact names: a prefixed "x:price" is another element (name() drops the prefix).
        const QStringView n = xml.qualifiedName();
        size_t slot = 0;
        if (n == u"name")
            slot = 1;
        else if (n == u"description")
            slot = 2;
        else if (n == u"units")
            slot = 3;
        else if (n == u"price")
            slot = 4;
        else if (n == u"currencyId")
            slot = 5;
        // Example: with two <price> children the first is read into values[4] and the second is
        // skipped unread, so it neither changes the price nor sets badContent.
        if (slot == 0 || seen[slot]) {
            xml.skipCurrentElement();
            continue;
        }
        seen[slot] = true;
        r.values[slot] = readText(xml, r.badContent);
    }
    return r;
}

// Collects one Record per child element until the section's end tag. Once stopped, later elements
// are still consumed so that the reader leaves at the section's end.
std::vector<Record> readSection(Reader &xml, SectionKind kind)
{
    std::vector<Record> records;
    bool stopped = false; // nothing after a node without id is ever applied
    // Adds a single placeholder with element false, only the first time, so mergeSection throws on
    // reaching it after merging the records before it.
    auto stopHere = [&] {
        if (!stopped) {
            Record r;
            r.element = false;
            records.push_back(std::move(r));
            stopped = true;
        }
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case Reader::StartElement:
            if (stopped) {
                xml.skipCurrentElement();
                break;
            }
            switch (kind) {
            case SectionKind::Currencies:
                records.push_back(readCurrency(xml));
                break;
            case SectionKind::Categories:
                records.push_back(readCategory(xml));
                break;
            case SectionKind::Items:
                records.push_back(readItem(xml));
                break;
            }
            // A record without an integer id is kept so that mergeSection reports it, but nothing
            // after it is collected. With ids "1", "x", "3", records 1 and x are kept and 3 is
            // skipped.
            if (!records.back().id || !toInteger(*records.back().id))
                stopped = true;
            break;
        case Reader::EndElement:
            return records;
        case Reader::Characters:
            // Blank plain text between elements is layout; non-blank text or any CDATA section
            // stops the section.
            if (!xml.isCDATA() && xml.isWhitespace())
                break;
            stopHere();
            break;
        case Reader::Comment:
        case Reader::ProcessingInstruction:
        case Reader::EntityReference:
            stopHere();
            break;
        default:
            break;
        }
    }
    return records;
}

// Reads only the first section of each name; a repeat or any other element is skipped, keeping the
// reader at the root's level. Returns at the root's end tag.
void readRoot(Reader &xml, Document &doc)
{
    while (!xml.atEnd()) {
        const Reader::TokenType t = xml.readNext();
        if (t == Reader::EndElement)
            return;
        if (t != Reader::StartElement)
            continue;
        const QStringView n = xml.qualifiedName();
        if (n == u"currencies" && !doc.currencies)
            doc.currencies = readSection(xml, SectionKind::Currencies);
        else if (n == u"categories" && !doc.categories)
            doc.categories = readSection(xml, SectionKind::Categories);
        else if (n == u"items" && !doc.items)
            doc.items = readSection(xml, SectionKind::Items);
        else
            xml.skipCurrentElement();
    }
}

// ---- merging ---------------------------------------------------------------

AppError noIdError(const Record &r)
{
    // An element whose id is not an integer gets a message quoting the id; a missing id or a
    // placeholder gets the null-conversion message.
    if (r.element && r.id)
        return conversionError(QStringLiteral("'%1' is not a valid integer value").arg(*r.id));
    return conversionError(QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
}

// A bad value fails the record's protected step; the message is never shown.
AppError badValue(const QString &text)
{
    return conversionError(QStringLiteral("'%1' is not a valid value").arg(text));
}

// integerValue and booleanValue store absent text as a null field and throw on text that does not
// parse; numberValue throws in both cases, and textValue never throws.
QVariant integerValue(const Text &t)
{
    if (!t)
        return {};
    const std::optional<int> v = toInteger(*t);
    if (!v)
        throw badValue(*t);
    return *v;
}

QVariant numberValue(const Text &t)
{
    // A missing number is as bad as a malformed one.
    if (!t)
        throw badValue(QString());
    const std::optional<double> v = toNumber(*t);
    if (!v)
        throw badValue(*t);
    return *v;
}

QVariant booleanValue(const Text &t)
{
    if (!t)
        return {};
    const std::optional<bool> v = toBoolean(*t);
    if (!v)
        throw badValue(*t);
    return *v;
}

QVariant textValue(const Text &t)
{
    return t ? QVariant(*t) : QVariant();
}

// Locates each record by id and updates it in place, or appends it; a record whose
// values do not convert is cancelled and the merge goes on. A record without an
// integer id ends the merge with an error. `idField` is the table's key.
template<typename Assign>
void mergeSection(MemTable &table, QStringView idField, const std::vector<Record> &records, Assign assign)
{
    for (const Record &r : records) {
        // A missing id or a placeholder ends the whole merge; rows merged before it stay, because
        // each one was posted in its own step.
        if (!r.element || !r.id)
            throw noIdError(r);
        const std::optional<int> id = toInteger(*r.id);
        if (!id)
            throw noIdError(r);
        // An existing row with this id is edited in place, otherwise a row is appended, so
        // repeated ids in one document update the same row and the later record wins.
        const int row = table.findRow(idField, *id);
        if (row >= 0) {
            table.setCurrentRow(row);
            table.edit();
        } else {
            table.append();
        }
        try {
            // The id is assigned on an edited row too, so both paths set the same fields.
            table.setValue(idField, *id);
            assign(table, r);
            table.post();
        } catch (const std::exception &) {
            qCInfo(lcData).noquote() << table.name() << *id << "skipped:" << errorReason(std::current_exception());
            table.cancel();
        }
    }
}

// Indices follow readCurrency's slots. A missing rate throws, so a currency without a rate is
// never posted, while a missing is_main is stored as null.
void assignCurrency(MemTable &t, const Record &r)
{
    t.setValue(CurrenciesField::IsMain, booleanValue(r.values[0]));
    t.setValue(CurrenciesField::Prefix, textValue(r.values[1]));
    t.setValue(CurrenciesField::Postfix, textValue(r.values[2]));
    t.setValue(CurrenciesField::Rate, numberValue(r.values[3]));
    t.setValue(CurrenciesField::FriendlyName, textValue(r.values[4]));
}

void assignCategory(MemTable &t, const Record &r)
{
    // Any content problem cancels the category, even when readText still produced a name.
    if (r.badContent)
        throw badValue(QString());
    t.setValue(CategoriesField::Name, textValue(r.values[0]));
}

void assignItem(MemTable &t, const Record &r)
{
    // The price is required; categoryId and currencyId may be absent and are then stored as null,
    // but text that is not an integer cancels the item.
    if (r.badContent)
        throw badValue(QString());
    t.setValue(ItemsField::CategoryId, integerValue(r.values[0]));
    t.setValue(ItemsField::Name, textValue(r.values[1]));
    t.setValue(ItemsField::Description, textValue(r.values[2]));
    t.setValue(ItemsField::Units, textValue(r.values[3]));
    t.setValue(ItemsField::Price, numberValue(r.values[4]));
    t.setValue(ItemsField::CurrencyId, integerValue(r.values[5]));
}

} // namespace

// ---- value formats ---------------------------------------------------------

std::optional<double> toNumber(QStringView text)
{
    // Checks the grammar by hand first, then converts. "5.", ".5" and "-1e3" are accepted, while
    // ".", "1e", "0x10", "inf" and "nan" are refused.
    const QStringView s = trimBlanks(text);
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const qsizetype mantissa = i;
    int digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        int expDigits = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // Only ASCII is left; convert it without the C library's locale.
    QVarLengthArray<char, 64> buf;
    // from_chars accepts no leading '+', so only a '-' is put back and the copy starts at the
    // first digit or point. Example: " +2.5e1 " is trimmed, copied as "2.5e1" and gives 25.
    if (s[0] == u'-')
        buf.append('-');
    for (qsizetype k = mantissa; k < n; ++k)
        buf.append(char(s[k].unicode()));
    double value = 0;
    const auto [end, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    // A value beyond double range makes from_chars report an error, and non-finite results are
    // refused as well, so "1e999" gives nullopt.
    if (ec != std::errc() || end != buf.data() + buf.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> toInteger(QStringView text)
{
    const QStringView s = trimBlanks(text);
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    // A lone sign or an empty string is not an integer.
    if (i == n)
        return std::nullopt;
    qint64 v = 0;
    for (; i < n; ++i) {
        if (!isDigit(s[i]))
            return std::nullopt;
        v = v * 10 + (s[i].unicode() - u'0');
        // The running value is capped at 2^31 so it cannot grow further. 2^31 itself passes here
        // because "-2147483648" is in range; the check below then refuses "2147483648".
        if (v > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return int(v);
}

// "TRUE" and "False" match regardless of case; otherwise any number works, so "0.0" is false and "
// 2e0 " is true, while "yes" is refused.
std::optional<bool> toBoolean(QStringView text)
{
    const QStringView s = trimBlanks(text);
    if (s.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    if (const std::optional<double> v = toNumber(s))
        return *v != 0.0;
    return std::nullopt;
}

// ---- document --------------------------------------------------------------

namespace {

// A top-level StartElement is taken as the document element: its date attribute is kept and
// readRoot consumes it through its end tag. The loop then runs on to the end, so a parse error
// anywhere is still reported.
Document parseFrom(QXmlStreamReader &xml, const QString &source)
{
    Document doc;
    while (!xml.atEnd()) {
        if (xml.readNext() == Reader::StartElement) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.hasAttribute(QStringLiteral("date")))
                doc.date = attributes.value(QStringLiteral("date")).toString();
            readRoot(xml, doc);
        }
    }
    if (xml.hasError()) {
        // The source name is added with a leading space only when one is given, so the message
        // reads correctly without it.
        const QString where = source.isEmpty() ? QString() : u' ' + QDir::toNativeSeparators(source);
        throw AppError(QStringLiteral("Ошибка в файле прайс-листа%1: %2 (строка %3, позиция %4)")
                           .arg(where, xml.errorString())
                           .arg(xml.lineNumber())
                           .arg(xml.columnNumber()),
                       ErrorKind::DOMParseError);
    }
    return doc;
}

} // namespace

Document parse(const QByteArray &bytes, const QString &source)
{
    // When Cp1251::xmlAsUtf8 returns a converted copy, that copy is parsed; otherwise the bytes go
    // to the reader unchanged.
    if (const std::optional<QByteArray> utf8 = Cp1251::xmlAsUtf8(bytes)) {
        QXmlStreamReader xml(*utf8);
        return parseFrom(xml, source);
    }
    QXmlStreamReader xml(bytes);
    return parseFrom(xml, source);
}

Document parse(QIODevice *device, const QString &source)
{
    // A Windows-1251 document is decoded whole by the program's own table; any other is
    // read from the device as it comes.
    if (Cp1251::xmlAsUtf8(device->peek(1024)))
        return parse(device->readAll(), source);
    QXmlStreamReader xml(device);
    return parseFrom(xml, source);
}

void apply(PriceCatalog &price, const Document &doc)
{
    MemTable &currencies = price.currencies();
    MemTable &categories = price.categories();
    MemTable &items = price.items();

    // The display currency must survive a reload: remember it by id.
    const QVariant currentId = currencies.isOpen() ? currencies.value(CurrenciesField::Id) : QVariant();
    // Constructed before itemsToFirst and suspended, it is destroyed after both, on return or on a
    // throw. id refers to currentId, which is declared earlier and so is still valid in the
    // destructor.
    struct RestoreCurrency
    {
        PriceCatalog &price;
        const QVariant &id;
        ~RestoreCurrency()
        {
            try {
                MemTable &t = price.currencies();
                const int row = id.isValid() ? t.findRow(CurrenciesField::Id, id) : -1;
                if (row >= 0)
                    t.setCurrentRow(row);
                else
                    price.locateMainCurrency();
            } catch (...) {
                // Positioning is best effort; the import's own error is the one that counts.
            }
        }
    };

    currencies.open();
    categories.open();
    items.open();
    // The tables are opened before any guard exists, so a failing open leaves the current currency
    // untouched.
    RestoreCurrency restore{price, currentId};
    // Items is on its first record after every import, also one without an items
    // section or one stopped before it.
    struct ItemsToFirst
    {
        MemTable &t;
        ~ItemsToFirst()
        {
            try {
                t.first();
            } catch (...) {
            }
        }
    } itemsToFirst{items};

    // A throw from one section, such as a record without an integer id, skips the later sections,
    // but the guards still run.
    if (doc.currencies)
        mergeSection(currencies, CurrenciesField::Id, *doc.currencies, assignCurrency);
    if (doc.categories)
        mergeSection(categories, CategoriesField::Id, *doc.categories, assignCategory);
    if (doc.items) {
        // The price grid must not redraw for every record; whatever happens, it
        // shows the first item afterwards.
        struct ItemsSuspended
        {
            MemTable &t;
            explicit ItemsSuspended(MemTable &table) : t(table) { t.disableControls(); }
            // cancel drops any row still in edit or insert state before first() moves to the top.
            // enableControls stands outside the try, so the grid is re-enabled even when those
            // throw.
            ~ItemsSuspended()
            {
                try {
                    t.cancel();
                    t.first();
                } catch (...) {
                }
                t.enableControls();
            }
        } suspended(items);
        mergeSection(items, ItemsField::Id, *doc.items, assignItem);
    }
}

void import(PriceCatalog &price, const QByteArray &bytes, const QString &source)
{
    apply(price, parse(bytes, source));
}

PriceSnapshot snapshot(const Document &doc)
{
    PriceSnapshot s;
    s.date = doc.date.value_or(QString());
    if (!doc.items)
        return s;
    s.items.reserve(qsizetype(doc.items->size()));
    for (const Record &r : *doc.items) {
        // Placeholders, bad content and records without an integer id are left out, because
        // apply() would throw on them or cancel them.
        if (!r.element || r.badContent || !r.id)
            continue;
        const std::optional<int> id = toInteger(*r.id);
        if (!id)
            continue;
        // What apply() refuses: a category or currency that is no integer, a
        // missing or malformed price.
        if (r.values[0] && !toInteger(*r.values[0]))
            continue;
        PriceEntry e;
        // The currency is taken only when present; an absent one leaves currencyId as PriceEntry
        // initializes it.
        if (r.values[5]) {
            const std::optional<int> currency = toInteger(*r.values[5]);
            if (!currency)
                continue;
            e.currencyId = *currency;
        }
        e.price = r.values[4] ? toNumber(*r.values[4]) : std::nullopt;
        if (!e.price)
            continue;
        if (r.values[1])
            e.name = *r.values[1];
        // Inserting an id that is already present replaces the earlier entry, so a later record of
        // the same id wins, as in mergeSection.
        s.items.insert(*id, std::move(e));
    }
    return s;
}

} // namespace PriceList
