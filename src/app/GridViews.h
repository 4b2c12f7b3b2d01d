#pragma once

#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

class TableModel;

// Sizes the header's sections from a TableModel's column list: fixed widths stay
// fixed, the others share the free width; hidden columns are hidden.
void applyColumnLayout(QHeaderView *header, const TableModel *model);

// Marks the vertical scroll bar of `area` as painting all of its pixels when the
// style really fills it. A bar that moves with every scrolled page then no longer
// makes the controls behind it (frames, group boxes) repaint each time.
void markScrollBarOpaque(QAbstractScrollArea *area);

// A scroll bar that keeps its last picture: scrolling page by page through a long
// list often leaves the handle on the same pixel, and the style's gradients are
// costly to draw again. Hover and press states are drawn by the style as usual.
class PaintCachedScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        QRect handle;
        QSize size;
        int state = 0;
        qint64 palette = 0;
        bool atMinimum = false;
        bool atMaximum = false;
        qreal dpr = 0;
        const void *style = nullptr;
        bool operator==(const Look &) const = default;
    };
    Look m_look;
    QPixmap m_picture;
};

// A grid that shows a text in its empty area while it has no rows. Cells whose
// TableModel::FocusableRole is false pass the focus on to the nearest cell of the
// same row that takes it.
class GridTableView : public QTableView
{
    Q_OBJECT

public:
    explicit GridTableView(QWidget *parent = nullptr);

    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    QString m_emptyText;
    bool m_redirecting = false;
};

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

class CardListView : public QListView
{
    Q_OBJECT

public:
    explicit CardListView(QWidget *parent = nullptr);

    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_emptyText;
};
