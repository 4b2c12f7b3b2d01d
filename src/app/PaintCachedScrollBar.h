#pragma once

#include <QPixmap>
#include <QScrollBar>

class QAbstractScrollArea;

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
