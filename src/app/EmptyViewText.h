#pragma once

class QAbstractItemView;
class QString;

// Paints `text` in the viewport of `view` while its model has no rows (call after
// the view's own painting).
void paintEmptyViewText(QAbstractItemView *view, const QString &text);
