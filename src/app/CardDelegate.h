#pragma once

#include "app/ButtonDelegate.h"

#include <QColor>

// Paints one record as a card: captioned rows one under another (caption cell,
// value cell) and a row of buttons at the bottom, all in one item of a list view.
// The values come from the given columns of the record's model row.
class CardDelegate : public ButtonDelegate
{
    Q_OBJECT

public:
    struct Row
    {
        int column;
        QString caption;
    };

    CardDelegate(QList<Row> rows, QList<CellButton> buttons, QObject *parent = nullptr);

    int cardWidth = 550;

    const QList<Row> &rows() const { return m_rows; }
    int rowHeight(const QFontMetrics &fm) const { return fm.height() + 6; }
    int buttonRowHeight() const { return 29; }
    QRect cardRect(const QRect &itemRect) const;
    // The value cell of row `r` inside the card.
    QRect valueRect(const QStyleOptionViewItem &option, int r) const;

    ButtonRow::Placed placedButtons(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    int captionWidth(const QFontMetrics &fm) const;

    QList<Row> m_rows;
};
