#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPointer>

#include <functional>

class MemTable;
class QAbstractItemView;
class TableModel;

// Keeps a table's current record and a view's current row in step, both ways.
// The view may show the TableModel itself, proxies over it, or any model whose
// indexes answer TableModel::TableRowRole; `indexOfRow` maps a table row to the
// view's index for models that are not proxies.
class TableCursorLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableCursorLink)

public:
    using IndexOfRow = std::function<QModelIndex(int row, int column)>;

    TableCursorLink(QAbstractItemView *view, TableModel *model, IndexOfRow indexOfRow = {});
    ~TableCursorLink() override;

    // Whether moves of the table scroll the view to the new current row (and so
    // open collapsed groups); on by default.
    void setScrollToCurrent(bool on) { m_scroll = on; }
    // Moves the view to the table's current record now.
    void syncViewToTable();

private:
    void viewCurrentChanged(const QModelIndex &current);
    void tableCurrentChanged(int row);
    QModelIndex viewIndexOf(int row, int column) const;

    QPointer<QAbstractItemView> m_view;
    TableModel *m_model;
    MemTable *m_table;
    IndexOfRow m_indexOfRow;
    bool m_scroll = true;
    bool m_syncing = false;
};
