/*
 * Records each change of a Cart as one undoable step on a QUndoStack and reports each step, undo
 * and redo through noted. The cart's changed signal reaches cartChanged, which diffs the cart's
 * lines against m_last, the lines last seen, and pushes a CartStep holding both lists. Undo and
 * redo call apply, which raises m_applying so that cartChanged ignores the change it causes and
 * then resyncs m_last. Names reported by countCapped are gathered in m_capped and added to the
 * next note.
 */
#include "app/CartHistory.h"

#include "app/Application.h"
#include "data/PriceCatalog.h"

#include <QLocale>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace {

QString quoted(const QString &name)
{
    return u'«' + name + u'»';
}

// One change of the cart: the lines before and after it.
class CartStep final : public QUndoCommand
{
public:
    CartStep(CartHistory &history, const QString &text, QList<CartLine> before, QList<CartLine> after, int mergeKey)
        : QUndoCommand(text),
          m_history(history),
          m_before(std::move(before)),
          m_after(std::move(after)),
          m_mergeKey(mergeKey)
    {
    }

    // The change is made already when the step is pushed.
    void redo() override
    {
        // QUndoStack::push calls redo at once, while the cart already holds m_after, so that first
        // call only clears the flag; every later redo puts m_after back.
        if (std::exchange(m_made, false))
            return;
        m_history.apply(m_after);
    }
    void undo() override { m_history.apply(m_before); }

    // Counts typed into one line one after another: a step per line, not per digit.
    int id() const override { return m_mergeKey >= 0 ? 1 : -1; }
    // Only steps with a merge key share id 1, so the stack offers only those for merging. This
    // step keeps its m_before and takes the newer after and text, so typing 1, 12 and then 120
    // into one line's count leaves one step from the old count to 120.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const CartStep *>(other);
        if (next->m_mergeKey != m_mergeKey)
            return false;
        m_after = next->m_after;
        setText(next->text());
        return true;
    }

private:
    CartHistory &m_history;
    QList<CartLine> m_before;
    QList<CartLine> m_after;
    int m_mergeKey; // the item whose count or discount alone changed; -1 for other steps
    // True until the redo that push makes.
    bool m_made = true;
};

// The one line of `after` that differs from `before` in its values alone; nullptr
// when the lines differ otherwise.
const CartLine *onlyEditedLine(const QList<CartLine> &before, const QList<CartLine> &after, const CartLine **was)
{
    // For example, before [A×2, B×1] and after [A×3, B×1] give A×3 with *was set to A×2; a change
    // in both A and B gives nullptr.
    if (before.size() != after.size())
        return nullptr;
    const CartLine *edited = nullptr;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (before[i] == after[i])
            continue;
        // A second differing position, or a different item at the same position, is not a single
        // edit.
        if (edited || before[i].itemId != after[i].itemId)
            return nullptr;
        edited = &after[i];
        *was = &before[i];
    }
    return edited;
}

} // namespace

CartHistory::CartHistory(Cart &cart, QObject *parent) : QObject(parent), m_cart(cart)
{
    setObjectName(QStringLiteral("cartHistory"));
    m_stack = new QUndoStack(this);
    m_stack->setObjectName(QStringLiteral("cartUndoStack"));
    // The starting lines, so the first change already has a before.
    m_last = m_cart.lines();
    connect(&m_cart, &Cart::changed, this, &CartHistory::cartChanged);
    // Kept until cappedText reports them in the next note.
    connect(&m_cart, &Cart::countCapped, this, [this](const QString &name) { m_capped.append(name); });
}

CartHistory::~CartHistory() = default;

void CartHistory::undo()
{
    if (!m_stack->canUndo())
        return;
    // Read before undoing, since afterwards undoText names another step.
    const QString text = m_stack->undoText();
    Application::guarded([&] { m_stack->undo(); });
    emit noted(QStringLiteral("Отменено: %1. Ctrl+Shift+Z — вернуть").arg(text));
}

void CartHistory::redo()
{
    if (!m_stack->canRedo())
        return;
    const QString text = m_stack->redoText();
    Application::guarded([&] { m_stack->redo(); });
    emit noted(QStringLiteral("Возвращено: %1. Ctrl+Z — отменить").arg(text));
}

void CartHistory::apply(const QList<CartLine> &lines)
{
    // Any change the cart reports during replaceLines is skipped by cartChanged; on a throw the
    // flag is lowered and m_last resynced before rethrowing, so later diffs start from what the
    // cart holds.
    m_applying = true;
    try {
        m_cart.replaceLines(lines, CartChange::Replaced);
    } catch (...) {
        m_applying = false;
        m_last = m_cart.lines();
        throw;
    }
    m_applying = false;
    m_last = m_cart.lines();
}

void CartHistory::cartChanged(CartChange why, const QString &what)
{
    if (m_applying)
        return;
    // m_last moves even for the kinds that make no step, so the next step's before is the cart as
    // it is now.
    const QList<CartLine> before = std::exchange(m_last, m_cart.lines());
    switch (why) {
    case CartChange::OrderSaved:
    case CartChange::Restored:
        // The cart starts afresh: nothing before it can be put back.
        m_stack->clear();
        m_capped.clear();
        return;
    case CartChange::Refreshed:
    case CartChange::Replaced:
        return;
    default:
        break;
    }
    // Taken before the equality test, so the names are reported and cleared even when no line
    // changed, as when an add meets a line already at the most it holds.
    const QString capped = cappedText();
    if (before == m_last) {
        if (!capped.isEmpty())
            emit noted(capped);
        return;
    }
    // Stays -1 unless stepText finds a single edited line.
    int mergeKey = -1;
    const QString text = stepText(why, what, before, mergeKey);
    m_stack->push(new CartStep(*this, text, before, m_last, mergeKey));
    QString note = text + QStringLiteral(". Ctrl+Z — отменить");
    if (!capped.isEmpty())
        note += QStringLiteral(". ") + capped;
    emit noted(note);
}

QString CartHistory::stepText(CartChange why, const QString &what, const QList<CartLine> &before, int &mergeKey) const
{
    switch (why) {
    case CartChange::Add: {
        // Adding a withdrawn item is allowed, but never without a word.
        for (qsizetype i = 0; i < m_last.size(); ++i) {
            const auto was = std::find_if(before.begin(), before.end(),
                                          [&](const CartLine &l) { return l.itemId == m_last[i].itemId; });
            if ((was == before.end() || *was != m_last[i]) && m_cart.isWithdrawnRow(int(i)))
                return QStringLiteral("Добавлено в корзину: %1 (%2)").arg(what, PriceCatalog::withdrawnMark());
        }
        return QStringLiteral("Добавлено в корзину: %1").arg(what);
    }
    case CartChange::Repeat:
        return QStringLiteral("Товары заказа добавлены в корзину");
    case CartChange::Clear:
        return QStringLiteral("Корзина очищена");
    case CartChange::Remove:
        return what.isEmpty() ? QStringLiteral("Строка удалена из корзины")
                              : QStringLiteral("Удалено из корзины: %1").arg(what);
    default:
        break;
    }
    const CartLine *was = nullptr;
    // When the count is unchanged, the line's other values changed, and the step is named as a
    // discount change.
    if (const CartLine *line = onlyEditedLine(before, m_last, &was)) {
        mergeKey = line->itemId;
        if (line->count != was->count)
            return QStringLiteral("Количество %1: %2").arg(quoted(line->name)).arg(line->count);
        return QStringLiteral("Скидка %1 изменена").arg(quoted(line->name));
    }
    return QStringLiteral("Корзина изменена");
}

QString CartHistory::cappedText()
{
    if (m_capped.isEmpty())
        return QString();
    QStringList names;
    for (const QString &name : std::as_const(m_capped))
        names.append(quoted(name));
    // Cleared here so each cap is told once; names capped more than once appear once, [X, Y, X]
    // giving «X», «Y».
    m_capped.clear();
    names.removeDuplicates();
    return QStringLiteral("Количество %1 остановлено на %2: больше в строке нельзя")
        .arg(names.join(QStringLiteral(", ")), QLocale().toString(Cart::maxCount));
}
