/*
 * Draws a greyed placeholder text over an empty view.
 */
#include "app/EmptyViewText.h"

#include <QAbstractItemView>
#include <QPainter>

void paintEmptyViewText(QAbstractItemView *view, const QString &text)
{
    // Nothing is painted for an empty text, for a view without a model, or while the root has any
    // rows.
    if (text.isEmpty() || !view->model() || view->model()->rowCount(view->rootIndex()) > 0)
        return;
    QPainter p(view->viewport());
    p.setPen(view->palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(view->viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               text);
}
