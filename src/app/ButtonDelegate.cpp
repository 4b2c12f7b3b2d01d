#include "ButtonDelegate.h"

#include "TableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <array>

// ---- TextFitter ------------------------------------------------------------

namespace {
// Advances of the characters up to U+04FF (Latin and Cyrillic) for the last font
// used; the rest are asked from the font each time.
struct AdvanceTable
{
    QFont font;
    bool valid = false;
    std::array<qreal, 0x500> advance{};
    std::array<bool, 0x500> known{};

    qreal of(const QFontMetricsF &fm, QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= advance.size())
            return fm.horizontalAdvance(c);
        if (!known[u]) {
            advance[u] = fm.horizontalAdvance(c);
            known[u] = true;
        }
        return advance[u];
    }
};

AdvanceTable &tableFor(const QFont &font)
{
    static AdvanceTable table;
    if (!table.valid || table.font != font) {
        table.font = font;
        table.known.fill(false);
        table.valid = true;
    }
    return table;
}
} // namespace

bool TextFitter::isSimple(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || (u >= 0x0590 && u <= 0x08FF) || u == u'\n' || u == u'\t')
            return false;
    }
    return true;
}

qreal TextFitter::width(const QFont &font, const QString &text)
{
    const QFontMetricsF fm(font);
    if (!isSimple(text))
        return fm.horizontalAdvance(text);
    AdvanceTable &t = tableFor(font);
    qreal w = 0;
    for (QChar c : text)
        w += t.of(fm, c);
    return w;
}

QString TextFitter::elided(const QFont &font, const QString &text, qreal width)
{
    const QFontMetricsF fm(font);
    if (!isSimple(text))
        return fm.elidedText(text, Qt::ElideRight, width);
    AdvanceTable &t = tableFor(font);
    qreal total = 0;
    for (QChar c : text)
        total += t.of(fm, c);
    if (total <= width)
        return text;
    const QChar ellipsis(0x2026);
    const qreal room = width - t.of(fm, ellipsis);
    qreal w = 0;
    qsizetype n = 0;
    for (; n < text.size(); ++n) {
        const qreal a = t.of(fm, text.at(n));
        if (w + a > room)
            break;
        w += a;
    }
    return n > 0 ? text.left(n) + ellipsis : QString();
}

// ---- CellDelegate ----------------------------------------------------------

QStyleOptionViewItem CellDelegate::cellOption(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return opt;
}

// The cell's own background and its selection, as the common item panel paints them,
// without the style's per-call colour set-up.
static void fillCell(QPainter *painter, const QStyleOptionViewItem &opt)
{
    if (opt.backgroundBrush.style() != Qt::NoBrush)
        painter->fillRect(opt.rect, opt.backgroundBrush);
    if (opt.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Highlight));
    }
}

static int textMargin(const QWidget *w)
{
    QStyle *style = w ? w->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
}

bool CellDelegate::isTextClipped(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    const int room = option.rect.width() - 2 * textMargin(option.widget);
    return TextFitter::width(option.font, text) > room;
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)
        || !TextFitter::isSimple(opt.text)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Plain text cells are drawn here: the generic item painting lays out the whole
    // text before cutting it, which makes long descriptions slow to scroll through.
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    fillCell(painter, opt);
    if (!opt.text.isEmpty()) {
        const int margin = textMargin(w);
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        const QString shown = TextFitter::elided(opt.font, opt.text, textRect.width());
        const QFontMetricsF fm(opt.font);
        qreal x = textRect.left();
        if (opt.displayAlignment & Qt::AlignRight)
            x = textRect.right() + 1 - TextFitter::width(opt.font, shown);
        else if (opt.displayAlignment & Qt::AlignHCenter)
            x = textRect.left() + (textRect.width() - TextFitter::width(opt.font, shown)) / 2;
        const qreal y = textRect.top() + (textRect.height() - fm.height()) / 2 + fm.ascent();
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                     : QPalette::Text));
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        painter->drawText(QPointF(x, y), shown);
        painter->restore();
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, w);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(QPalette::Normal, opt.state & QStyle::State_Selected
                                                                       ? QPalette::Highlight
                                                                       : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
    }
}

bool CellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QStyleOptionViewItem opt = cellOption(option, index);
    if (isTextClipped(opt, index)) {
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view, option.rect);
    } else {
        QToolTip::hideText();
    }
    event->accept();
    return true;
}

// ---- ButtonRow -------------------------------------------------------------

static constexpr int kPicture = 16;

ButtonRow::Placed ButtonRow::layout(const QRect &rect, quint32 mask, const QFontMetrics &fm) const
{
    Placed placed;
    const QRect area = rect.adjusted(margin, margin, -margin, -margin);
    QList<int> shown;
    for (int i = 0; i < buttons.size(); ++i) {
        if (isShown(mask, i))
            shown.append(i);
    }
    if (shown.isEmpty() || area.width() <= 0)
        return placed;
    QList<int> widths;
    int total = 0;
    for (int i : std::as_const(shown)) {
        const CellButton &b = buttons.at(i);
        int w = b.width;
        if (w <= 0) {
            if (shown.size() == 1 && b.text.isEmpty())
                w = area.width(); // a lone picture button is the whole cell
            else
                w = (b.text.isEmpty() ? 0 : fm.horizontalAdvance(b.text) + 16) + (b.icon.isNull() ? 0 : kPicture + 6);
        }
        widths.append(w);
        total += w;
    }
    total += spacing * int(shown.size() - 1);
    int x = area.left();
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

void ButtonRow::paint(QPainter *painter, const Placed &placed, int pressed, bool enabled, const QWidget *widget) const
{
    QStyle *style = widget ? widget->style() : QApplication::style();
    for (const auto &[i, r] : placed) {
        const CellButton &b = buttons.at(i);
        QStyleOptionButton opt;
        opt.rect = r;
        opt.text = b.text;
        opt.icon = b.icon;
        const int side = std::min({kPicture, r.width() - 4, r.height() - 4});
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
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const Look look{i, r.width(), r.height(), int(opt.state), opt.palette.cacheKey(), dpr, style};
        QPixmap pm = m_looks.value(look);
        if (pm.isNull()) {
            if (m_looks.size() > 64)
                m_looks.clear();
            pm = QPixmap(r.size() * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            if (widget)
                p.setFont(widget->font());
            opt.rect = QRect(QPoint(0, 0), r.size());
            style->drawControl(QStyle::CE_PushButton, &opt, &p, widget);
            p.end();
            m_looks.insert(look, pm);
        }
        painter->drawPixmap(r.topLeft(), pm);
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

// ---- ButtonDelegate --------------------------------------------------------

ButtonDelegate::ButtonDelegate(QList<CellButton> buttons, QObject *parent) : CellDelegate(parent)
{
    m_row.buttons = std::move(buttons);
}

ButtonDelegate::~ButtonDelegate() = default;

void ButtonDelegate::setShowText(bool on)
{
    m_showText = on;
    m_row.alignment = on ? Qt::AlignRight : Qt::AlignLeft;
}

void ButtonDelegate::attach(QAbstractItemView *view)
{
    if (m_view)
        return;
    m_view = view;
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(view, &QObject::destroyed, this, [this] { m_view = nullptr; });
}

quint32 ButtonDelegate::maskOf(const QModelIndex &index) const
{
    const QVariant mask = index.data(TableModel::ButtonMaskRole);
    return mask.isValid() ? mask.toUInt() : ~0u;
}

ButtonRow::Placed ButtonDelegate::placedButtons(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return m_row.layout(option.rect, maskOf(index), option.fontMetrics);
}

bool ButtonDelegate::press(const QModelIndex &index, int button)
{
    if (!index.isValid() || button < 0 || button >= m_row.buttons.size()
        || !ButtonRow::isShown(maskOf(index), button))
        return false;
    emit buttonClicked(index, button);
    return true;
}

void ButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = cellOption(option, index);
    const QWidget *w = option.widget;
    const QString text = opt.text;
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    fillCell(painter, opt);

    const ButtonRow::Placed placed = placedButtons(option, index);
    if (m_showText && !text.isEmpty()) {
        int right = option.rect.right();
        if (!placed.isEmpty())
            right = placed.first().second.left() - 2;
        const QRect textRect(option.rect.left() + 3, option.rect.top(), right - option.rect.left() - 3,
                             option.rect.height());
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }
    m_row.paint(painter, placed, pressedButton(index), opt.state & QStyle::State_Enabled, w);
}

int ButtonDelegate::pressedButton(const QModelIndex &index) const
{
    return (m_pressedIndex.isValid() && m_pressedIndex == index) ? m_pressedButton : -1;
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = m_showText ? CellDelegate::sizeHint(option, index) : QSize(0, 0);
    int w = 2 * m_row.margin;
    for (const CellButton &b : m_row.buttons)
        w += (b.width > 0 ? b.width : (b.text.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(b.text) + 16) + (b.icon.isNull() ? 0 : kPicture + 6)) + m_row.spacing;
    return QSize(s.width() + w, std::max(s.height(), option.fontMetrics.height() + 6));
}

void ButtonDelegate::release()
{
    if (m_pressedButton < 0)
        return;
    const QPersistentModelIndex was = m_pressedIndex;
    m_pressedIndex = QPersistentModelIndex();
    m_pressedButton = -1;
    if (m_view && was.isValid())
        m_view->update(was);
}

bool ButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        const int hit = ButtonRow::buttonAt(placedButtons(option, index), me->position().toPoint());
        if (hit < 0)
            break;
        m_pressedIndex = index;
        m_pressedButton = hit;
        if (m_view)
            m_view->update(index);
        // A press goes on to the view, which makes the row current first; a
        // double click is just a second press of the button.
        return event->type() == QEvent::MouseButtonDblClick;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton || m_pressedButton < 0)
            break;
        const int hit = ButtonRow::buttonAt(placedButtons(option, index), me->position().toPoint());
        const bool same = m_pressedIndex == index && hit == m_pressedButton;
        release();
        if (!same)
            break;
        press(index, hit);
        return true;
    }
    case QEvent::KeyPress: {
        // Reached when the view passes Space on without attach().
        auto *ke = static_cast<QKeyEvent *>(event);
        const quint32 mask = maskOf(index);
        const int b = ke->key() == Qt::Key_Space ? m_row.defaultButton(mask) : m_row.buttonForKey(ke->key(), mask);
        if (b >= 0 && press(index, b))
            return true;
        break;
    }
    default: break;
    }
    return CellDelegate::editorEvent(event, model, option, index);
}

bool ButtonDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const int hit = ButtonRow::buttonAt(placedButtons(option, index), event->pos());
        if (hit >= 0) {
            const QString hint = m_row.buttons.at(hit).hint;
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(event->globalPos(), hint, view, option.rect);
            event->accept();
            return true;
        }
        if (!m_showText) {
            QToolTip::hideText();
            event->accept();
            return true;
        }
    }
    return CellDelegate::helpEvent(event, view, option, index);
}

bool ButtonDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view)
        return false;
    // Keys typed into an editor and passed up to the view are not the cell's.
    if (watched == m_view && event->type() == QEvent::KeyPress && QApplication::focusWidget() == m_view) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid() && m_view->itemDelegateForIndex(current) == this && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const quint32 mask = maskOf(current);
            int b = -1;
            if (ke->key() == Qt::Key_Space || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
                b = m_row.defaultButton(mask);
            else
                b = m_row.buttonForKey(ke->key(), mask);
            if (b >= 0) {
                press(current, b);
                return true;
            }
        }
    } else if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease && m_pressedButton >= 0) {
        // A release outside the pressed button lets go of it once the view is done.
        QMetaObject::invokeMethod(this, &ButtonDelegate::release, Qt::QueuedConnection);
    }
    return false;
}
