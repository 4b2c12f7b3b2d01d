#pragma once

#include <QTreeView>

// A tree grid that shows a text in its empty area while it has no rows; item rows
// skip the style's branch drawing.
class GridTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit GridTreeView(QWidget *parent = nullptr);

    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);
    // Lets the first column of every top-level row span the whole width (group rows).
    void spanTopLevelRows();

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    QString m_emptyText;
};
