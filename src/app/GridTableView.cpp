#include "app/GridTableView.h"

#include "app/EmptyViewText.h"
#include "app/TableModel.h"

GridTableView::GridTableView(QWidget *parent) : QTableView(parent)
{
}

void GridTableView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void GridTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    paintEmptyViewText(this, m_emptyText);
}

void GridTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_redirecting || !current.isValid() || current.data(TableModel::FocusableRole) != QVariant(false))
        return;
    // The nearest focusable cell, looking right first (the way Tab goes).
    const int columns = current.model()->columnCount(current.parent());
    QModelIndex target;
    for (int d = 1; d < columns && !target.isValid(); ++d) {
        for (int c : {current.column() + d, current.column() - d}) {
            const QModelIndex idx = current.siblingAtColumn(c);
            if (idx.isValid() && !isColumnHidden(c) && idx.data(TableModel::FocusableRole) != QVariant(false)) {
                target = idx;
                break;
            }
        }
    }
    if (!target.isValid())
        return;
    m_redirecting = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    m_redirecting = false;
}
