/*
 * Keeps a table's records in memory as rows of data-field slots, with a cursor, one edit buffer
 * and the Inactive, Browse, Edit and Insert states. Each field maps to a data slot, a calc slot or
 * neither. Reads go through resolve, which returns data slots directly, looks lookup fields up in
 * another table with findRow, and computes calculated fields through onCalcFields. Writes pass
 * through coerce into m_buf and reach m_rows only on post. Row changes are announced and reported
 * through signals, but while controls are disabled one reset is announced instead and reported by
 * the last enableControls.
 */
#include "data/MemTable.h"

#include "data/AppError.h"
#include "data/Cp1251.h"
#include "data/NumberFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

MemTable::MemTable(QString name, QObject *parent) : QObject(parent), m_name(std::move(name))
{
    // Sets the QObject name to the table name, the same text that prefixes the AppError messages
    // raised here.
    setObjectName(m_name);
}

MemTable::~MemTable() = default;

// Adds one entry to both m_slot and m_calcSlot for every field, so both lists stay as long as
// m_fields. For example, adding Data, Calculated, Data gives m_slot [0,-1,1] and m_calcSlot
// [-1,0,-1]; any other kind, such as a lookup, gets neither slot.
void MemTable::addField(const FieldDef &def)
{
    // Stored rows hold exactly one value per data slot, so a field added while the table is open
    // would leave them short.
    Q_ASSERT(!isOpen());
    const int fi = int(m_fields.size());
    m_fields.append(def);
    m_byName.insert(def.name.toLower(), fi);
    if (def.kind == FieldKind::Data) {
        m_slot.append(int(m_dataFields.size()));
        m_dataFields.append(fi);
        m_calcSlot.append(-1);
    } else if (def.kind == FieldKind::Calculated) {
        m_slot.append(-1);
        m_calcSlot.append(int(m_calcFields.size()));
        m_calcFields.append(fi);
    } else {
        m_slot.append(-1);
        m_calcSlot.append(-1);
    }
}

int MemTable::fieldIndex(QStringView name) const
{
    // Runs on every field access: for a dozen fields a pass without copying or
    // hashing the name is several times cheaper than the lower-cased hash look-up.
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name == name)
            return int(i);
    }
    // Exact matches are tried first, so a name that equals one field exactly and another only by
    // case resolves to the exact one.
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int MemTable::requireField(QStringView name) const
{
    const int fi = fieldIndex(name);
    if (fi < 0)
        throw AppError(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
    return fi;
}

void MemTable::addIndex(QStringView fieldName)
{
    // The index starts dirty with an empty hash, so the first findRow on this field builds it. The
    // assertion requires an Integer data field because keys are read with toLongLong.
    const int fi = requireField(fieldName);
    Index ix;
    ix.slot = slotOf(fi);
    Q_ASSERT(ix.slot >= 0 && m_fields.at(fi).type == FieldType::Integer);
    m_indexes.push_back(std::move(ix));
}

void MemTable::invalidateIndexes()
{
    for (Index &ix : m_indexes)
        ix.dirty = true;
}

void MemTable::indexAppended(int row)
{
    // Only clean indexes take the new row; a dirty one is rebuilt from every row on its next use
    // anyway. Null keys are never indexed.
    for (Index &ix : m_indexes) {
        if (ix.dirty)
            continue;
        const QVariant &v = m_rows[size_t(row)].values[size_t(ix.slot)];
        if (v.isValid() && !ix.firstRow.contains(v.toLongLong()))
            ix.firstRow.insert(v.toLongLong(), row); // an earlier row with the same key wins
    }
}

const MemTable::Index *MemTable::indexFor(int slot) const
{
    // Returns null when the slot has no index. Because m_indexes is mutable, this const method can
    // rebuild a dirty index. For example, keys 7, 3, 7 in rows 0 to 2 are inserted as 7→2, 3→1 and
    // then 7→0, which leaves the first row for each key.
    for (Index &ix : m_indexes) {
        if (ix.slot != slot)
            continue;
        if (ix.dirty) {
            ix.firstRow.clear();
            ix.firstRow.reserve(qsizetype(m_rows.size()));
            for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
                const QVariant &v = m_rows[size_t(r)].values[size_t(slot)];
                if (v.isValid())
                    ix.firstRow.insert(v.toLongLong(), r); // walking backwards leaves the first row
            }
            ix.dirty = false;
        }
        return &ix;
    }
    return nullptr;
}

void MemTable::setState(State s)
{
    // Emits stateChanged only on a real change and only while views are active; enableControls
    // emits it in any case on resuming.
    if (m_state == s)
        return;
    m_state = s;
    if (!controlsDisabled())
        emit stateChanged();
}

bool MemTable::enterState(State s)
{
    if (m_state == s)
        return false;
    m_state = s;
    return true;
}

bool MemTable::announceRowChange()
{
    if (!controlsDisabled())
        return true;
    // Only the first change during a suspension emits modelAboutToBeReset. m_pendingReset keeps
    // later changes silent until enableControls reports modelReset.
    if (!m_pendingReset) {
        m_pendingReset = true;
        emit modelAboutToBeReset();
    }
    return false;
}

void MemTable::beginReset()
{
    // Outside a suspension this emits one modelAboutToBeReset. While suspended, announceRowChange
    // has already announced the reset once and returns false.
    if (announceRowChange())
        emit modelAboutToBeReset();
}

void MemTable::endReset()
{
    // While suspended, the matching modelReset comes from enableControls instead.
    if (controlsDisabled())
        return;
    emit modelReset();
    emit currentChanged(m_cur);
}

void MemTable::notifyCurrent()
{
    if (!controlsDisabled())
        emit currentChanged(m_cur);
}

void MemTable::open()
{
    if (isOpen())
        return;
    beginReset();
    m_rows.clear();
    m_cur = -1;
    m_lastId = 0;
    invalidateIndexes();
    // The state changes before endReset, so listeners to modelReset already see an open table;
    // stateChanged follows last.
    const bool changed = enterState(State::Browse);
    endReset();
    if (changed && !controlsDisabled())
        emit stateChanged();
}

void MemTable::close()
{
    if (!isOpen())
        return;
    // Also drops any edit in progress without posting it, and shrink_to_fit releases the rows'
    // memory.
    beginReset();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_cur = -1;
    m_lastId = 0;
    m_buf = Row();
    m_editRow = -1;
    m_modified = false;
    invalidateIndexes();
    const bool changed = enterState(State::Inactive);
    endReset();
    if (changed && !controlsDisabled())
        emit stateChanged();
}

int MemTable::recNo() const
{
    // The record being inserted counts as one past the last, e.g. 4 with three stored rows.
    // Otherwise m_cur + 1 gives 0 when m_cur is -1.
    if (m_state == State::Insert)
        return recordCount() + 1;
    return m_cur + 1;
}

void MemTable::setRecNo(int recNo)
{
    setCurrentRow(recNo - 1);
}

void MemTable::setCurrentRow(int row)
{
    if (!isOpen() || m_rows.empty())
        return;
    // A pending edit is settled before the clamp because posting an insert adds a row and changes
    // recordCount. An out-of-range row is clamped, not rejected: row 10 in a five-row table
    // becomes 4.
    checkBrowseMode();
    row = std::clamp(row, 0, recordCount() - 1);
    if (row == m_cur)
        return;
    m_cur = row;
    notifyCurrent();
}

void MemTable::first()
{
    setCurrentRow(0);
}

void MemTable::last()
{
    setCurrentRow(recordCount() - 1);
}

int MemTable::moveBy(int n)
{
    if (!isOpen() || m_rows.empty())
        return 0;
    checkBrowseMode();
    // Example: with m_cur 2 in five rows, moveBy(5) lands on 4 and returns 2. moveBy(-1) from row
    // 0 returns 0 and emits nothing.
    const int target = std::clamp(m_cur + n, 0, recordCount() - 1);
    const int moved = std::abs(target - m_cur);
    if (moved) {
        m_cur = target;
        notifyCurrent();
    }
    return moved;
}

static bool sameValue(const FieldDef &def, const QVariant &a, const QVariant &b)
{
    // Two nulls are equal, and a null never equals a value. Other values are compared after
    // conversion to the field's type, so int 5 and qlonglong 5 match in an Integer field.
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && !b.isValid();
    switch (def.type) {
    case FieldType::Integer:
        return a.toLongLong() == b.toLongLong();
    case FieldType::Float:
    case FieldType::Currency:
        return a.toDouble() == b.toDouble();
    case FieldType::Boolean:
        return a.toBool() == b.toBool();
    case FieldType::DateTime:
        return a.toDateTime() == b.toDateTime();
    case FieldType::String:
        return a.toString() == b.toString();
    }
    return false;
}

int MemTable::findRow(QStringView fieldName, const QVariant &value) const
{
    const int fi = requireField(fieldName);
    const FieldDef &def = m_fields.at(fi);
    const int slot = slotOf(fi);
    // An indexed Integer data field answers by hash look-up. A null key or one that does not
    // convert to an integer gives -1 rather than throwing.
    if (slot >= 0 && def.type == FieldType::Integer) {
        if (const Index *ix = indexFor(slot)) {
            if (!value.isValid())
                return -1;
            bool ok = false;
            const qint64 key = value.toLongLong(&ok);
            if (!ok)
                return -1;
            return ix->firstRow.value(key, -1);
        }
    }
    // Without an index, the value is first coerced as setValue would store it, so the string "12"
    // matches an Integer 12. A value the field cannot hold matches no row. The scan uses resolve,
    // so lookup and calculated fields can be searched, and the first match wins, as with the
    // index.
    QVariant probe;
    try {
        probe = coerce(def, value);
    } catch (const AppError &) {
        return -1;
    }
    for (int r = 0; r < recordCount(); ++r) {
        if (sameValue(def, resolve(m_rows[size_t(r)].values, fi), probe))
            return r;
    }
    return -1;
}

bool MemTable::locate(QStringView fieldName, const QVariant &value)
{
    if (!isOpen())
        return false;
    // Unlike findRow, this settles a pending edit and moves the cursor, emitting currentChanged
    // only when the row differs.
    checkBrowseMode();
    const int row = findRow(fieldName, value);
    if (row < 0)
        return false;
    if (row != m_cur) {
        m_cur = row;
        notifyCurrent();
    }
    return true;
}

MemTable::Bookmark MemTable::bookmark() const
{
    // RecIds are assigned from 1 upward, so the 0 returned when there is no current row never
    // names a record.
    return (m_cur >= 0 && m_cur < recordCount()) ? m_rows[size_t(m_cur)].recId : 0;
}

int MemTable::rowOfRecId(int recId) const
{
    // Rows are always in ascending RecId order: appends go to the end with a
    // growing counter, loads number 1..n, deletes keep the order.
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), recId, [](const Row &r, int id) { return r.recId < id; });
    // lower_bound lands on the first row whose RecId is not less than the one sought; any other id
    // there means no stored row has it.
    if (it == m_rows.end() || it->recId != recId)
        return -1;
    return int(it - m_rows.begin());
}

bool MemTable::gotoBookmark(Bookmark b)
{
    // A RecId with no row returns false and leaves the cursor and any edit untouched. On success,
    // setCurrentRow also posts or cancels a pending edit.
    const int row = rowOfRecId(b);
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

void MemTable::requireBrowse(const char *what)
{
    if (!isOpen())
        throw AppError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
    Q_UNUSED(what);
}

void MemTable::append()
{
    requireBrowse("append");
    checkBrowseMode();
    // The buffer starts as one null per data slot and has no RecId; m_editRow -1 marks that it
    // belongs to no stored row. The row and its RecId are created only by post.
    m_buf = Row();
    m_buf.values.assign(size_t(m_dataFields.size()), QVariant());
    m_editRow = -1;
    m_modified = false;
    setState(State::Insert);
    if (!controlsDisabled())
        emit bufferChanged();
}

void MemTable::edit()
{
    requireBrowse("edit");
    if (isEditing())
        return;
    if (m_rows.empty()) {
        // Editing an empty table starts a new record, as data-aware controls expect.
        append();
        return;
    }
    // Relies on m_cur pointing at a row whenever rows exist. The buffer is a copy, so m_rows is
    // unchanged until post, while valueAt serves m_editRow from the buffer.
    m_buf = m_rows[size_t(m_cur)];
    m_editRow = m_cur;
    m_modified = false;
    setState(State::Edit);
}

void MemTable::post()
{
    if (m_state == State::Insert) {
        const int row = recordCount();
        // Announced before the push, so a model hears rowAboutToBeInserted while the row does not
        // exist yet.
        const bool heard = announceRowChange();
        if (heard)
            emit rowAboutToBeInserted(row);
        // The next RecId goes on a row appended at the end, which keeps rows in the ascending
        // RecId order that rowOfRecId relies on.
        m_buf.recId = ++m_lastId;
        m_rows.push_back(std::move(m_buf));
        m_buf = Row();
        m_cur = row;
        m_modified = false;
        // The new row is added to the clean indexes directly instead of marking every index dirty.
        indexAppended(m_cur);
        // Browse before the report: whoever hears it may read the current record.
        enterState(State::Browse);
        if (heard) {
            emit rowInserted(row);
            emit stateChanged();
            emit currentChanged(m_cur);
        }
    } else if (m_state == State::Edit) {
        Row &row = m_rows[size_t(m_editRow)];
        // Only an index whose key changed needs rebuilding; dropping all of them
        // would make a merge that edits many records quadratic.
        for (Index &ix : m_indexes) {
            // Uses an Integer definition because indexes exist only on Integer fields.
            if (!sameValue(FieldDef::data({}, FieldType::Integer), row.values[size_t(ix.slot)],
                           m_buf.values[size_t(ix.slot)]))
                ix.dirty = true;
        }
        const int changed = m_editRow;
        const bool heard = announceRowChange();
        // Only the values are moved back, so the stored row keeps its RecId.
        row.values = std::move(m_buf.values);
        m_buf = Row();
        m_editRow = -1;
        m_modified = false;
        setState(State::Browse);
        if (heard)
            emit rowChanged(changed);
    }
}

void MemTable::cancel()
{
    if (!isEditing())
        return;
    // Dropping the buffer restores the record, since edits never touched m_rows; currentChanged
    // lets views reread the original values.
    m_buf = Row();
    m_editRow = -1;
    m_modified = false;
    setState(State::Browse);
    if (!controlsDisabled()) {
        emit bufferChanged();
        emit currentChanged(m_cur);
    }
}

void MemTable::checkBrowseMode()
{
    if (!isEditing())
        return;
    // An edit with no setValue is cancelled rather than posted, so an append with no changes adds
    // no empty record.
    if (m_modified)
        post();
    else
        cancel();
}

void MemTable::remove()
{
    requireBrowse("delete");
    // In Insert the unsaved record is discarded and no row is deleted. In Edit the edit is
    // dropped, not posted, before the current row goes.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_rows.empty())
        throw AppError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(m_name));
    const int row = m_cur;
    const bool heard = announceRowChange();
    if (heard)
        emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    // Deleting shifts the positions of later rows, so every index needs a rebuild.
    invalidateIndexes();
    // The cursor keeps its position, which now holds the next record, or steps back when the last
    // row went: deleting row 4 of five leaves m_cur at 3.
    if (m_rows.empty())
        m_cur = -1;
    else if (m_cur >= recordCount())
        m_cur = recordCount() - 1;
    if (heard) {
        emit rowRemoved(row);
        emit currentChanged(m_cur);
    }
}

QVariant MemTable::dataValue(const std::vector<QVariant> &data, int fieldIndex) const
{
    // Reads a data field's slot directly, with no lookup or calculation.
    return data[size_t(slotOf(fieldIndex))];
}

QVariant MemTable::resolve(const std::vector<QVariant> &data, int fi) const
{
    const FieldDef &def = m_fields.at(fi);
    switch (def.kind) {
    case FieldKind::Data:
        return data[size_t(slotOf(fi))];
    case FieldKind::Lookup: {
        if (!def.lookupTable || !def.lookupTable->isOpen())
            return {};
        // The key field is resolved in turn, so it may itself be a lookup or calculated field.
        // findRow in the other table can then use that table's index.
        const QVariant key = resolve(data, requireField(def.keyField));
        if (!key.isValid())
            return {};
        const int row = def.lookupTable->findRow(def.lookupKeyField, key);
        if (row < 0)
            return {};
        return def.lookupTable->valueAt(row, def.lookupResultField);
    }
    case FieldKind::Calculated: {
        // Each read runs onCalcFields over a fresh set of calc slots and returns only this field's
        // slot. A slot the handler leaves unset reads as null, as does every calculated field when
        // no handler is set.
        std::vector<QVariant> calc(size_t(m_calcFields.size()));
        if (onCalcFields) {
            CalcRecord rec(*this, data, calc);
            onCalcFields(rec);
        }
        return calc[size_t(m_calcSlot.at(fi))];
    }
    }
    return {};
}

QVariant MemTable::value(QStringView fieldName) const
{
    const int fi = requireField(fieldName);
    // While editing, reads come from the buffer, so lookup and calculated fields reflect unposted
    // changes.
    if (isEditing())
        return resolve(m_buf.values, fi);
    if (m_cur < 0)
        return {};
    return resolve(m_rows[size_t(m_cur)].values, fi);
}

void MemTable::setValue(QStringView fieldName, const QVariant &v)
{
    const int fi = requireField(fieldName);
    if (!isEditing())
        throw AppError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_name));
    // Only data fields have a slot to write, so lookup and calculated fields throw. coerce can
    // throw before m_modified is set, leaving the buffer unchanged.
    const int slot = slotOf(fi);
    if (slot < 0)
        throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(m_fields.at(fi).name));
    m_buf.values[size_t(slot)] = coerce(m_fields.at(fi), v);
    m_modified = true;
    if (!controlsDisabled())
        emit bufferChanged();
}

int MemTable::asInteger(QStringView field) const
{
    const QVariant v = value(field);
    if (!v.isValid())
        return 0;
    // Doubles round to nearest, with halves away from zero, so 2.5 gives 3. Strings must parse in
    // full after trimming, and a null reads as 0.
    if (v.typeId() == QMetaType::Double)
        return int(std::lround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const int i = v.toString().trimmed().toInt(&ok);
        if (!ok)
            throw conversionError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return i;
    }
    return v.toInt();
}

double MemTable::asFloat(QStringView field) const
{
    const QVariant v = value(field);
    if (!v.isValid())
        return 0.0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Strings are parsed with the default locale here, whereas coerce uses the C locale.
        const double d = QLocale().toDouble(v.toString(), &ok);
        if (!ok)
            throw conversionError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return d;
    }
    return v.toDouble();
}

QString MemTable::asString(QStringView field) const
{
    const int fi = requireField(field);
    const QVariant v = value(field);
    if (!v.isValid())
        return QString();
    // Floats go through formatFloat with the locale's decimal point and date-times use the
    // locale's short format. Other types use QVariant's own text.
    switch (m_fields.at(fi).type) {
    case FieldType::Float:
    case FieldType::Currency:
        return formatFloat(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        return QLocale().toString(v.toDateTime(), QLocale::ShortFormat);
    default:
        return v.toString();
    }
}

int MemTable::recId() const
{
    // The record being inserted has no RecId yet.
    if (m_state == State::Insert)
        return 0;
    return m_cur >= 0 ? m_rows[size_t(m_cur)].recId : 0;
}

QVariant MemTable::valueAt(int row, int fi) const
{
    if (row < 0 || row >= recordCount() || fi < 0 || fi >= m_fields.size())
        return {};
    // The row being edited is served from the buffer, so views show unposted changes. An
    // out-of-range row or field gives null instead of throwing.
    if (isEditing() && row == m_editRow)
        return resolve(m_buf.values, fi);
    return resolve(m_rows[size_t(row)].values, fi);
}

QVariant MemTable::valueAt(int row, QStringView field) const
{
    // Unlike the numeric overload, an unknown field name throws through requireField.
    return valueAt(row, requireField(field));
}

int MemTable::recIdAt(int row) const
{
    if (row < 0 || row >= recordCount())
        return 0;
    return m_rows[size_t(row)].recId;
}

void MemTable::disableControls()
{
    // Each call needs a matching enableControls; the count lets suspensions nest.
    ++m_disabled;
}

void MemTable::enableControls()
{
    if (m_disabled == 0)
        return;
    // Only the call that brings the count to zero resumes the views. It emits modelReset if
    // anything changed meanwhile, then stateChanged and currentChanged in any case. A call with
    // the count already at zero is ignored.
    if (--m_disabled == 0) {
        const bool reset = m_pendingReset;
        m_pendingReset = false;
        if (reset)
            emit modelReset();
        emit stateChanged();
        emit currentChanged(m_cur);
    }
}

void MemTable::replaceRecords(std::vector<std::vector<QVariant>> rows)
{
    // Close and reopen: records and the RecId counter start anew.
    beginReset();
    m_rows.clear();
    m_buf = Row();
    m_editRow = -1;
    m_modified = false;
    m_rows.reserve(rows.size());
    int id = 0;
    for (auto &values : rows) {
        // Short rows are padded with nulls and long ones cut to the data-field count, so every row
        // holds one value per slot.
        values.resize(size_t(m_dataFields.size()));
        m_rows.push_back(Row{++id, std::move(values)});
    }
    m_lastId = id;
    m_cur = m_rows.empty() ? -1 : 0;
    invalidateIndexes();
    // Set directly rather than through setState, so stateChanged is emitted exactly once, after
    // the reset, even when the state was already Browse.
    m_state = State::Browse;
    endReset();
    if (!controlsDisabled())
        emit stateChanged();
}

static QString validIntegerText(const QString &s, bool *ok)
{
    // Decimal integer, optional sign, surrounding blanks tolerated.
    const QString t = s.trimmed();
    // Returns the trimmed text and sets *ok to whether it parses as a base-10 64-bit integer.
    t.toLongLong(ok, 10);
    return t;
}

QVariant MemTable::coerce(const FieldDef &def, const QVariant &value)
{
    // A null stays null for every field type.
    if (!value.isValid())
        return {};
    switch (def.type) {
    case FieldType::String: {
        // Byte arrays go through Cp1251::decode, and all text through Cp1251::normalize. A
        // positive size then caps the length: size 3 turns "abcdef" into "abc".
        QString s = value.typeId() == QMetaType::QByteArray ? Cp1251::decode(value.toByteArray()) : value.toString();
        s = Cp1251::normalize(s);
        if (def.size > 0 && s.size() > def.size)
            s.truncate(def.size);
        return s;
    }
    case FieldType::Integer: {
        qint64 v = 0;
        bool ok = false;
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // Range first: converting a double beyond qint64 is undefined.
            ok = std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= 2147483648.0;
            v = ok ? qint64(d) : 0;
            break;
        }
        case QMetaType::QString: {
            const QString t = validIntegerText(value.toString(), &ok);
            // The trimmed text is parsed again, so ok and v come from this parse.
            v = t.toLongLong(&ok, 10);
            break;
        }
        case QMetaType::Bool:
            v = value.toBool() ? 1 : 0;
            ok = true;
            break;
        default:
            v = value.toLongLong(&ok);
            break;
        }
        // Every path ends in the 32-bit range check, so a 64-bit value such as 5000000000 throws.
        if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            throw conversionError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
        return QVariant(int(v));
    }
    case FieldType::Float:
    case FieldType::Currency: {
        bool ok = false;
        double d = 0;
        // Strings are read in the C locale, so the decimal separator is a dot whatever the user's
        // locale.
        if (value.typeId() == QMetaType::QString)
            d = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        else
            d = value.toDouble(&ok);
        if (!ok)
            throw conversionError(QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
        return QVariant(d);
    }
    case FieldType::Boolean: {
        // Strings accept true or false in any case with surrounding blanks, or any number in the C
        // locale with nonzero meaning true, so "0.0" is false and "2" is true.
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            if (t == u"true")
                return true;
            if (t == u"false")
                return false;
            bool ok = false;
            const double d = QLocale::c().toDouble(t, &ok);
            if (!ok)
                throw conversionError(QStringLiteral("'%1' is not a valid boolean value").arg(value.toString()));
            return d != 0.0;
        }
        return value.toBool();
    }
    case FieldType::DateTime: {
        // A date becomes midnight of that day. Every other type, strings included, throws.
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime();
        throw conversionError(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
    }
    }
    return {};
}
