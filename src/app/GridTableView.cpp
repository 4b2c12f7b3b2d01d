/*
 * QTableView subclass that steps in when the current cell changes, when the cursor moves, on edit
 * requests and when an editor closes. When the current cell becomes one whose FocusableRole is
 * false, currentChanged moves the current index to the nearest focusable cell of the same row.
 * m_redirecting guards against the nested currentChanged call that this move causes. Left and
 * Right go through GridKeys::nextCellInRow, edit requests first try GridKeys::editOpenEditor, and
 * Tab inside an editor closes it and moves focus out of the grid.
 */
#include "app/GridTableView.h"

#include "app/EmptyViewText.h"
#include "app/GridAccessible.h"
#include "app/GridKeys.h"
#include "app/TableModel.h"

GridTableView::GridTableView(QWidget *parent) : QTableView(parent)
{
    GridAccessible::install();
    // Tab goes on to the next control; the arrows move between the cells.
    setTabKeyNavigation(false);
}

void GridTableView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    // Repaint at once so the new empty-area text shows.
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
    // Returns early while a redirect is under way, because the setCurrentIndex call below runs
    // currentChanged again.
    if (m_redirecting || !current.isValid() || current.data(TableModel::FocusableRole) != QVariant(false))
        return;
    // The nearest focusable cell, looking right first (the way Tab goes).
    const int columns = current.model()->columnCount(current.parent());
    QModelIndex target;
    // Searches outward by distance d, right before left, in model columns. From column 3 of 6 it
    // tries 4, 2, 5, 1, then 0 (6 is invalid). Hidden columns are skipped.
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
    // NoUpdate moves only the current index and leaves the selection as it was.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    m_redirecting = false;
}

QModelIndex GridTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && (cursorAction == MoveLeft || cursorAction == MoveRight)) {
        const QModelIndex next =
            GridKeys::nextCellInRow(horizontalHeader(), current, cursorAction == MoveRight ? 1 : -1);
        // At the row's end the cursor stays on the current cell instead of wrapping to another
        // row.
        return next.isValid() ? next : current;
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

bool GridTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    int result = GridKeys::editOpenEditor(this, index, trigger, event);
    // 0 and 1 mean the kept editor took the request; only -1 falls through to QTableView's own
    // editing.
    if (result >= 0)
        return result > 0;
    return QTableView::edit(index, trigger, event);
}

void GridTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in an editor leaves the grid as Tab on the grid does.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // Closing with NoHint stops QTableView from moving to a neighbouring cell and opening its
        // editor; focus then passes to the next or previous widget.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        QTableView::focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    QTableView::closeEditor(editor, hint);
}
