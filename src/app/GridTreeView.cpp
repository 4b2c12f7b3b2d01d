#include "app/GridTreeView.h"

#include "app/EmptyViewText.h"

#include <QPainter>

GridTreeView::GridTreeView(QWidget *parent) : QTreeView(parent)
{
}

void GridTreeView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void GridTreeView::spanTopLevelRows()
{
    if (!model())
        return;
    const int n = model()->rowCount(rootIndex());
    for (int r = 0; r < n; ++r)
        setFirstColumnSpanned(r, rootIndex(), true);
}

void GridTreeView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    paintEmptyViewText(this, m_emptyText);
}

void GridTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // Item rows have no branch to draw; skipping the style here keeps scrolling
    // through many thousands of rows cheap. Group rows get the style's arrow.
    if (!rootIsDecorated() || model()->hasChildren(index) || !index.parent().isValid()) {
        QTreeView::drawBranches(painter, rect, index);
        return;
    }
    if (selectionModel() && selectionModel()->isSelected(index) && selectionBehavior() == SelectRows)
        painter->fillRect(rect,
                          palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
}
