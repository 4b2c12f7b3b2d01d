#pragma once

#include <QTreeView>

// A tree grid that shows a text in its empty area while it has no rows; item rows
// skip the style's branch drawing. Top-level rows (groups) can show their first
// column across the whole width. Left/Right move between the cells of an item row
// (the first cell's Left goes up to the group), open and close a group row; Up and
// Down keep the column; Space or Enter on a group row opens or closes it.
class GridTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit GridTreeView(QWidget *parent = nullptr);

    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);
    // The first column of every top-level row spans the whole width (group rows).
    // Drawn here rather than with setFirstColumnSpanned: the view looks each row up
    // in its set of spanned rows on every layout, which made laying out a hundred
    // thousand rows several times slower.
    void setGroupRowsSpanned(bool on);
    bool groupRowsSpanned() const { return m_groupRowsSpanned; }

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    bool isSpannedRow(const QModelIndex &index) const;

    QString m_emptyText;
    bool m_groupRowsSpanned = false;
    int m_keyColumn = 0; // the column Up and Down keep on item rows
};
