#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>

class QAbstractItemView;

// What a screen reader sees of the program's grids (GridTableView, GridTreeView,
// CardListView): a table of cells numbered as the views number them in their
// focus events. A cell painted with buttons offers each shown button as an action
// named by its caption (or its tool tip for a picture); doing the action presses
// the button as a click does. A button that opens a menu is followed by the menu's
// entries, each an action that does what choosing it in the menu does. Group rows of a tree open and close with
// "Toggle".
class GridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(QAbstractItemView *view);
    ~GridAccessible() override;

    // Puts the grids' accessible objects in place of Qt's; once per program.
    static void install();

    QAbstractItemView *view() const;

    // QAccessibleInterface
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // The shown row of an index (rows of closed groups are not shown); -1 when hidden.
    int visualRow(const QModelIndex &index) const;
    QModelIndex indexAtVisualRow(int row, int column) const;
    // The child number of a cell, as the view numbers it.
    int childIndexOf(const QModelIndex &index) const;

private:
    enum class Kind { Table, Tree, List };
    QAccessibleInterface *cellFor(const QModelIndex &index) const;
    // Header cells come first (table: and a row header column), as in the view's count.
    int headerRows() const;
    int headerColumns() const;
    void dropCells();

    Kind m_kind;
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_cells;
    mutable QHash<int, QAccessible::Id> m_headers;
};
