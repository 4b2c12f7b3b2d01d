/*
 * QTreeView for grouped rows. With group rows spanned, each child of the root index is drawn,
 * hit-tested and navigated as one cell across all columns, while the rows under it behave as grid
 * cells. m_keyColumn remembers the column of the last current non-group cell, so that vertical
 * moves and entering a group keep the cursor in that column. Left and Right expand, collapse or
 * enter a group row; on an item row they step through the cells with GridKeys::nextCellInRow and
 * climb to the group from the first cell. Space or Enter toggles a group.
 */
#include "app/GridTreeView.h"

#include "app/EmptyViewText.h"
#include "app/GridAccessible.h"
#include "app/GridKeys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

GridTreeView::GridTreeView(QWidget *parent) : QTreeView(parent)
{
    GridAccessible::install();
    setTabKeyNavigation(false);
}

void GridTreeView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void GridTreeView::setGroupRowsSpanned(bool on)
{
    m_groupRowsSpanned = on;
    viewport()->update();
}

bool GridTreeView::isSpannedRow(const QModelIndex &index) const
{
    // Every direct child of the root index counts as a group row, whether or not it has children.
    return m_groupRowsSpanned && index.isValid() && index.parent() == rootIndex();
}

QRect GridTreeView::visualRect(const QModelIndex &index) const
{
    if (!isSpannedRow(index))
        return QTreeView::visualRect(index);
    // Column 0's rect gives the row's left, top and bottom edges; an empty rect means the row is
    // not shown and is returned unchanged.
    const QRect first = QTreeView::visualRect(index.siblingAtColumn(0));
    if (first.isEmpty())
        return first;
    // Header length minus offset is the right edge of the last column in viewport coordinates, so
    // the rect reaches past every column.
    const int right = header()->length() - header()->offset();
    return QRect(QPoint(first.left(), first.top()), QPoint(right - 1, first.bottom()));
}

QModelIndex GridTreeView::indexAt(const QPoint &point) const
{
    const QModelIndex index = QTreeView::indexAt(point);
    // A click anywhere on a group row maps to its column 0 index, matching the spanned drawing.
    return isSpannedRow(index) ? index.siblingAtColumn(0) : index;
}

void GridTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!isSpannedRow(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The branch, then the first column's cell over the rest of the row.
    const QModelIndex first = index.siblingAtColumn(0);
    QStyleOptionViewItem opt = option;
    // OnlyOne makes the style draw a single item covering the whole row.
    opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    if (selectionModel() && selectionModel()->isSelected(first))
        opt.state |= QStyle::State_Selected;
    if (!(model()->flags(first) & Qt::ItemIsEnabled))
        opt.state &= ~QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    // The group row shows focus when the view or its viewport has focus and the current index is
    // in any column of this row.
    const bool focusRow = (hasFocus() || viewport()->hasFocus()) && current.isValid() && current.row() == first.row() &&
        current.parent() == first.parent();
    // The caller's HasFocus is cleared here and set again below from focusRow alone.
    opt.state &= ~QStyle::State_HasFocus;

    // Coordinates follow horizontal scrolling: offset 40 and length 500 give a row from -40 to
    // 460.
    const int left = -header()->offset();
    const int right = header()->length() - header()->offset();
    const int indent = rootIsDecorated() ? indentation() : 0;
    const int y = option.rect.y();
    const int h = option.rect.height();
    const QRect branches(left, y, indent, h);
    if (indent > 0) {
        opt.rect = branches;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
        drawBranches(painter, branches, first);
    }
    opt.rect = QRect(left + indent, y, right - left - indent, h);
    // Focus is drawn on the cell unless allColumnsShowFocus is set; in that case one focus frame
    // below covers the whole row, branch strip included.
    if (focusRow && !allColumnsShowFocus())
        opt.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(first)->paint(painter, opt, first);

    if (focusRow && allColumnsShowFocus()) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = QRect(left, y, right - left, h);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = option.palette.color(
            QPalette::Normal, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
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
    // The branch strip of a selected item row is still filled with the highlight, so full-row
    // selection has no gap at the left edge.
    if (selectionModel() && selectionModel()->isSelected(index) && selectionBehavior() == SelectRows)
        painter->fillRect(rect,
                          palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
}

QModelIndex GridTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return QTreeView::moveCursor(cursorAction, modifiers);
    switch (cursorAction) {
    case MoveLeft:
    case MoveRight: {
        // `right` is flipped in a right-to-left layout, so there MoveRight acts as the leftward
        // move (collapse, previous column).
        const bool right = (cursorAction == MoveRight) != (layoutDirection() == Qt::RightToLeft);
        if (isSpannedRow(current)) {
            const QModelIndex group = current.siblingAtColumn(0);
            // A group without children neither expands nor can be entered; the cursor stays put.
            if (!model()->hasChildren(group))
                return current;
            // The first Right expands the group. A second Right enters it at the first child, in
            // m_keyColumn if that column exists and is shown, otherwise in column 0.
            if (right && !isExpanded(group)) {
                expand(group);
                return current;
            }
            if (right) {
                const QModelIndex first = model()->index(0, 0, group);
                const QModelIndex keep = first.siblingAtColumn(m_keyColumn);
                return keep.isValid() && !isColumnHidden(m_keyColumn) ? keep : first;
            }
            // Left collapses an open group and keeps the cursor on it; on a closed group it does
            // nothing.
            if (isExpanded(group))
                collapse(group);
            return current;
        }
        const QModelIndex next = GridKeys::nextCellInRow(header(), current, right ? 1 : -1);
        if (next.isValid())
            return next;
        // Left of the first cell: up to the row's group.
        if (!right && current.parent().isValid() && current.parent() != rootIndex())
            return current.parent().siblingAtColumn(0);
        return current;
    }
    default:
        break;
    }
    // Other moves use QTreeView's result, then land on column 0 of a group row or on m_keyColumn
    // of an item row. Moving down from column 3 of one item lands in column 3 of the next.
    const QModelIndex moved = QTreeView::moveCursor(cursorAction, modifiers);
    if (!moved.isValid())
        return moved;
    if (isSpannedRow(moved))
        return moved.siblingAtColumn(0);
    const QModelIndex keep = moved.siblingAtColumn(m_keyColumn);
    return keep.isValid() && !isColumnHidden(m_keyColumn) ? keep : moved;
}

void GridTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // Group rows leave m_keyColumn alone, so passing through one keeps the column chosen on item
    // rows.
    if (current.isValid() && !isSpannedRow(current))
        m_keyColumn = current.column();
}

void GridTreeView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool toggle =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // KeypadModifier is masked off, so keypad Enter still toggles; any other modifier leaves the
    // key to QTreeView.
    if (toggle && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isSpannedRow(current) &&
        model()->hasChildren(current.siblingAtColumn(0))) {
        const QModelIndex group = current.siblingAtColumn(0);
        setExpanded(group, !isExpanded(group));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
