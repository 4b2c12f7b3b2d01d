#pragma once

#include "data/ItemMatcher.h"

#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;

// Cells with cut-off text show the whole text as their hint. Parts of a cell's text
// the highlighter names (what a search found) are painted on a marker colour.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    using Highlighter = std::function<QList<ItemMatcher::Range>(const QModelIndex &index, const QString &text)>;
    void setHighlighter(Highlighter highlighter) { m_highlighter = std::move(highlighter); }
    static QColor highlightColor();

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

private:
    Highlighter m_highlighter;
};
