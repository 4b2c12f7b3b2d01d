#include "app/ButtonDelegate.h"

#include "app/TableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// ---- TextFitter ------------------------------------------------------------

namespace {
// A word as the font shapes it. Cells repeat the same words over and over, so each
// is shaped once and a line is put together from its words' glyphs.
struct WordGlyphs
{
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions; // from the word's start; y from the baseline
    std::vector<qreal> advances; // per glyph, for cutting inside the word
    qreal width = 0;
    bool usable = false; // one glyph per character, all from the line's raw font
};

struct ViewHash
{
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
};

class GlyphCache
{
public:
    explicit GlyphCache(const QFont &f) : font(f) { }

    const QFont font;
    QRawFont raw; // the font every usable word is drawn with
    QGlyphRun run;

    // Glyphs and positions of `text` cut to `maxWidth` with an ellipsis (no limit
    // when negative); false when the text needs the full layout.
    bool compose(QStringView text, qreal maxWidth);
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    qreal composedWidth = 0;
    qreal naturalWidth = 0; // of the whole text, before cutting

private:
    const WordGlyphs &word(std::u16string_view w);
    std::unordered_map<std::u16string, WordGlyphs, ViewHash, std::equal_to<>> m_words;
    std::vector<const WordGlyphs *> m_line;
};

const WordGlyphs &GlyphCache::word(std::u16string_view w)
{
    if (auto it = m_words.find(w); it != m_words.end())
        return it->second;
    WordGlyphs g;
    const QString text = QString::fromUtf16(w.data(), qsizetype(w.size()));
    QTextLayout layout(text, font);
    layout.setCacheEnabled(false);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (line.isValid() && runs.size() == 1 && runs.first().glyphIndexes().size() == text.size()) {
        const QGlyphRun &r = runs.first();
        if (!raw.isValid())
            raw = r.rawFont();
        if (r.rawFont() == raw) {
            const QList<quint32> indexes = r.glyphIndexes();
            const QList<QPointF> points = r.positions();
            const qreal baseline = line.y() + line.ascent();
            g.width = line.horizontalAdvance();
            const qreal x0 = points.isEmpty() ? 0 : points.first().x();
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                g.glyphs.push_back(indexes.at(i));
                g.positions.emplace_back(points.at(i).x() - x0, points.at(i).y() - baseline);
                const qreal next = i + 1 < indexes.size() ? points.at(i + 1).x() - x0 : g.width;
                g.advances.push_back(next - (points.at(i).x() - x0));
            }
            g.usable = true;
        }
    }
    return m_words.emplace(std::u16string(w), std::move(g)).first->second;
}

bool GlyphCache::compose(QStringView text, qreal maxWidth)
{
    if (m_words.size() > 20000) // a bound for endless distinct words; shaping again is cheap
        m_words.clear();
    const std::u16string_view all(text.utf16(), size_t(text.size()));
    m_line.clear();
    naturalWidth = 0;
    // Spaces and digits stand alone: prices and numbers would otherwise make
    // nearly every word a new one.
    auto alone = [](char16_t c) { return c == u' ' || (c >= u'0' && c <= u'9'); };
    for (size_t i = 0; i < all.size();) {
        size_t j = i + 1;
        if (!alone(all[i])) {
            while (j < all.size() && !alone(all[j]))
                ++j;
        }
        const WordGlyphs &w = word(all.substr(i, j - i));
        if (!w.usable)
            return false;
        m_line.push_back(&w);
        naturalWidth += w.width;
        i = j;
    }
    glyphs.clear();
    positions.clear();
    const bool cut = maxWidth >= 0 && naturalWidth > maxWidth;
    const WordGlyphs *ellipsis = nullptr;
    qreal room = naturalWidth;
    if (cut) {
        ellipsis = &word(u"\u2026");
        if (!ellipsis->usable)
            return false;
        room = maxWidth - ellipsis->width;
    }
    qreal x = 0;
    for (const WordGlyphs *w : m_line) {
        if (!cut || x + w->width <= room) {
            for (size_t k = 0; k < w->glyphs.size(); ++k) {
                glyphs.push_back(w->glyphs[k]);
                positions.emplace_back(x + w->positions[k].x(), w->positions[k].y());
            }
            x += w->width;
            continue;
        }
        // The word that does not fit is cut glyph by glyph.
        const qreal start = x;
        for (size_t k = 0; k < w->glyphs.size(); ++k) {
            if (x + w->advances[k] > room)
                break;
            glyphs.push_back(w->glyphs[k]);
            positions.emplace_back(start + w->positions[k].x(), w->positions[k].y());
            x += w->advances[k];
        }
        break;
    }
    if (cut) {
        if (room < 0) { // not even the ellipsis fits
            glyphs.clear();
            positions.clear();
            composedWidth = 0;
            return true;
        }
        for (size_t k = 0; k < ellipsis->glyphs.size(); ++k) {
            glyphs.push_back(ellipsis->glyphs[k]);
            positions.emplace_back(x + ellipsis->positions[k].x(), ellipsis->positions[k].y());
        }
        x += ellipsis->width;
    }
    composedWidth = x;
    return true;
}

GlyphCache &cacheFor(const QFont &font)
{
    // Grids paint with one or two fonts; a few caches cover them.
    static std::vector<std::unique_ptr<GlyphCache>> caches;
    for (const auto &c : caches) {
        if (c->font == font)
            return *c;
    }
    if (caches.size() >= 4)
        caches.erase(caches.begin());
    caches.push_back(std::make_unique<GlyphCache>(font));
    return *caches.back();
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
    if (isSimple(text)) {
        GlyphCache &cache = cacheFor(font);
        if (cache.compose(text, -1))
            return cache.naturalWidth;
    }
    return QFontMetricsF(font).horizontalAdvance(text);
}

bool TextFitter::draw(QPainter *painter, const QFont &font, const QString &text, const QRectF &rect,
                      Qt::Alignment alignment, qreal baseline)
{
    if (!isSimple(text))
        return false;
    GlyphCache &cache = cacheFor(font);
    if (!cache.compose(text, rect.width()))
        return false;
    if (cache.glyphs.empty())
        return true;
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - cache.composedWidth;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - cache.composedWidth) / 2;
    if (cache.run.rawFont() != cache.raw)
        cache.run.setRawFont(cache.raw);
    cache.run.setRawData(cache.glyphs.data(), cache.positions.data(), int(cache.glyphs.size()));
    painter->drawGlyphRun(QPointF(x, baseline), cache.run);
    return true;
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
            : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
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
    if (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator) ||
        !TextFitter::isSimple(opt.text)) {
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
        const QFontMetricsF fm(opt.font);
        const qreal y = textRect.top() + (textRect.height() - fm.height()) / 2 + fm.ascent();
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                                : QPalette::Inactive;
        const QPen pen = painter->pen();
        painter->setPen(
            opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // The text is cut to its room, so it stays inside the cell without clipping.
        if (!TextFitter::draw(painter, opt.font, opt.text, QRectF(textRect), opt.displayAlignment, y)) {
            const QString shown = fm.elidedText(opt.text, Qt::ElideRight, textRect.width());
            qreal x = textRect.left();
            if (opt.displayAlignment & Qt::AlignRight)
                x = textRect.right() + 1 - fm.horizontalAdvance(shown);
            else if (opt.displayAlignment & Qt::AlignHCenter)
                x = textRect.left() + (textRect.width() - fm.horizontalAdvance(shown)) / 2;
            painter->save();
            painter->setFont(opt.font);
            painter->setClipRect(opt.rect, Qt::IntersectClip);
            painter->drawText(QPointF(x, y), shown);
            painter->restore();
        }
        painter->setPen(pen);
    }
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
    if (!index.isValid() || button < 0 || button >= m_row.buttons.size() || !ButtonRow::isShown(maskOf(index), button))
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
        painter->setPen(
            opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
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
        w += (b.width > 0 ? b.width
                          : (b.text.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(b.text) + 16) +
                      (b.icon.isNull() ? 0 : kPicture + 6)) +
            m_row.spacing;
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
    default:
        break;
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
        if (current.isValid() && m_view->itemDelegateForIndex(current) == this &&
            (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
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
