/*
 * Lays out a row of buttons by mask and paints it. layout() turns the mask into a Placed list of
 * button indices and rectangles, which paint() draws and buttonAt() hit-tests, so both should take
 * the list from the same layout of a cell. paint() renders each look once into m_looks and
 * afterwards only copies the pixmap. defaultButton(), buttonForKey() and nextShown() pick among
 * the shown buttons for the keyboard.
 */
#include "app/ButtonRow.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>

ButtonRow::Placed ButtonRow::layout(const QRect &rect, quint32 mask, const QFontMetrics &fm) const
{
    Placed placed;
    const QRect area = rect.adjusted(margin, margin, -margin, -margin);
    QList<int> shown;
    for (int i = 0; i < buttons.size(); ++i) {
        if (isShown(mask, i))
            shown.append(i);
    }
    // With no shown button or no room inside the margins the result is empty, so paint() draws
    // nothing and buttonAt() returns -1.
    if (shown.isEmpty() || area.width() <= 0)
        return placed;
    QList<int> widths;
    int total = 0;
    for (int i : std::as_const(shown)) {
        const CellButton &b = buttons.at(i);
        int w = b.width;
        // Without a fixed width a button takes its caption's advance plus 16 and its picture plus
        // 6; a caption 14 wide with an icon gives 14 + 16 + 16 + 6 = 52.
        if (w <= 0) {
            if (shown.size() == 1 && b.text.isEmpty())
                w = area.width(); // a lone picture button is the whole cell
            else
                w = (b.text.isEmpty() ? 0 : fm.horizontalAdvance(b.text) + 16) +
                    (b.icon.isNull() ? 0 : pictureSize + 6);
        }
        widths.append(w);
        total += w;
    }
    // Spacing goes only between buttons: widths 30 and 40 with spacing 2 give a total of 72.
    total += spacing * int(shown.size() - 1);
    int x = area.left();
    // Right alignment ends the row at the area's right edge: an area from 0 to 99 and a total of
    // 52 give x = 48.
    if (alignment & Qt::AlignRight)
        x = area.right() + 1 - total;
    else if (alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - total) / 2;
    for (int k = 0; k < shown.size(); ++k) {
        placed.append({shown.at(k), QRect(x, area.top(), widths.at(k), area.height())});
        x += widths.at(k) + spacing;
    }
    return placed;
}

void ButtonRow::paint(QPainter *painter, const Placed &placed, int pressed, bool enabled, const QWidget *widget,
                      int focused) const
{
    QStyle *style = widget ? widget->style() : QApplication::style();
    for (const auto &[i, r] : placed) {
        const CellButton &b = buttons.at(i);
        QStyleOptionButton opt;
        opt.rect = r;
        opt.text = b.text;
        opt.icon = b.icon;
        const int side = std::min({pictureSize, r.width() - 4, r.height() - 4});
        opt.iconSize = QSize(side, side);
        opt.state = QStyle::State_Raised;
        if (enabled)
            opt.state |= QStyle::State_Enabled;
        if (i == pressed)
            opt.state = (opt.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
        if (widget) {
            opt.palette = widget->palette();
            opt.fontMetrics = widget->fontMetrics();
            opt.direction = widget->layoutDirection();
        }
        // The pixmap is sized in device pixels so cached buttons stay sharp on high-density
        // screens; the ratio is part of the key.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Each of index, size, state, palette, ratio and style makes its own cache entry, so a
        // pressed or disabled button is never drawn from the raised picture.
        const Look look{i, r.width(), r.height(), int(opt.state), opt.palette.cacheKey(), dpr, style};
        QPixmap pm = m_looks.value(look);
        if (pm.isNull()) {
            // Past 64 entries the whole cache is dropped instead of evicting one entry.
            if (m_looks.size() > 64)
                m_looks.clear();
            pm = QPixmap(r.size() * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            if (widget)
                p.setFont(widget->font());
            // The button is drawn at the pixmap's origin; drawPixmap() moves it into place.
            opt.rect = QRect(QPoint(0, 0), r.size());
            style->drawControl(QStyle::CE_PushButton, &opt, &p, widget);
            p.end();
            m_looks.insert(look, pm);
        }
        painter->drawPixmap(r.topLeft(), pm);
        if (i == focused) {
            // Drawn over the cached picture: only one button of a grid has it.
            QStyleOptionFocusRect frame;
            frame.QStyleOption::operator=(opt);
            frame.rect = r.adjusted(2, 2, -2, -2);
            frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
            frame.backgroundColor = opt.palette.color(QPalette::Button);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, widget);
        }
    }
}

int ButtonRow::buttonAt(const Placed &placed, const QPoint &pos)
{
    for (const auto &[i, r] : placed) {
        if (r.contains(pos))
            return i;
    }
    return -1;
}

int ButtonRow::defaultButton(quint32 mask) const
{
    int first = -1;
    for (int i = 0; i < buttons.size(); ++i) {
        if (!isShown(mask, i))
            continue;
        if (buttons.at(i).isDefault)
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

int ButtonRow::buttonForKey(int key, quint32 mask) const
{
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).key == key && key != 0 && isShown(mask, i))
            return i;
    }
    return -1;
}

int ButtonRow::nextShown(int button, int direction, quint32 mask) const
{
    // A start of -1 with direction +1 begins the search at button 0.
    for (int i = button + direction; i >= 0 && i < buttons.size(); i += direction) {
        if (isShown(mask, i))
            return i;
    }
    return -1;
}
