/*
 * Builds the button icons. Each comes from its resource file when that file exists and loads.
 * Otherwise it is drawn into a transparent 16-pixel pixmap, and the green plus is shared by the
 * add picture and the requisites badge.
 */
#include "app/PagePictures.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

QIcon fromResource(const QString &path, const std::function<void(QPainter &)> &draw)
{
    // Existence is checked first, and an icon that loads as null also falls back to drawing.
    if (QFile::exists(path)) {
        QIcon icon(path);
        if (!icon.isNull())
            return icon;
    }
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pm);
}

void greenPlus(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 1));
    p.setBrush(QColor(0x43, 0xA0, 0x47));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, r.width() / 6.0, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    // Each arm reaches 0.27 of the width from the centre, and the stroke is a sixth of it: about
    // 3.8 and 2.3 pixels for the 14-pixel circle.
    const double a = r.width() * 0.27;
    p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
}

} // namespace

QIcon PagePictures::add()
{
    return fromResource(QStringLiteral(":/images/add.png"), [](QPainter &p) { greenPlus(p, QRectF(1, 1, 14, 14)); });
}

QIcon PagePictures::remove()
{
    return fromResource(QStringLiteral(":/images/delete.png"), [](QPainter &p) {
        p.setPen(QPen(QColor(0xD3, 0x2F, 0x2F), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
}

QIcon PagePictures::requisitesAdd()
{
    return fromResource(QStringLiteral(":/images/requisites_add.png"), [](QPainter &p) {
        QPainterPath page;
        page.moveTo(2, 1);
        page.lineTo(9, 1);
        page.lineTo(12, 4);
        page.lineTo(12, 14);
        page.lineTo(2, 14);
        page.closeSubpath();
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(4, y), QPointF(9, y));
        // The badge is drawn last, over the page's lower right, and ends at 15.5, inside the
        // pixmap.
        greenPlus(p, QRectF(7.5, 7.5, 8, 8));
    });
}
