/*
 * Draws a record as a card of caption and value rows above a strip of buttons. paint(),
 * valueRect() and placedButtons() derive their rectangles from cardRect(), rowHeight() and
 * captionWidth(), so tool tip areas and the button hit areas ButtonDelegate uses match what is
 * painted. sizeHint() stacks the same heights.
 */
#include "app/CardDelegate.h"

#include "app/Look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

CardDelegate::CardDelegate(QList<Row> rows, QList<CellButton> buttons, QObject *parent)
    : ButtonDelegate(std::move(buttons), parent), m_rows(std::move(rows))
{
    // Buttons sit 4 pixels apart with no margin, as placedButtons() already insets their strip.
    this->buttons().spacing = 4;
    this->buttons().margin = 0;
}

int CardDelegate::captionWidth(const QFontMetrics &fm) const
{
    int w = 0;
    for (const Row &r : m_rows)
        w = std::max(w, fm.horizontalAdvance(r.caption + u' '));
    // The widest caption with its trailing space, plus 8: captions 60 and 80 pixels wide give 88.
    return w + 8;
}

QRect CardDelegate::cardRect(const QRect &itemRect) const
{
    // A narrower item shrinks the card; in a wider one the part right of the card is left
    // unpainted.
    return QRect(itemRect.left(), itemRect.top(), std::min(cardWidth, itemRect.width()), itemRect.height());
}

QRect CardDelegate::valueRect(const QStyleOptionViewItem &option, int r) const
{
    const QRect card = cardRect(option.rect).adjusted(1, 1, -1, -1);
    const int h = rowHeight(option.fontMetrics);
    const int cw = captionWidth(option.fontMetrics);
    return QRect(card.left() + cw, card.top() + r * h, card.width() - cw, h);
}

ButtonRow::Placed CardDelegate::placedButtons(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect card = cardRect(option.rect).adjusted(1, 1, -1, -1);
    // The strip starts under the last row, inset 2 pixels, so buttons are 25 high; with a font 14
    // high and 3 rows it begins 62 pixels below the card's inner top.
    const int top = card.top() + int(m_rows.size()) * rowHeight(option.fontMetrics);
    const QRect row(card.left() + 2, top + 2, card.width() - 4, buttonRowHeight() - 4);
    return buttons().layout(row, maskOf(index), option.fontMetrics);
}

void CardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics &fm = option.fontMetrics;
    const QRect outer = cardRect(option.rect);
    const QRect card = outer.adjusted(1, 1, -1, -1);
    const int h = rowHeight(fm);
    const int cw = captionWidth(fm);
    const QPalette &pal = option.palette;
    // The focused card shows its selection only while the view has the focus.
    const bool selected = (option.state & QStyle::State_Selected) &&
        (option.state & QStyle::State_HasFocus || (option.widget && option.widget->hasFocus()));

    // Restored before the buttons are drawn, so they do not inherit the pen last set for the
    // values.
    painter->save();
    painter->fillRect(outer, Look::gridBase());
    painter->setPen(Look::cardBorder());
    painter->drawRect(outer.adjusted(0, 0, -1, -1));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QRect caption(card.left(), card.top() + r * h, cw, h);
        const QRect value(card.left() + cw, caption.top(), card.width() - cw, h);
        painter->fillRect(caption, Look::cardCaption());
        painter->fillRect(value, selected ? Look::cardSelection() : Look::cardContent());
        painter->setPen(pal.color(QPalette::ButtonText));
        painter->drawText(caption.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, m_rows.at(r).caption + u' ');
        const QString text = index.siblingAtColumn(m_rows.at(r).column).data(Qt::DisplayRole).toString();
        const QRect textRect = value.adjusted(4, 0, -4, 0);
        painter->setPen(pal.color(QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(text, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
    // Drawn last, over the card; the focus frame shows only in the current cell of a focused view.
    buttons().paint(painter, placedButtons(option, index), pressedButton(index), option.state & QStyle::State_Enabled,
                    option.widget, hasKeyboardFocus(index) ? focusedButton(index) : -1);
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Two pixels for the inner frame plus rows and button strip: 3 rows with a font 14 high give 2
    // + 60 + 29 = 91.
    return QSize(cardWidth, 2 + int(m_rows.size()) * rowHeight(option.fontMetrics) + buttonRowHeight());
}

bool CardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // A cut-off value shows in full as the hint; a button shows its own hint.
        for (int r = 0; r < m_rows.size(); ++r) {
            const QRect value = valueRect(option, r);
            if (!value.contains(event->pos()))
                continue;
            const QString text = index.siblingAtColumn(m_rows.at(r).column).data(Qt::DisplayRole).toString();
            // The 8 pixels match the 4-pixel padding paint() leaves on each side of the value
            // text.
            if (option.fontMetrics.horizontalAdvance(text) > value.width() - 8)
                QToolTip::showText(event->globalPos(), text, view, value);
            else
                QToolTip::hideText();
            // A hit on a value cell is handled here even when no hint shows; captions and buttons
            // fall through to ButtonDelegate.
            event->accept();
            return true;
        }
    }
    return ButtonDelegate::helpEvent(event, view, option, index);
}
