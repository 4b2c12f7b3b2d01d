#pragma once

#include "data/ItemMatcher.h"

#include <QAbstractItemModel>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class TableModel;

// Groups the rows of a TableModel by the value of one field (looked-up fields
// included): one top-level row per distinct value, ordered by that value, with the
// records of the group below it in table order. Item rows show the table model's
// columns; a group row shows its value in the first column. Everything is read
// through the table model; an item added to a group that exists or removed from a
// group that keeps others is passed on as such, other changes regroup everything.
class PriceTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceTreeModel)

public:
    PriceTreeModel(TableModel *source, QString groupField, QObject *parent = nullptr);
    ~PriceTreeModel() override;

    TableModel *sourceModel() const { return m_source; }
    int groupCount() const { return int(m_groups.size()); }
    QString groupName(int group) const { return m_groups.at(size_t(group)).name; }
    bool isGroup(const QModelIndex &index) const { return index.isValid() && index.internalId() == 0; }
    // The item index of a table row; invalid for a row the model does not know.
    QModelIndex indexOfTableRow(int row, int column = 0) const;
    // The table row of an item index; -1 for group rows.
    int tableRowOf(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Search: only the items the matcher accepts are shown, groups without any are
    // left out. The texts are read from `textFields` (joined), the ID from `idField`.
    void setSearchFields(QStringList textFields, QString idField);
    // True when the shown rows changed (the model was reset); a query that finds
    // the same items only changes what is highlighted.
    bool setSearch(const ItemMatcher &matcher);
    const ItemMatcher &search() const { return m_search; }
    bool isSearching() const { return m_searching; }
    int matchCount() const { return m_matchCount; }
    // The items the search finds with "Только изменения" off; 0 while not searching.
    int searchMatchCountOfAll() const;
    // Prepares the folded item texts ahead of the first keystroke.
    void prepareSearch();

    // "Только изменения": with it on only the items `isChanged` accepts (by the ID
    // of `idField`) are shown; it narrows the search, which still applies. True
    // when the shown rows changed.
    void setChangedItems(std::function<bool(qint64 id)> isChanged);
    bool setChangesOnly(bool on);
    bool changesOnly() const { return m_changesOnly; }
    // Searching or showing only the changes: the shown rows are a part of all.
    bool isFiltered() const { return m_searching || m_changesOnly; }
    // Rows shown while filtered.
    int shownCount() const { return m_matchCount; }
    // The table rows of the shown items in the order the grid shows them.
    std::vector<int> shownTableRows() const;

    // Sorts the items inside each group by a column's raw value; column -1 brings
    // back the table order. Groups keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Group
    {
        QString name;
        std::vector<int> rows; // table rows in display order
    };

    // The source change announced and not yet reported.
    enum class Pending { None, Remove, Reset };

    void rebuild();
    void build();
    void buildGroups(int groupField);
    QString groupNameOf(int tableRow) const;
    int groupNamed(const QString &name) const; // -1 when there is none
    void sourceAboutToBeReset();
    void sourceReset();
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void sortGroup(Group &g) const;
    QModelIndex sourceIndex(const QModelIndex &index) const;
    QString itemText(int tableRow) const;
    bool rowMatches(int tableRow) const;
    void ensureTexts();
    void dropTexts();
    // With `wider`, the query narrows it: only what it found is looked at again.
    void matchAll(const ItemMatcher *wider);
    void applyFilter();
    void indexGroups();
    bool shown(int tableRow) const;
    void markChanged();
    // Enters or leaves the filtered state after the search or the switch changed.
    void refilter(bool wasFiltered);

    TableModel *m_source;
    QString m_groupField;
    std::vector<Group> m_groups;
    std::vector<int> m_groupOf; // per table row
    std::vector<int> m_posOf; // per table row: position inside its group
    QTimer m_lookupChanged; // coalesces changes of the table a looked-up group name comes from
    Pending m_pending = Pending::None;
    int m_sortColumn = -1;
    // While searching m_groups holds the matching part of m_all.
    ItemMatcher m_search;
    bool m_searching = false;
    std::vector<Group> m_all;
    std::vector<int> m_allGroupOf; // per table row, into m_all
    // The folded texts of every table row cut into words; empty until a search
    // needs them.
    ItemSearchIndex m_index;
    bool textsReady() const { return m_index.size() == int(m_groupOf.size()) && !m_groupOf.empty(); }
    std::vector<char> m_match; // per table row
    // What the last queries found, so that erasing letters needs no new pass.
    struct Found
    {
        QStringList words;
        qint64 id;
        std::vector<char> match;
    };
    std::vector<Found> m_found;
    int m_matchCount = 0;
    // Per table row: changed or new since the previous price list.
    std::vector<char> m_changed;
    std::function<bool(qint64)> m_isChanged;
    bool m_changesOnly = false;
    QStringList m_textFields;
    QString m_idField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
