#pragma once

#include <QAbstractItemView>

class QEvent;
class QHeaderView;

// The keyboard rules the grid views share.
namespace GridKeys {

// The next cell of `index`'s row in `direction` (+1 right, -1 left) as the header
// shows the columns, stepping over hidden columns and cells that take no focus;
// invalid at the row's end.
QModelIndex nextCellInRow(const QHeaderView *header, const QModelIndex &index, int direction);

// The editor kept open in `index`'s cell, given an edit request: a new current
// cell leaves the keyboard where it is (0), F2 moves it into the editor and a
// typed key goes on into it, replacing the value (1). -1 when the cell keeps no
// editor open (the view's own editing applies).
int editOpenEditor(QAbstractItemView *view, const QModelIndex &index, QAbstractItemView::EditTrigger trigger,
                   QEvent *event);

} // namespace GridKeys
