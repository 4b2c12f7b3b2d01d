/*
 * Paints the empty-view text over the list after the list itself; setEmptyText() repaints the
 * viewport at once.
 */
#include "app/CardListView.h"

#include "app/EmptyViewText.h"
#include "app/GridAccessible.h"

CardListView::CardListView(QWidget *parent) : QListView(parent)
{
    GridAccessible::install();
}

void CardListView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void CardListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    paintEmptyViewText(this, m_emptyText);
}
