#pragma once

#include "app/CellDelegate.h"

class QAbstractItemView;

// A spin box editor for a number cell that writes every change through at once.
// With `decimals` 0 the editor takes integers, otherwise fractions. Enter in the
// editor ends the edit with what was typed, Escape puts back the value the cell had
// when the editor took the keyboard; both give the keyboard back to the grid and go
// no further (a dialog's default button does not see them).
class SpinBoxDelegate : public CellDelegate
{
    Q_OBJECT

public:
    SpinBoxDelegate(double minimum, double maximum, int decimals = 0, QObject *parent = nullptr);

    // Keeps an editor open in every row of `column` (for small tables: the
    // editors follow inserted rows and resets).
    static void keepEditorsOpen(QAbstractItemView *view, int column);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    // The editor's value as the model gets it, and putting such a value back into the
    // editor without it signalling a change.
    virtual QVariant editorValue(QWidget *editor) const;
    virtual void restoreEditorValue(QWidget *editor, const QVariant &value) const;

private:
    double m_min;
    double m_max;
    int m_decimals;
};
