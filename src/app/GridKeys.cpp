/*
 * Helpers that the grid views call from their moveCursor and edit overrides. nextCellInRow walks
 * one row in the header's visual column order to find the next cell that takes focus.
 * editOpenEditor sends an edit request to an editor already kept open in the cell instead of
 * letting the view open one.
 */
#include "app/GridKeys.h"

#include "app/TableModel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace GridKeys {

QModelIndex nextCellInRow(const QHeaderView *header, const QModelIndex &index, int direction)
{
    if (!index.isValid() || !header)
        return {};
    // Starts one visual step past the current column and walks in `direction` until it leaves the
    // header's range; visual index 2 with direction -1 tries 1, then 0, then stops.
    for (int v = header->visualIndex(index.column()) + direction; v >= 0 && v < header->count(); v += direction) {
        const int column = header->logicalIndex(v);
        if (header->isSectionHidden(column))
            continue;
        const QModelIndex next = index.siblingAtColumn(column);
        // Only an explicit false in FocusableRole skips a cell; an unset role gives an invalid
        // QVariant, which counts as focusable.
        if (next.isValid() && next.data(TableModel::FocusableRole) != QVariant(false))
            return next;
    }
    return {};
}

int editOpenEditor(QAbstractItemView *view, const QModelIndex &index, QAbstractItemView::EditTrigger trigger,
                   QEvent *event)
{
    if (!index.isValid() || !view->isPersistentEditorOpen(index))
        return -1;
    QWidget *editor = view->indexWidget(index);
    // A plain change of current cell reports the request as handled (0) without moving focus, so
    // the view does not open a second editor over the kept one.
    if (!editor || trigger == QAbstractItemView::CurrentChanged)
        return 0;
    const bool typed = trigger == QAbstractItemView::AnyKeyPressed && event && event->type() == QEvent::KeyPress;
    if (trigger != QAbstractItemView::EditKeyPressed && !typed)
        return -1;
    if (!editor->isEnabled())
        return 0;
    editor->setFocus(Qt::OtherFocusReason);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        spin->selectAll();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->selectAll();
    // After selectAll, a new key event carrying the same key, modifiers, text, auto-repeat flag
    // and count goes to the editor, so the typed character replaces the old value.
    if (typed) {
        auto *key = static_cast<QKeyEvent *>(event);
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                        ushort(key->count()));
        QApplication::sendEvent(editor, &again);
    }
    return 1;
}

} // namespace GridKeys
