#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Cells with cut-off text show the whole text as their hint.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // True when the cell's display text does not fit its text area.
    static bool isTextClipped(const QStyleOptionViewItem &option, const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    // The style option of a cell as it is painted (data, font, state).
    QStyleOptionViewItem cellOption(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The cell's own background and its selection, as the common item panel paints them.
    static void fillCell(QPainter *painter, const QStyleOptionViewItem &opt);
};
