/*
 * Builds the strip of totals below the cart: a bold caption and the sum on one line laid out by
 * CaptionValueLayout, a note under them, and any buttons added to the same top row. The strip
 * keeps its designed height and grows only when the layout needs more height for the current
 * width, as when the sum moves under the caption. Caption, sum and note stay hidden until
 * showTotals.
 */
#include "app/CartSumStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lays out a caption and its value on one line, the value starting at a fixed
// indent (or right after a caption wider than that); when the line has no room for
// the value, the value goes under the caption.
class CaptionValueLayout final : public QLayout
{
public:
    CaptionValueLayout(int indent, int gap) : m_indent(indent), m_gap(gap) { }
    // The layout owns its items and deletes them.
    ~CaptionValueLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // One line when caption and value fit side by side, two when not. With indent 120, gap 8, a
    // caption 90 wide and a value 100 wide, valueLeft is max(120, 98) = 120, so the line needs
    // 220; at 200 the height is two lines.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        return m.top() + m.bottom() + lineHeight() * (fits(width - m.left() - m.right()) ? 1 : 2);
    }
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        // Asks for the one-line width.
        return QSize(valueLeft() + size(1).width() + m.left() + m.right(), lineHeight() + m.top() + m.bottom());
    }
    QSize minimumSize() const override
    {
        const QMargins m = contentsMargins();
        // The narrowest width at which both items are whole when stacked.
        return QSize(std::max(size(0).width(), size(1).width()) + m.left() + m.right(),
                     lineHeight() + m.top() + m.bottom());
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // With fewer than two items nothing is placed.
        if (m_items.size() < 2)
            return;
        const QRect r = contentsRect();
        const int line = lineHeight();
        m_items.at(0)->setGeometry(QRect(r.left(), r.top(), size(0).width(), line));
        if (fits(r.width())) {
            const int left = valueLeft();
            // The value takes the rest of the width, never a negative one.
            m_items.at(1)->setGeometry(QRect(r.left() + left, r.top(), std::max(0, r.width() - left), line));
        } else {
            m_items.at(1)->setGeometry(QRect(r.left(), r.top() + line, r.width(), line));
        }
    }

private:
    QSize size(int index) const
    {
        // Hidden labels keep their place, so the strip does not jump when they show.
        QLayoutItem *item = m_items.value(index);
        QWidget *w = item ? item->widget() : nullptr;
        return w ? w->sizeHint() : QSize();
    }
    int lineHeight() const { return std::max(size(0).height(), size(1).height()); }
    int valueLeft() const { return std::max(m_indent, size(0).width() + m_gap); }
    bool fits(int width) const { return valueLeft() + size(1).width() <= width; }

    QList<QLayoutItem *> m_items;
    int m_indent;
    int m_gap;
};

} // namespace

CartSumStrip::CartSumStrip(const Look &look, QWidget *parent) : QWidget(parent), m_designedHeight(look.height)
{
    setObjectName(look.name);
    // The designed height is the least one; fitHeight may raise it.
    setFixedHeight(look.height);

    m_caption = new QLabel(QStringLiteral("Сумма заказа:"), this);
    m_caption->setObjectName(look.captionName);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_sum = new QLabel(this);
    m_sum->setObjectName(look.sumName);
    m_note = new QLabel(QStringLiteral("* Сумма расчитана приблизительно и будет уточнена"), this);
    m_note->setObjectName(look.noteName);
    m_note->setWordWrap(true); // the note keeps its words when the font is larger than designed
    hideTotals();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(look.margins);
    layout->setSpacing(0);
    m_topRow = new QHBoxLayout;
    m_topRow->setSpacing(4);
    auto *line = new CaptionValueLayout(look.sumIndent, look.sumGap);
    line->addWidget(m_caption);
    line->addWidget(m_sum);
    // Stretch 1 lets the caption line take the width the buttons leave.
    m_topRow->addLayout(line, 1);
    layout->addLayout(m_topRow);
    auto *noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(0, 0, look.noteRightInset, 0);
    noteRow->addWidget(m_note);
    // A stretch before the note keeps it at the bottom; otherwise it sits 2 px under the top row
    // and the spare height goes below it.
    if (look.noteAtBottom) {
        layout->addStretch(1);
        layout->addLayout(noteRow);
    } else {
        layout->addSpacing(2);
        layout->addLayout(noteRow);
        layout->addStretch(1);
    }
}

void CartSumStrip::addButtons(const QList<QPushButton *> &buttons, int top, int spacing)
{
    // Each call adds a box of buttons to the right of the sum, its top offset by `top`.
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, top, 0, 0);
    box->setSpacing(spacing);
    for (QPushButton *b : buttons)
        box->addWidget(b, 0, Qt::AlignTop);
    m_topRow->addLayout(box);
}

void CartSumStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void CartSumStrip::fitHeight()
{
    // The height depends on the width only, so this settles after one more layout pass.
    const int needed = layout() ? layout()->totalHeightForWidth(width()) : 0;
    // Never lower than designed.
    const int height = std::max(m_designedHeight, needed);
    // setFixedHeight leads to another resizeEvent; the check stops that repeat once the height is
    // equal.
    if (height != this->height())
        setFixedHeight(height);
}

void CartSumStrip::hideTotals()
{
    m_caption->hide();
    m_sum->hide();
    m_note->hide();
}

void CartSumStrip::showTotals(const QString &sum, std::optional<bool> note)
{
    m_sum->setText(sum);
    // An empty optional leaves the note as it was.
    if (note)
        m_note->setVisible(*note);
    m_caption->show();
    m_sum->show();
    // The new sum may no longer fit beside the caption.
    fitHeight();
}
