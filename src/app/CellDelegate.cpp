/*
 * Draws item-view cells and shows tooltips for text that is cut off. paint() hands cells with an
 * icon, a check box or text that isPlainLine rejects to the stock item painting. It draws every
 * other cell itself: fillCell lays down the background and the selection, the text is cut to width
 * with an ellipsis and placed by the cell's alignment, and ranges from the highlighter get marker
 * rectangles under the text. helpEvent shows the full display text as a tooltip only when
 * isTextClipped finds that the text overflows the margins that textMargin gives.
 */
#include "app/CellDelegate.h"

#include "app/Look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

// Copies the view's option and lets initStyleOption fill in the index's text, font, alignment,
// features and state, so helpEvent measures the text with the same font that paint uses.
QStyleOptionViewItem CellDelegate::cellOption(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return opt;
}

// Without the style's per-call colour set-up.
void CellDelegate::fillCell(QPainter *painter, const QStyleOptionViewItem &opt)
{
    // A brush from the model's background role goes down first, and the selection highlight, if
    // any, is painted over it.
    if (opt.backgroundBrush.style() != Qt::NoBrush)
        painter->fillRect(opt.rect, opt.backgroundBrush);
    if (opt.state & QStyle::State_Selected) {
        // Picks the palette group the way the stock painting does: disabled cells use Disabled,
        // cells in the active window use Normal, and all others use Inactive.
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                                : QPalette::Inactive;
        painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Highlight));
    }
}

QColor CellDelegate::highlightColor()
{
    return Look::searchHighlight();
}

// Horizontal padding on each side of cell text: the style's focus-frame margin plus one pixel.
// Without a widget, the application style is used.
static int textMargin(const QWidget *w)
{
    QStyle *style = w ? w->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
}

// Compares the text's advance in the option's font with the cell width less both margins, and an
// empty text never counts as clipped. Example: a 100-pixel cell with a margin of 3 leaves 94
// pixels, so a 95-pixel text is clipped.
bool CellDelegate::isTextClipped(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    const int room = option.rect.width() - 2 * textMargin(option.widget);
    return QFontMetricsF(option.font).horizontalAdvance(text) > room;
}

// Right-to-left scripts, several lines or tabs need the full item painting.
static bool isPlainLine(const QString &text)
{
    // Checks UTF-16 units one at a time. A surrogate unit (a character outside the basic plane), a
    // newline, a tab or a unit inside the checked range makes the text not plain.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || (u >= 0x0590 && u <= 0x08FF) || u == u'\n' || u == u'\t')
            return false;
    }
    return true;
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Decorations, check boxes and text that is not a plain line take the stock path. That path
    // gets the untouched option and runs its own initStyleOption.
    if (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator) ||
        !isPlainLine(opt.text)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Plain text cells are drawn here: the generic item painting lays out the whole
    // text before cutting it, which makes long descriptions slow to scroll through.
    // Qt's own cut text is fast enough (bench/price_grid: under 2 ms of processor
    // time per painted page of 100 000 items), so no glyphs are cached.
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    fillCell(painter, opt);
    // A cell with empty text still gets its background and, further down, its focus frame.
    if (!opt.text.isEmpty()) {
        const int margin = textMargin(w);
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        const QFontMetricsF fm(opt.font);
        // The baseline of a vertically centred line is the top, plus half the spare height, plus
        // the ascent. Example: a 24-pixel rect with a font height of 16 and an ascent of 12 gives
        // top + 4 + 12.
        const qreal y = textRect.top() + (textRect.height() - fm.height()) / 2 + fm.ascent();
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                                : QPalette::Inactive;
        // Alignment below is measured on this elided string, so a cut text placed on the right
        // still ends at the right margin.
        const QString shown = fm.elidedText(opt.text, Qt::ElideRight, textRect.width());
        qreal x = textRect.left();
        // right() is one pixel inside the edge, hence the +1. Example: a 50-pixel advance in a
        // rect running from 3 to 96 starts at 97 - 50 = 47.
        if (opt.displayAlignment & Qt::AlignRight)
            x = textRect.right() + 1 - fm.horizontalAdvance(shown);
        else if (opt.displayAlignment & Qt::AlignHCenter)
            x = textRect.left() + (textRect.width() - fm.horizontalAdvance(shown)) / 2;
        painter->save();
        // Clipping to the cell keeps markers and text out of the neighbouring cells, and
        // save/restore end the clip with this cell.
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        // Found parts: a marker behind them, dark text on it also in the selected row.
        QList<QRectF> marks;
        if (m_highlighter) {
            // When elision shortened the text, the last shown character is the ellipsis, so marks
            // stop one character short of the shown size. Example: "Long bolt M8" cut to "Long b…"
            // leaves 6 visible characters, and a match at 5 of length 4 is marked over 5..6 only.
            const bool elided = shown.size() != opt.text.size();
            const int visible = int(shown.size()) - (elided ? 1 : 0);
            for (const ItemMatcher::Range &r : m_highlighter(index, opt.text)) {
                const int end = std::min(r.start + r.length, visible);
                // Empty ranges, and ranges that start past the visible part, get no marker.
                if (r.start >= end)
                    continue;
                // Marker edges are the advances of the shown prefixes, so they follow real glyph
                // widths. Each marker keeps one pixel clear at the top and bottom of the text
                // rect.
                const qreal left = x + fm.horizontalAdvance(shown.left(r.start));
                const qreal right = x + fm.horizontalAdvance(shown.left(end));
                marks.append(QRectF(left, textRect.top() + 1, right - left, textRect.height() - 2));
            }
        }
        // Markers are filled before the text so that the text lies on top of them.
        for (const QRectF &m : marks)
            painter->fillRect(m, highlightColor());
        painter->setFont(opt.font);
        painter->setPen(
            opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QPointF(x, y), shown);
        // In a selected row the text is drawn a second time in the marker text colour, clipped to
        // each marker. Found parts stay dark on the marker while the rest of the text keeps the
        // selected-text colour.
        if (!marks.isEmpty() && (opt.state & QStyle::State_Selected)) {
            painter->setPen(Look::searchHighlightText());
            for (const QRectF &m : marks) {
                painter->save();
                painter->setClipRect(m, Qt::IntersectClip);
                painter->drawText(QPointF(x, y), shown);
                painter->restore();
            }
        }
        painter->restore();
    }
    // The focus frame comes from the style's primitive, with the item and keyboard-focus-change
    // flags set. Its background is Highlight for a selected cell and Window otherwise.
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, w);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(
            QPalette::Normal, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
    }
}

bool CellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    // Only tooltip requests on a valid cell are handled here; every other help event goes to the
    // base class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QStyleOptionViewItem opt = cellOption(option, index);
    // The full text is shown only when it overflows, tied to the cell's rect. An unclipped cell
    // hides any tooltip that is still showing.
    if (isTextClipped(opt, index)) {
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view, option.rect);
    } else {
        QToolTip::hideText();
    }
    // The event is accepted in both cases, so the view shows no tooltip of its own for the cell.
    event->accept();
    return true;
}
