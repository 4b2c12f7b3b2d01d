#pragma once

#include "data/Cart.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QUndoStack;

// The cart's undo history: every change of the cart is one step on one undo stack
// (an add, a count or discount typed, a line deleted, "Очистить", "Повторить"). A step
// keeps the lines before and after it and puts them back as they were; counts typed
// one after another into the same line are one step. Emptying the cart into an order
// and restoring it at start clear the history. Each step, undo and redo is told in a
// short note.
class CartHistory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartHistory)

public:
    explicit CartHistory(Cart &cart, QObject *parent = nullptr);
    ~CartHistory() override;

    QUndoStack *stack() const { return m_stack; }
    void undo();
    void redo();

    // Puts `lines` into the cart as a step's undo or redo does.
    void apply(const QList<CartLine> &lines);

signals:
    // What was just done, for a moment in the status bar.
    void noted(const QString &text);

private:
    void cartChanged(CartChange why, const QString &what);
    QString stepText(CartChange why, const QString &what, const QList<CartLine> &after, int &mergeKey) const;
    QString cappedText();

    Cart &m_cart;
    QUndoStack *m_stack = nullptr;
    QList<CartLine> m_last; // the lines as the history last saw them
    QStringList m_capped; // lines an addition stopped at the most a line holds
    bool m_applying = false;
};
