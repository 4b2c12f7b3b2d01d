#pragma once

#include <QTreeView>

// A tree grid that shows a text in its empty area while it has no rows; item rows
// skip the style's branch drawing. Top-level rows (groups) can show their first
// column across the whole width.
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
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    bool isSpannedRow(const QModelIndex &index) const;

    QString m_emptyText;
    bool m_groupRowsSpanned = false;
};
