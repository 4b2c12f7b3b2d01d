/*
 * Draws a row of buttons inside table cells and turns mouse presses, keys and menu choices into
 * the buttonClicked and menuEntryChosen signals. Each cell's value for TableModel::ButtonMaskRole
 * picks which buttons show; m_row lays them out, paints them, hit-tests them and finds a button
 * for a key. A mouse click counts only when press and release land on the same button of the same
 * cell, with m_pressedIndex and m_pressedButton holding the press in between. After attach(),
 * event filters on the view let Left and Right move a keyboard focus between a cell's buttons, and
 * currentChanged chooses the focused button when a cell is entered. Presses from input run inside
 * Application::guarded, so a throwing handler is reported rather than unwound through the view.
 */
#include "app/ButtonDelegate.h"

#include "app/Application.h"
#include "app/TableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

ButtonDelegate::ButtonDelegate(QList<CellButton> buttons, QObject *parent) : CellDelegate(parent)
{
    m_row.buttons = std::move(buttons);
}

ButtonDelegate::~ButtonDelegate() = default;

// With text shown the buttons move to the right edge so the text can take the left side.
void ButtonDelegate::setShowText(bool on)
{
    m_showText = on;
    m_row.alignment = on ? Qt::AlignRight : Qt::AlignLeft;
}

// A second call is ignored; only the first view gets the filters and the current-cell tracking.
void ButtonDelegate::attach(QAbstractItemView *view)
{
    if (m_view)
        return;
    m_view = view;
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // Cleared on destruction, so every later use checks m_view first.
    connect(view, &QObject::destroyed, this, [this] { m_view = nullptr; });
    if (QItemSelectionModel *selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, &ButtonDelegate::currentChanged);
}

void ButtonDelegate::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Reads and resets the side set by a Left or Right key in eventFilter; a current change made
    // by mouse or by another key therefore sees 0.
    const int direction = std::exchange(m_moveDirection, 0);
    // A cell drawn by another delegate keeps no focused button.
    if (!m_view || m_view->itemDelegateForIndex(current) != this) {
        m_focusButton = -1;
        return;
    }
    // Entering from the left searches forward from before the first button, from the right
    // backward from past the last; in the same column the focused button is kept only while the
    // new row's mask shows it, otherwise -1 lets focusedButton fall back to the row's default.
    const quint32 mask = maskOf(current);
    // Coming in from the left starts at the first button, from the right at the last;
    // along a column the keyboard stays on the same button where the row shows it.
    if (direction > 0)
        m_focusButton = m_row.nextShown(-1, 1, mask);
    else if (direction < 0)
        m_focusButton = m_row.nextShown(int(m_row.buttons.size()), -1, mask);
    else if (previous.column() != current.column() || !ButtonRow::isShown(mask, m_focusButton))
        m_focusButton = -1;
    // Repaints the cell that was left so its focus frame goes away.
    if (previous.isValid())
        m_view->update(previous);
}

int ButtonDelegate::focusedButton(const QModelIndex &index) const
{
    const quint32 mask = maskOf(index);
    // m_focusButton can be stale for this cell, so it is bounds-checked and checked against the
    // mask before use.
    if (m_focusButton >= 0 && m_focusButton < m_row.buttons.size() && ButtonRow::isShown(mask, m_focusButton))
        return m_focusButton;
    return m_row.defaultButton(mask);
}

bool ButtonDelegate::hasKeyboardFocus(const QModelIndex &index) const
{
    return m_view && (m_view->hasFocus() || m_view->viewport()->hasFocus()) && m_view->currentIndex() == index;
}

quint32 ButtonDelegate::maskOf(const QModelIndex &index) const
{
    const QVariant mask = index.data(TableModel::ButtonMaskRole);
    // A cell with no mask shows every button: ~0u has all 32 bits set.
    return mask.isValid() ? mask.toUInt() : ~0u;
}

ButtonRow::Placed ButtonDelegate::placedButtons(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return m_row.layout(option.rect, maskOf(index), option.fontMetrics);
}

bool ButtonDelegate::isPressable(const QModelIndex &index, int button) const
{
    // Valid cell, button index in range and shown by the cell's mask; every entry point below
    // checks this before acting.
    return index.isValid() && button >= 0 && button < m_row.buttons.size() && ButtonRow::isShown(maskOf(index), button);
}

bool ButtonDelegate::press(const QModelIndex &index, int button)
{
    if (!isPressable(index, button))
        return false;
    // A button with menu entries opens its menu instead of reporting a click.
    if (!m_row.buttons.at(button).menu.isEmpty())
        showMenu(index, button);
    else
        emit buttonClicked(index, button);
    return true;
}

bool ButtonDelegate::chooseEntry(const QModelIndex &index, int button, int entry)
{
    if (!isPressable(index, button) || entry < 0 || entry >= m_row.buttons.at(button).menu.size())
        return false;
    emit menuEntryChosen(index, button, entry);
    return true;
}

bool ButtonDelegate::clickEntry(const QModelIndex &index, int button, int entry)
{
    if (!isPressable(index, button) || entry < 0 || entry >= m_row.buttons.at(button).menu.size())
        return false;
    // A slot of menuEntryChosen that throws is reported by guarded; the result is still true
    // because the entry was valid.
    Application::guarded([&] { chooseEntry(index, button, entry); });
    return true;
}

QMenu *ButtonDelegate::openMenu() const
{
    return m_menu.data();
}

// Only one cell menu is open at a time: an earlier one is closed first.
void ButtonDelegate::showMenu(const QModelIndex &index, int button)
{
    if (m_menu)
        m_menu->close();
    // A popup that returns at once: the view's event handling goes on, and the entry
    // chosen is reported from the menu's own event.
    auto *menu = new QMenu(m_view);
    menu->setObjectName(QStringLiteral("cellMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A persistent index follows the cell through model changes; if the row is removed it turns
    // invalid and the entry is then ignored.
    const QPersistentModelIndex cell(index);
    const QStringList &entries = m_row.buttons.at(button).menu;
    for (int i = 0; i < entries.size(); ++i) {
        QAction *action = menu->addAction(entries.at(i));
        connect(action, &QAction::triggered, this, [this, cell, button, i] {
            if (cell.isValid())
                clickEntry(cell, button, i);
        });
    }
    m_menu = menu;
    // The menu opens at the cursor unless the pressed button can be found in the view's layout, in
    // which case it hangs from that button's bottom-left corner.
    QPoint at = QCursor::pos();
    if (m_view) {
        QStyleOptionViewItem option;
        option.initFrom(m_view);
        option.rect = m_view->visualRect(index);
        for (const auto &[b, rect] : placedButtons(option, index)) {
            if (b == button)
                at = m_view->viewport()->mapToGlobal(rect.bottomLeft());
        }
    }
    menu->popup(at);
    // The keyboard is in the menu at its first entry.
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().constFirst());
}

bool ButtonDelegate::pressFromInput(const QModelIndex &index, int button)
{
    if (!isPressable(index, button))
        return false;
    // The click's handler may fail; its error is reported here and never unwinds
    // through the view's event handling.
    Application::guarded([&] { press(index, button); });
    return true;
}

void ButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cell's text is taken out of the option so fillCell draws only the background and
    // selection; the text is drawn below, beside the buttons.
    QStyleOptionViewItem opt = cellOption(option, index);
    const QWidget *w = option.widget;
    const QString text = opt.text;
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    fillCell(painter, opt);

    const ButtonRow::Placed placed = placedButtons(option, index);
    // The text runs from 3 px inside the left edge to 2 px short of the first placed button, and
    // is elided with "…" when it does not fit.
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
    // The focus frame goes on a button only when the view has keyboard focus and this cell is
    // current.
    m_row.paint(painter, placed, pressedButton(index), opt.state & QStyle::State_Enabled, w,
                hasKeyboardFocus(index) ? focusedButton(index) : -1);
}

int ButtonDelegate::pressedButton(const QModelIndex &index) const
{
    // The pressed look belongs only to the cell that got the press.
    return (m_pressedIndex.isValid() && m_pressedIndex == index) ? m_pressedButton : -1;
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Width is the text width (zero without text) plus both margins plus, per button, its fixed
    // width or its text advance + 16 and picture + 6, plus spacing; for example margin 2, spacing
    // 2 and two fixed 20 px buttons give 4 + 22 + 22 = 48 px. Height is at least the font height +
    // 6.
    QSize s = m_showText ? CellDelegate::sizeHint(option, index) : QSize(0, 0);
    int w = 2 * m_row.margin;
    for (const CellButton &b : m_row.buttons)
        w += (b.width > 0 ? b.width
                          : (b.text.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(b.text) + 16) +
                      (b.icon.isNull() ? 0 : ButtonRow::pictureSize + 6)) +
            m_row.spacing;
    return QSize(s.width() + w, std::max(s.height(), option.fontMetrics.height() + 6));
}

void ButtonDelegate::release()
{
    if (m_pressedButton < 0)
        return;
    // Copied before clearing so the previously pressed cell can still be repainted.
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
        // The press is not consumed so the view makes the row current first; a double click is
        // consumed and only marks the button pressed again.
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
        // The pressed state is cleared on every left release; the click fires only when the
        // release hits the same button in the same cell.
        const bool same = m_pressedIndex == index && hit == m_pressedButton;
        release();
        if (!same)
            break;
        pressFromInput(index, hit);
        return true;
    }
    case QEvent::KeyPress: {
        // Reached when the view passes Space on without attach().
        auto *ke = static_cast<QKeyEvent *>(event);
        // Space presses the focused button, any other key the button the row maps to it, if any.
        const int b = ke->key() == Qt::Key_Space ? focusedButton(index) : m_row.buttonForKey(ke->key(), maskOf(index));
        if (b >= 0 && pressFromInput(index, b))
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
        // Over a button its hint shows, and an empty hint hides any tip; outside the buttons in a
        // cell without text the tip is hidden too, so the cell shows no tooltip of its own.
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
    // Besides keys on the view, a left release on the viewport while a button is held is watched:
    // release() is queued so it runs after the view has handled the release, letting go of a press
    // that ended off its button.
    if (!m_view)
        return false;
    // Keys typed into an editor and passed up to the view are not the cell's.
    if (watched == m_view && event->type() == QEvent::KeyPress && QApplication::focusWidget() == m_view) {
        auto *ke = static_cast<QKeyEvent *>(event);
        m_moveDirection = 0;
        const QModelIndex current = m_view->currentIndex();
        // The keypad modifier is ignored, so keypad arrows and Enter count as plain keys.
        const bool plain = (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Right)) {
            // The buttons of a cell stand left to right in every layout direction.
            const int direction = ke->key() == Qt::Key_Right ? 1 : -1;
            if (current.isValid() && m_view->itemDelegateForIndex(current) == this) {
                // When the cell has no further shown button in that direction, the key goes on to
                // the view, which moves to the neighbouring cell.
                const int next = m_row.nextShown(focusedButton(current), direction, maskOf(current));
                if (next >= 0) {
                    m_focusButton = next;
                    m_view->update(current);
                    return true;
                }
            }
            // The view moves to another cell; a button cell there is entered from this side.
            m_moveDirection = direction;
            // m_moveDirection, set just above, tells currentChanged from which side a button cell
            // is entered.
            return false;
        }
        // Space, Return and Enter press the focused button; other plain keys press the button
        // mapped to them and are consumed only when one is found.
        if (current.isValid() && m_view->itemDelegateForIndex(current) == this && plain) {
            const quint32 mask = maskOf(current);
            int b = -1;
            if (ke->key() == Qt::Key_Space || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
                b = focusedButton(current);
            else
                b = m_row.buttonForKey(ke->key(), mask);
            if (b >= 0) {
                pressFromInput(current, b);
                return true;
            }
        }
    } else if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease && m_pressedButton >= 0) {
        // A release outside the pressed button lets go of it once the view is done.
        QMetaObject::invokeMethod(this, &ButtonDelegate::release, Qt::QueuedConnection);
    }
    return false;
}
