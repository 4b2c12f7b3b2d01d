#pragma once

#include <QTableView>

// A grid that shows a text in its empty area while it has no rows. Cells whose
// TableModel::FocusableRole is false pass the focus on to the nearest cell of the
// same row that takes it; Left/Right step over them. Tab leaves the grid. Editors
// kept open in the cells never take the keyboard on their own: typing or F2 on the
// cell opens them, Enter or Escape gives the keyboard back to the grid.
class GridTableView : public QTableView
{
    Q_OBJECT

public:
    explicit GridTableView(QWidget *parent = nullptr);

    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QString m_emptyText;
    bool m_redirecting = false;
};
