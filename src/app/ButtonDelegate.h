#pragma once

#include "app/ButtonRow.h"
#include "app/CellDelegate.h"

#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemView;
class QMenu;

// Paints button cells and reports clicks on them; no widget per row. The
// buttons a row shows come from the model's TableModel::ButtonMaskRole (all
// when the model gives none). With attach(), the current cell of a focused view
// has a focused button, drawn with a focus frame: Left/Right move it between the
// cell's buttons (and on to the next cell at either end), Space/Enter press it,
// and a button's own key presses that button. A button with menu entries opens
// its menu ("cellMenu", under the button) and reports the entry chosen there.
class ButtonDelegate : public CellDelegate
{
    Q_OBJECT

public:
    explicit ButtonDelegate(QList<CellButton> buttons, QObject *parent = nullptr);
    ~ButtonDelegate() override;

    ButtonRow &buttons() { return m_row; }
    const ButtonRow &buttons() const { return m_row; }
    // Show the cell's display text left of the buttons (the buttons sit right).
    void setShowText(bool on);
    // Keyboard path and press tracking for this view.
    void attach(QAbstractItemView *view);

    quint32 maskOf(const QModelIndex &index) const;
    // Where the shown buttons of a cell sit.
    virtual ButtonRow::Placed placedButtons(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Presses a shown button as a click would (a menu button opens its menu); false
    // for a hidden or unknown one.
    bool press(const QModelIndex &index, int button);
    // Chooses an entry of a shown menu button as its menu would; false for a hidden
    // button or an unknown entry.
    bool chooseEntry(const QModelIndex &index, int button, int entry);
    // chooseEntry() for input from outside the view's events: errors reported, never thrown.
    bool clickEntry(const QModelIndex &index, int button, int entry);
    // The menu a button opened, while it is open.
    QMenu *openMenu() const;
    // press() for input from outside the view's events (a screen reader's action):
    // an error of the click's handler is reported, never thrown.
    bool click(const QModelIndex &index, int button) { return pressFromInput(index, button); }
    // The button the keyboard is on in this cell: the one Left/Right moved to, else
    // the default one; -1 for a cell without shown buttons.
    int focusedButton(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    // `index` is the clicked cell in the view's model.
    void buttonClicked(const QModelIndex &index, int button);
    // An entry of a menu button's menu was chosen.
    void menuEntryChosen(const QModelIndex &index, int button, int entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The button being held down in this cell, or -1.
    int pressedButton(const QModelIndex &index) const;
    // True for the current cell of the view while the view has the keyboard.
    bool hasKeyboardFocus(const QModelIndex &index) const;

private:
    bool isPressable(const QModelIndex &index, int button) const;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous);
    // A press by mouse or key: reports an error of the click's handler.
    bool pressFromInput(const QModelIndex &index, int button);
    void release();
    void showMenu(const QModelIndex &index, int button);

    ButtonRow m_row;
    bool m_showText = false;
    QPersistentModelIndex m_pressedIndex;
    int m_pressedButton = -1;
    QAbstractItemView *m_view = nullptr;
    int m_focusButton = -1; // in the view's current cell; -1 = its default button
    int m_moveDirection = 0; // of the Left/Right key being handled, for the cell it leads to
    QPointer<QMenu> m_menu;
};
