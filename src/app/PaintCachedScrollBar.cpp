/*
 * Cuts the cost of painting scroll bars. markScrollBarOpaque renders a spare bar of the same style
 * onto transparency and marks the real bar opaque only when no pixel came out see-through. The bar
 * draws normally while hovered, pressed or grabbing the mouse. Otherwise it reuses a cached
 * resting picture, redrawn when its key changes.
 */
#include "app/PaintCachedScrollBar.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPainter>
#include <QStyleOptionSlider>

void markScrollBarOpaque(QAbstractScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    // A bar of the same style drawn over transparency shows whether the style
    // leaves any pixel of it see-through.
    QScrollBar probe(Qt::Vertical);
    probe.setStyle(bar->style());
    probe.setPalette(bar->palette());
    // A page step keeps the slider shorter than the groove, so both get drawn and checked.
    probe.setRange(0, 100);
    probe.setPageStep(10);
    // At least 1 wide, so an empty size hint still gives an image.
    probe.resize(std::max(1, probe.sizeHint().width()), 120);
    QImage image(probe.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    probe.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The first see-through pixel ends the check and leaves the attribute unset.
            if (qAlpha(line[x]) != 255)
                return;
        }
    }
    bar->setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintCachedScrollBar::paintEvent(QPaintEvent *event)
{
    if (underMouse() || isSliderDown() || QWidget::mouseGrabber() == this) {
        // The cache is dropped, so the next resting paint rebuilds it.
        m_picture = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    // Away from the pointer the bar looks as QScrollBar paints it with nothing hovered or pressed.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    QStyle *s = style();
    const qreal dpr = devicePixelRatio();
    const Look look{s->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                    size(),
                    int(opt.state),
                    opt.palette.cacheKey(),
                    value() == minimum(),
                    value() == maximum(),
                    dpr,
                    s};
    if (m_picture.isNull() || !(look == m_look)) {
        m_picture = QPixmap(size() * dpr);
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        s->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
        m_look = look;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
