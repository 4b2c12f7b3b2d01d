#include "app/TableCursorLink.h"

#include "app/Application.h"
#include "app/TableModel.h"
#include "data/MemTable.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QItemSelectionModel>
#include <QTreeView>

TableCursorLink::TableCursorLink(QAbstractItemView *view, TableModel *model, IndexOfRow indexOfRow)
    : QObject(view), m_view(view), m_model(model), m_table(model->table()), m_indexOfRow(std::move(indexOfRow))
{
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { viewCurrentChanged(current); });
    connect(m_table, &MemTable::currentChanged, this, &TableCursorLink::tableCurrentChanged);
}

TableCursorLink::~TableCursorLink() = default;

QModelIndex TableCursorLink::viewIndexOf(int row, int column) const
{
    if (!m_view || row < 0)
        return {};
    if (m_indexOfRow)
        return m_indexOfRow(row, column);
    // Walk down the proxy chain to the table model, then map the index back up.
    QList<const QAbstractProxyModel *> chain;
    const QAbstractItemModel *m = m_view->model();
    while (auto proxy = qobject_cast<const QAbstractProxyModel *>(m)) {
        chain.prepend(proxy);
        m = proxy->sourceModel();
    }
    if (m != m_model || row >= m_model->rowCount())
        return {};
    QModelIndex idx = m_model->index(row, 0);
    for (const QAbstractProxyModel *proxy : std::as_const(chain))
        idx = proxy->mapFromSource(idx);
    if (!idx.isValid())
        return {};
    const QModelIndex withColumn = idx.siblingAtColumn(column);
    return withColumn.isValid() ? withColumn : idx;
}

void TableCursorLink::viewCurrentChanged(const QModelIndex &current)
{
    // While the model passes on a change of the table, the table's cursor is
    // already where it belongs; the view follows it afterwards.
    if (m_syncing || m_model->isFollowingTable() || !current.isValid())
        return;
    const QVariant row = current.data(TableModel::TableRowRole);
    if (!row.isValid())
        return; // a group row
    if (row.toInt() == m_table->currentRow() && !m_table->isEditing())
        return;
    // Leaving a record posts its edit, which may fail; the error is reported here,
    // not unwound through the selection model.
    m_syncing = true;
    Application::guarded([&] {
        if (row.toInt() != m_table->currentRow())
            m_table->setCurrentRow(row.toInt());
    });
    m_syncing = false;
}

void TableCursorLink::tableCurrentChanged(int row)
{
    if (m_syncing || !m_view || m_table->controlsDisabled())
        return;
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && current.data(TableModel::TableRowRole) == QVariant(row))
        return;
    const int column = current.isValid() ? current.column() : 0;
    const QModelIndex target = viewIndexOf(row, column);
    if (!target.isValid())
        return;
    if (!m_scroll) {
        // Without scrolling, a row inside a collapsed group stays out of sight:
        // leave the view's current row alone rather than open the group.
        if (auto tree = qobject_cast<QTreeView *>(m_view.data())) {
            for (QModelIndex p = target.parent(); p.isValid(); p = p.parent()) {
                if (!tree->isExpanded(p))
                    return;
            }
        }
    }
    m_syncing = true;
    const bool autoScroll = m_view->hasAutoScroll();
    if (!m_scroll)
        m_view->setAutoScroll(false);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (m_view->selectionBehavior() == QAbstractItemView::SelectRows)
        flags |= QItemSelectionModel::Rows;
    m_view->selectionModel()->setCurrentIndex(target, flags);
    m_view->setAutoScroll(autoScroll);
    m_syncing = false;
}

void TableCursorLink::syncViewToTable()
{
    tableCurrentChanged(m_table->currentRow());
}
