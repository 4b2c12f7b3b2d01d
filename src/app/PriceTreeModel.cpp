/*
 * Presents the flat item table as a two-level tree: one top row per distinct value of the group
 * field, ordered by collation, with the table's records as its children. Group rows carry internal
 * id 0 and item rows carry their group's position plus one. m_groupOf and m_posOf map each table
 * row to its group and its position in it, so table rows and tree indexes convert both ways.
 * Source signals become matching tree signals: dropping one record from a group that keeps others,
 * or appending to an existing group, is mirrored row by row, and anything else regroups through a
 * reset, with m_pending pairing each begin call with its end. A search and the changes-only switch
 * filter the groups, keeping the full grouping in m_all meanwhile, and matches come from a text
 * index with a cache of recent queries.
 */
#include "app/PriceTreeModel.h"

#include "app/TableModel.h"
#include "data/MemTable.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <numeric>

// Internal ids: 0 marks a group row; an item row carries its group's position + 1.

PriceTreeModel::PriceTreeModel(TableModel *source, QString groupField, QObject *parent)
    : QAbstractItemModel(parent), m_source(source), m_groupField(std::move(groupField))
{
    // Built directly, without reset signals, because nothing can be attached to the model yet.
    build();
    // Reset and removal come as about-to/done pairs: the about-to handlers open a reset or removal
    // on this model and the done handlers close it, so both halves of each pair must stay
    // connected.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &PriceTreeModel::sourceAboutToBeReset);
    connect(source, &QAbstractItemModel::modelReset, this, &PriceTreeModel::sourceReset);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &PriceTreeModel::sourceRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &PriceTreeModel::sourceRowsRemoved);
    connect(source, &QAbstractItemModel::rowsInserted, this, &PriceTreeModel::sourceRowsInserted);
    // A source layout change may move table rows, which m_groupOf, m_posOf and the groups are
    // keyed by, so the whole grouping is built again.
    connect(source, &QAbstractItemModel::layoutChanged, this, &PriceTreeModel::rebuild);
    connect(source, &QAbstractItemModel::dataChanged, this, &PriceTreeModel::sourceDataChanged);

    // Names looked up from another table regroup once that table has settled
    // (a price reload changes it record by record).
    const MemTable *table = source->table();
    // Only a Lookup group field with a lookup table gets the deferred regrouping below; a plain
    // field is regrouped through the source's own signals.
    const int fi = table->fieldIndex(m_groupField);
    if (fi >= 0 && table->field(fi).kind == FieldKind::Lookup && table->field(fi).lookupTable) {
        const MemTable *names = table->field(fi).lookupTable;
        // A single-shot timer with zero interval folds a burst of changes into one rebuild once
        // control returns to the event loop: a reload that changes 200 name records regroups once,
        // not 200 times.
        m_lookupChanged.setSingleShot(true);
        m_lookupChanged.setInterval(0);
        connect(&m_lookupChanged, &QTimer::timeout, this, &PriceTreeModel::rebuild);
        auto later = [this] { m_lookupChanged.start(); };
        connect(names, &MemTable::modelReset, this, later);
        connect(names, &MemTable::rowInserted, this, later);
        connect(names, &MemTable::rowRemoved, this, later);
        connect(names, &MemTable::rowChanged, this, later);
    }
}

PriceTreeModel::~PriceTreeModel() = default;

void PriceTreeModel::rebuild()
{
    // This rebuild already reads the current names, so a queued deferred one would only repeat it.
    m_lookupChanged.stop();
    beginResetModel();
    build();
    endResetModel();
}

// Qt forbids nested begin calls, so nothing is opened while a reset or removal is already open;
// the done handler closes whichever one m_pending records.
void PriceTreeModel::sourceAboutToBeReset()
{
    // The views let go of every row while the records can still be read.
    if (m_pending != Pending::None)
        return;
    m_lookupChanged.stop();
    m_pending = Pending::Reset;
    beginResetModel();
}

void PriceTreeModel::sourceReset()
{
    // No matching about-to call opened a reset, so a complete reset is run here, with its own
    // begin and end.
    if (m_pending != Pending::Reset) {
        rebuild();
        return;
    }
    m_pending = Pending::None;
    build();
    endResetModel();
}

// Only top-level table rows count. One record leaving an unfiltered group that keeps other rows is
// removed in place: with group 2 holding table rows {5, 9, 12}, removing row 9 opens
// beginRemoveRows(index(2, 0), 1, 1).
void PriceTreeModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || m_pending != Pending::None)
        return;
    if (!isFiltered() && first == last && first >= 0 && first < int(m_groupOf.size())) {
        const int g = m_groupOf[size_t(first)];
        if (m_groups[size_t(g)].rows.size() > 1) {
            m_pending = Pending::Remove;
            const int pos = m_posOf[size_t(first)];
            beginRemoveRows(index(g, 0), pos, pos);
            return;
        }
    }
    // A group that empties, or several records: group positions move, so regroup.
    m_lookupChanged.stop();
    m_pending = Pending::Reset;
    beginResetModel();
}

void PriceTreeModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // m_pending is cleared before any branch, so the next source signal starts from a clean state.
    const Pending was = m_pending;
    m_pending = Pending::None;
    if (was == Pending::Reset) {
        build();
        endResetModel();
        return;
    }
    // No about-to call opened anything, so a complete reset is run instead.
    if (was != Pending::Remove) {
        rebuild();
        return;
    }
    Q_ASSERT(first == last);
    Q_UNUSED(last);
    // The record leaves its group and the members after it move up one place: in {5, 9, 12},
    // removing 9 at position 1 takes 12 from position 2 to 1.
    Group &group = m_groups[size_t(m_groupOf[size_t(first)])];
    const int pos = m_posOf[size_t(first)];
    group.rows.erase(group.rows.begin() + pos);
    for (int p = pos; p < int(group.rows.size()); ++p)
        --m_posOf[size_t(group.rows[size_t(p)])];
    // Records after the removed one move up a row in the table.
    dropTexts();
    // Every table row number above the removed one drops by one, both in the per-row maps (by
    // erasing the entry) and inside the groups: row 12 becomes 11.
    m_groupOf.erase(m_groupOf.begin() + first);
    m_posOf.erase(m_posOf.begin() + first);
    for (Group &g : m_groups) {
        for (int &r : g.rows) {
            if (r > first)
                --r;
        }
    }
    // Closed only after all bookkeeping, so views that read the model in response see a consistent
    // state.
    endRemoveRows();
}

void PriceTreeModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // A record appended to a group that exists, with the table order kept, goes
    // straight in; a new group or a sorted group regroups.
    if (m_pending != Pending::None || isFiltered() || first != last || first != int(m_groupOf.size()) ||
        m_sortColumn >= 0 || m_groups.empty()) {
        rebuild();
        return;
    }
    // The group is found by its name; a name with no group yet needs a new top row in sorted
    // position, so it regroups.
    const int g = groupNamed(groupNameOf(first));
    if (g < 0) {
        rebuild();
        return;
    }
    Group &group = m_groups[size_t(g)];
    const int pos = int(group.rows.size());
    // begin comes before the row is added, as Qt requires, at the end of the group because table
    // order is kept.
    beginInsertRows(index(g, 0), pos, pos);
    group.rows.push_back(first);
    // The text index has no entry for the new row, so it is built again on the next search.
    dropTexts();
    m_groupOf.push_back(g);
    m_posOf.push_back(pos);
    endInsertRows();
}

// Returns the group field's value as text, which for a Lookup field is the looked-up name; an
// empty string when the field does not exist.
QString PriceTreeModel::groupNameOf(int tableRow) const
{
    const int fi = m_source->table()->fieldIndex(m_groupField);
    return fi >= 0 ? m_source->fieldValue(tableRow, fi).toString() : QString();
}

// Linear scan; -1 when no group has this name.
int PriceTreeModel::groupNamed(const QString &name) const
{
    for (int g = 0; g < int(m_groups.size()); ++g) {
        if (m_groups[size_t(g)].name == name)
            return g;
    }
    return -1;
}

// Clears and regroups everything without emitting signals; callers wrap it in a reset or call it
// before any view is attached.
void PriceTreeModel::build()
{
    const MemTable *table = m_source->table();
    const int n = m_source->rowCount();
    m_groups.clear();
    m_all.clear();
    dropTexts();
    m_groupOf.assign(size_t(n), 0);
    m_posOf.assign(size_t(n), 0);
    const int fi = table->fieldIndex(m_groupField);
    // With no records there are no groups; with records but no such field they all stay in one
    // unnamed group, in table order.
    if (n == 0 || fi < 0) {
        if (n > 0) { // no such field: one group holds everything
            m_groups.push_back(Group{QString(), std::vector<int>(size_t(n))});
            std::iota(m_groups[0].rows.begin(), m_groups[0].rows.end(), 0);
            for (int r = 0; r < n; ++r)
                m_posOf[size_t(r)] = r;
        }
    } else {
        buildGroups(fi);
    }
    // While a filter is on, the full grouping goes aside into m_all, the matches and the changed
    // flags are computed again for every record, and only then are the visible groups cut from it.
    if (isFiltered()) {
        m_all = std::move(m_groups);
        m_allGroupOf = m_groupOf;
        if (m_searching) {
            ensureTexts();
            matchAll(nullptr);
        }
        if (m_changesOnly)
            markChanged();
        applyFilter();
    }
}

// Fills m_groups in order of first appearance, then sorts them by name. For a Lookup field,
// records are grouped by their integer key: the first record with key 7 reads the looked-up name
// and later ones with key 7 reuse that group. Two keys that look up the same name share a group
// through byName.
void PriceTreeModel::buildGroups(int fi)
{
    const MemTable *table = m_source->table();
    const int n = m_source->rowCount();

    // One pass over the records. A looked-up name is resolved once per key value,
    // not once per record.
    const FieldDef &def = table->field(fi);
    const int keyField = def.kind == FieldKind::Lookup ? table->fieldIndex(def.keyField) : -1;
    QHash<QString, int> byName;
    QHash<qint64, int> byKey;
    int nullKeyGroup = -1;
    auto groupFor = [&](const QString &name) {
        auto it = byName.constFind(name);
        if (it != byName.cend())
            return it.value();
        const int g = int(m_groups.size());
        m_groups.push_back(Group{name, {}});
        byName.insert(name, g);
        return g;
    };
    for (int r = 0; r < n; ++r) {
        int g;
        if (keyField >= 0) {
            const QVariant key = m_source->fieldValue(r, keyField);
            bool ok = key.isValid();
            const qint64 k = ok ? key.toLongLong(&ok) : 0;
            // Records without a key value go into one unnamed group, created the first time one is
            // met.
            if (!key.isValid()) {
                if (nullKeyGroup < 0)
                    nullKeyGroup = groupFor(QString());
                g = nullKeyGroup;
            } else if (ok) {
                auto it = byKey.constFind(k);
                if (it != byKey.cend()) {
                    g = it.value();
                } else {
                    g = groupFor(m_source->fieldValue(r, fi).toString());
                    byKey.insert(k, g);
                }
            } else {
                // A key that does not convert to an integer is grouped by its name, read for each
                // such record.
                g = groupFor(m_source->fieldValue(r, fi).toString());
            }
        } else {
            g = groupFor(m_source->fieldValue(r, fi).toString());
        }
        m_groups[size_t(g)].rows.push_back(r);
    }

    // Groups in ascending order of their names.
    QCollator collator;
    // Indices are sorted rather than groups so that the name comparisons stay cheap, then the
    // groups are moved into that order.
    std::vector<int> order(m_groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return collator.compare(m_groups[size_t(a)].name, m_groups[size_t(b)].name) < 0;
    });
    std::vector<Group> sorted;
    sorted.reserve(m_groups.size());
    for (int g : order)
        sorted.push_back(std::move(m_groups[size_t(g)]));
    m_groups = std::move(sorted);

    // The per-row maps are filled only after reordering, since each group's index has changed; an
    // active column sort is applied within each group first.
    for (int g = 0; g < int(m_groups.size()); ++g) {
        Group &group = m_groups[size_t(g)];
        if (m_sortColumn >= 0)
            sortGroup(group);
        for (int p = 0; p < int(group.rows.size()); ++p) {
            m_groupOf[size_t(group.rows[size_t(p)])] = g;
            m_posOf[size_t(group.rows[size_t(p)])] = p;
        }
    }
}

// With no sort column a group goes back to table order. Otherwise invalid values come first in
// ascending order and last in descending. If either value is text, comparison uses numeric
// collation, so "item 2" sorts before "item 10". Values that do not compare as Less keep their
// order, because the sort is stable.
void PriceTreeModel::sortGroup(Group &g) const
{
    if (m_sortColumn < 0) {
        std::sort(g.rows.begin(), g.rows.end());
        return;
    }
    // Keys are read once per row; texts compare by the user's collation.
    struct Key
    {
        int row;
        QVariant value;
    };
    std::vector<Key> keys;
    keys.reserve(g.rows.size());
    for (int r : g.rows)
        keys.push_back({r, m_source->index(r, m_sortColumn).data(TableModel::RawValueRole)});
    QCollator collator;
    collator.setNumericMode(true);
    auto less = [&](const Key &a, const Key &b) {
        if (!a.value.isValid() || !b.value.isValid())
            return !a.value.isValid() && b.value.isValid();
        if (a.value.typeId() == QMetaType::QString || b.value.typeId() == QMetaType::QString)
            return collator.compare(a.value.toString(), b.value.toString()) < 0;
        return QVariant::compare(a.value, b.value) == QPartialOrdering::Less;
    };
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) { return less(b, a); });
    for (size_t i = 0; i < keys.size(); ++i)
        g.rows[i] = keys[i].row;
}

// A column past the last is ignored; -1 passes the check and returns each group to table order.
void PriceTreeModel::sort(int column, Qt::SortOrder order)
{
    if (column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is remembered by its table row, then re-pointed at that row's new
    // position. Group rows give -1 and keep their index, since sorting never reorders the groups.
    const QModelIndexList before = persistentIndexList();
    QList<int> rows;
    rows.reserve(before.size());
    for (const QModelIndex &idx : before)
        rows.append(tableRowOf(idx));

    m_sortColumn = column;
    m_sortOrder = order;
    // The set-aside full grouping is sorted too, so turning the filter off shows the same order.
    for (Group &group : m_all)
        sortGroup(group);
    for (int g = 0; g < int(m_groups.size()); ++g) {
        Group &group = m_groups[size_t(g)];
        sortGroup(group);
        for (int p = 0; p < int(group.rows.size()); ++p)
            m_posOf[size_t(group.rows[size_t(p)])] = p;
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        after.append(rows.at(i) >= 0 ? indexOfTableRow(rows.at(i), before.at(i).column()) : before.at(i));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// First pass: if any changed record now belongs to another group, or its search match flips, the
// grouping is rebuilt with a reset. While filtered, hidden records have group -1, so their group
// name is checked in m_all instead.
void PriceTreeModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                       const QList<int> &roles)
{
    // A record that now belongs to another group, or that now matches the search or
    // no longer does, needs a new grouping.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        if (r < 0 || r >= int(m_groupOf.size()))
            continue;
        // The texts are read again for the next query.
        dropTexts();
        const bool moved = isFiltered() ? groupNameOf(r) != m_all[size_t(m_allGroupOf[size_t(r)])].name ||
                (m_searching && bool(m_match[size_t(r)]) != rowMatches(r))
                                        : groupNameOf(r) != m_groups[size_t(m_groupOf[size_t(r)])].name;
        if (moved) {
            rebuild();
            return;
        }
    }
    // Second pass: the rows of a source range may sit in different groups and positions, so a
    // change is emitted per record; hidden records are skipped.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        if (r < 0 || r >= int(m_groupOf.size()) || m_groupOf[size_t(r)] < 0)
            continue;
        emit dataChanged(indexOfTableRow(r, topLeft.column()), indexOfTableRow(r, bottomRight.column()), roles);
    }
}

// Invalid for rows or columns out of range and for records the filter hides.
QModelIndex PriceTreeModel::indexOfTableRow(int row, int column) const
{
    if (row < 0 || row >= int(m_groupOf.size()) || column < 0 || column >= columnCount())
        return {};
    const int g = m_groupOf[size_t(row)];
    if (g < 0)
        return {};
    return createIndex(m_posOf[size_t(row)], column, quintptr(g + 1));
}

// -1 for group rows, for indexes of other models and for a position beyond the group's current
// size.
int PriceTreeModel::tableRowOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == 0 || index.model() != this)
        return -1;
    const Group &g = m_groups[size_t(index.internalId() - 1)];
    return index.row() < int(g.rows.size()) ? g.rows[size_t(index.row())] : -1;
}

QModelIndex PriceTreeModel::sourceIndex(const QModelIndex &index) const
{
    const int row = tableRowOf(index);
    return row >= 0 ? m_source->index(row, index.column()) : QModelIndex();
}

// Top-level rows are groups; children exist only under column 0 of a group row.
QModelIndex PriceTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < int(m_groups.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= int(m_groups.size()))
        return {};
    if (row >= int(m_groups[size_t(parent.row())].rows.size()))
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

// Item rows point back to their group row at column 0; group rows have no parent.
QModelIndex PriceTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

// Item rows and non-first columns of group rows have no children.
int PriceTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(m_groups[size_t(parent.row())].rows.size());
}

int PriceTreeModel::columnCount(const QModelIndex &) const
{
    return m_source->columnCount();
}

bool PriceTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant PriceTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // A group row shows its name in column 0 only, and only for display, accessible text and the
    // raw value.
    if (index.internalId() == 0) {
        if (index.column() != 0)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case TableModel::RawValueRole:
            return m_groups[size_t(index.row())].name;
        default:
            return {};
        }
    }
    return sourceIndex(index).data(role);
}

void PriceTreeModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    // Painting asks for many roles of a cell at once; the item is found once for all.
    const QModelIndex src = index.isValid() && index.internalId() != 0 ? sourceIndex(index) : QModelIndex();
    // Group rows and indexes with no record fall back to the base class, which asks data() once
    // per role.
    if (!src.isValid()) {
        QAbstractItemModel::multiData(index, roleDataSpan);
        return;
    }
    m_source->multiData(src, roleDataSpan);
}

bool PriceTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QModelIndex src = sourceIndex(index);
    // Edits go to the record in the table; group rows cannot be edited and return false.
    return src.isValid() && m_source->setData(src, value, role);
}

QVariant PriceTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags PriceTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group rows can be selected and expanded but not edited.
    if (index.internalId() == 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Asked several times per row whenever the view lays out its rows: read the
    // column's flags without going through a table index.
    return m_source->columnFlags(index.column());
}

void PriceTreeModel::setSearchFields(QStringList textFields, QString idField)
{
    m_textFields = std::move(textFields);
    m_idField = std::move(idField);
    // The index holds the old fields' texts, so it is built again on the next search.
    dropTexts();
}

// Joins the folded texts of the search fields with a newline between them, so that a word cannot
// run across two fields; a missing field still leaves its newline.
QString PriceTreeModel::itemText(int tableRow) const
{
    const MemTable *table = m_source->table();
    QString out;
    for (int i = 0; i < m_textFields.size(); ++i) {
        if (i > 0)
            out.append(u'\n');
        const int fi = table->fieldIndex(m_textFields.at(i));
        if (fi >= 0)
            ItemMatcher::foldInto(m_source->fieldValue(tableRow, fi).toString(), out);
    }
    return out;
}

void PriceTreeModel::dropTexts()
{
    // Both the index and the cached results are keyed by table row, so anything that renumbers or
    // changes rows has to drop them.
    m_found.clear();
    m_index.clear();
}

// Entry r of the index belongs to table row r; a record whose ID is missing or not an integer gets
// -1.
void PriceTreeModel::ensureTexts()
{
    if (textsReady() || m_groupOf.empty())
        return;
    dropTexts();
    const int n = int(m_groupOf.size());
    const int idField = m_source->table()->fieldIndex(m_idField);
    for (int r = 0; r < n; ++r) {
        bool ok = false;
        const qint64 id = idField >= 0 ? m_source->fieldValue(r, idField).toLongLong(&ok) : -1;
        m_index.append(itemText(r), ok ? id : -1);
    }
}

void PriceTreeModel::prepareSearch()
{
    // Builds the index ahead of the first query, so typing the first letter does not pay for it.
    ensureTexts();
}

bool PriceTreeModel::rowMatches(int tableRow) const
{
    // One row, read afresh (its texts have just changed).
    qint64 id = -1;
    const int idField = m_source->table()->fieldIndex(m_idField);
    // The ID is read only when the matcher has one to compare.
    if (m_search.id() >= 0 && idField >= 0) {
        bool ok = false;
        const qint64 v = m_source->fieldValue(tableRow, idField).toLongLong(&ok);
        id = ok ? v : -1;
    }
    return m_search.matchesText(itemText(tableRow), id);
}

// A query equal in words and ID to a cached one, over the same number of rows, reuses that result
// without reading any text.
void PriceTreeModel::matchAll(const ItemMatcher *wider)
{
    const size_t n = m_groupOf.size();
    for (const Found &f : m_found) {
        if (f.id == m_search.id() && f.words == m_search.words() && f.match.size() == n) {
            m_match = f.match;
            return;
        }
    }
    // Its destructor caches the result on every return below, dropping the oldest once 32 are
    // kept; the cache hit above returns before it exists.
    struct Remember
    {
        PriceTreeModel *m;
        ~Remember()
        {
            constexpr size_t kKept = 32;
            if (m->m_found.size() >= kKept)
                m->m_found.erase(m->m_found.begin());
            m->m_found.push_back({m->m_search.words(), m->m_search.id(), m->m_match});
        }
    } remember{this};
    // Needs a previous result over the same rows; otherwise every row is matched afresh.
    if (wider && m_match.size() == n) {
        // A longer query: only what the shorter one found can still match, and only
        // for the words it did not have. In table order, not group order: the texts
        // are then read front to back, which the memory keeps up with, where jumping
        // between rows waits on each one.
        const ItemSearchIndex::Lookup rest = m_index.lookup(m_search.remainder(*wider));
        for (size_t r = 0; r < n; ++r) {
            if (m_match[r] && !rest.matches(int(r)))
                m_match[r] = 0;
        }
        return;
    }
    m_match.assign(n, 0);
    const ItemSearchIndex::Lookup lookup = m_index.lookup(m_search);
    for (size_t r = 0; r < n; ++r)
        m_match[r] = lookup.matches(int(r)) ? 1 : 0;
}

// Cuts the visible groups from m_all in its order: hidden records get -1 in both maps, groups left
// empty are dropped, and m_matchCount counts the rows still shown.
void PriceTreeModel::applyFilter()
{
    m_groups.clear();
    m_groupOf.assign(m_allGroupOf.size(), -1);
    m_posOf.assign(m_allGroupOf.size(), -1);
    m_matchCount = 0;
    for (const Group &all : m_all) {
        Group part{all.name, {}};
        for (int r : all.rows) {
            if (shown(r))
                part.rows.push_back(r);
        }
        if (part.rows.empty())
            continue;
        const int g = int(m_groups.size());
        for (int p = 0; p < int(part.rows.size()); ++p) {
            m_groupOf[size_t(part.rows[size_t(p)])] = g;
            m_posOf[size_t(part.rows[size_t(p)])] = p;
        }
        m_matchCount += int(part.rows.size());
        m_groups.push_back(std::move(part));
    }
}

// Recomputes both maps from m_groups; records in no group keep the values already there.
void PriceTreeModel::indexGroups()
{
    for (int g = 0; g < int(m_groups.size()); ++g) {
        const Group &group = m_groups[size_t(g)];
        for (int p = 0; p < int(group.rows.size()); ++p) {
            m_groupOf[size_t(group.rows[size_t(p)])] = g;
            m_posOf[size_t(group.rows[size_t(p)])] = p;
        }
    }
}

// Returns whether the rows changed. Clearing an empty search only stores the matcher. Narrowing is
// decided against the previous matcher, which is kept as the wider query.
bool PriceTreeModel::setSearch(const ItemMatcher &matcher)
{
    const bool was = m_searching;
    const bool now = !matcher.isEmpty();
    if (!was && !now) {
        m_search = matcher;
        return false;
    }
    const bool narrowing = was && now && matcher.narrows(m_search);
    const ItemMatcher wider = m_search;
    m_search = matcher;
    if (was && now) {
        // A letter that finds the same items changes only the highlights.
        std::vector<char> before = m_match;
        ensureTexts();
        matchAll(narrowing ? &wider : nullptr);
        if (before == m_match)
            return false;
        if (narrowing) {
            // Rows only go away: the groups that stay keep their rows in the view,
            // with their expansion, and the view is spared a reset.
            emit layoutAboutToBeChanged();
            const std::vector<Group> old = std::move(m_groups);
            applyFilter();
            // Each old group is found again through its first row that is still shown; a group
            // with none maps to -1.
            std::vector<int> groupNow(old.size(), -1);
            for (size_t g = 0; g < old.size(); ++g) {
                for (int r : old[g].rows) {
                    if (shown(r)) {
                        groupNow[g] = m_groupOf[size_t(r)];
                        break;
                    }
                }
            }
            const QModelIndexList from = persistentIndexList();
            QModelIndexList to;
            to.reserve(from.size());
            // Persistent indexes of hidden rows or vanished groups become invalid; the rest follow
            // their rows to the new groups and positions.
            for (const QModelIndex &i : from) {
                QModelIndex now;
                if (i.internalId() == 0) {
                    const int g = groupNow[size_t(i.row())];
                    if (g >= 0)
                        now = createIndex(g, i.column(), quintptr(0));
                } else {
                    const int r = old[size_t(i.internalId() - 1)].rows[size_t(i.row())];
                    if (shown(r))
                        now = createIndex(m_posOf[size_t(r)], i.column(), quintptr(m_groupOf[size_t(r)] + 1));
                }
                to.append(now);
            }
            changePersistentIndexList(from, to);
            emit layoutChanged();
            return true;
        }
        // A changed query that is not narrower can bring rows back, which a layout change cannot
        // describe, so the view is reset.
        beginResetModel();
        applyFilter();
        endResetModel();
        return true;
    }
    // Turning the search on or off changes which rows exist, so it is a reset.
    beginResetModel();
    const bool wasFiltered = isFiltered();
    m_searching = now;
    if (now) {
        ensureTexts();
        matchAll(nullptr);
    }
    refilter(wasFiltered);
    endResetModel();
    return true;
}

// Entering a filter copies the full grouping aside; leaving it restores the grouping and rebuilds
// the positions from it.
void PriceTreeModel::refilter(bool wasFiltered)
{
    if (!wasFiltered && isFiltered()) {
        m_all = m_groups;
        m_allGroupOf = m_groupOf;
    }
    if (isFiltered()) {
        applyFilter();
    } else if (wasFiltered) {
        m_groups = std::move(m_all);
        m_all.clear();
        m_groupOf = m_allGroupOf;
        m_posOf.assign(m_groupOf.size(), 0);
        indexGroups();
        m_matchCount = 0;
    }
}

// Counts matches across every group, including rows the changes-only filter hides.
int PriceTreeModel::searchMatchCountOfAll() const
{
    if (!m_searching)
        return 0;
    // While filtered the grouping of all items is kept aside.
    const std::vector<Group> &all = isFiltered() ? m_all : m_groups;
    int count = 0;
    for (const Group &group : all) {
        for (const int r : group.rows)
            count += r >= 0 && size_t(r) < m_match.size() && m_match[size_t(r)] ? 1 : 0;
    }
    return count;
}

// A record is shown when it passes both the search and the changes-only filter; with changes only,
// a record past the changed flags counts as unchanged.
bool PriceTreeModel::shown(int tableRow) const
{
    const auto r = size_t(tableRow);
    return (!m_searching || m_match[r]) && (!m_changesOnly || (r < m_changed.size() && m_changed[r]));
}

void PriceTreeModel::markChanged()
{
    // The IDs are read once per switch or reload, not per keystroke.
    const size_t n = m_allGroupOf.size();
    // With no callback or no ID field every flag stays 0, so changes only shows nothing.
    m_changed.assign(n, 0);
    const int idField = m_source->table()->fieldIndex(m_idField);
    if (!m_isChanged || idField < 0)
        return;
    for (size_t r = 0; r < n; ++r) {
        bool ok = false;
        const qint64 id = m_source->fieldValue(int(r), idField).toLongLong(&ok);
        m_changed[r] = ok && m_isChanged(id) ? 1 : 0;
    }
}

void PriceTreeModel::setChangedItems(std::function<bool(qint64)> isChanged)
{
    m_isChanged = std::move(isChanged);
    // With changes only off, the callback is stored and read when it is next switched on.
    if (!m_changesOnly)
        return;
    beginResetModel();
    markChanged();
    applyFilter();
    endResetModel();
}

bool PriceTreeModel::setChangesOnly(bool on)
{
    // Setting the current state again returns false and emits nothing.
    if (on == m_changesOnly)
        return false;
    beginResetModel();
    const bool wasFiltered = isFiltered();
    m_changesOnly = on;
    if (!wasFiltered) {
        m_all = m_groups;
        m_allGroupOf = m_groupOf;
    }
    if (on)
        markChanged();
    else
        m_changed.clear();
    // true is passed because the grouping has already been set aside, so refilter cuts visible
    // rows from m_all or, when no filter remains, restores it.
    refilter(true);
    endResetModel();
    return true;
}

// Table rows as the view shows them: group by group, each in its current sort order, leaving out
// rows the filter hides.
std::vector<int> PriceTreeModel::shownTableRows() const
{
    std::vector<int> rows;
    for (const Group &g : m_groups)
        rows.insert(rows.end(), g.rows.begin(), g.rows.end());
    return rows;
}
