/*
 * Presents the application's grid, tree and card-list views to assistive tools as tables.
 * gridFactory, installed once through install, creates a GridAccessible for views of the three
 * grid classes. It numbers children row by row over the visible rows, with one caption row (not
 * for lists) and one caption column (tables only). In trees each top-level group is one row,
 * followed by its items while expanded. Cells and captions are made on demand as GridCell and
 * GridHeaderCell, registered with QAccessible and cached; dropCells deletes them all when the
 * model changes or the interface goes away.
 */
#include "app/GridAccessible.h"

#include "app/ButtonDelegate.h"
#include "app/CardDelegate.h"
#include "app/CardListView.h"
#include "app/GridTableView.h"
#include "app/GridTreeView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QTableView>
#include <QTreeView>

namespace {

// Cells are kept by their index while the view's rows stay as they are.
class GridCell final : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface
{
public:
    // The view is held by QPointer and the index as a persistent index, so a destroyed view or a
    // removed row makes the cell invalid.
    GridCell(QAbstractItemView *view, const QModelIndex &index) : m_view(view), m_index(index) { }

    // A cell is also invalid once the view shows a model other than the one its index came from.
    bool isValid() const override { return m_view && m_index.isValid() && m_index.model() == m_view->model(); }
    // Cells are not QObjects; their identity comes from their registration in GridAccessible's
    // cache.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // The parent is the view's own interface, which for the three grid classes is a GridAccessible
    // made by the factory.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    // An editor kept open in the cell is its one child.
    QAccessibleInterface *child(int index) const override
    {
        // Only a persistent editor counts as the cell's child; an editor opened just for the
        // current edit is not reported.
        QWidget *editor = openEditor();
        return index == 0 && editor ? QAccessible::queryAccessibleInterface(editor) : nullptr;
    }
    int childCount() const override { return openEditor() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        QWidget *editor = openEditor();
        return editor && child && child->object() == editor ? 0 : -1;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            // Card cells speak every caption of the card followed by its value from the same model
            // row, pairs joined by "; ". Example: rows Name (column 1) and Price (column 3) give
            // "Name Bolt; Price 12,50".
            if (auto *cards = qobject_cast<CardDelegate *>(delegate())) {
                QStringList parts;
                for (const CardDelegate::Row &r : cards->rows())
                    parts << r.caption + u' ' +
                            QModelIndex(m_index).siblingAtColumn(r.column).data(Qt::DisplayRole).toString();
                return parts.join(QStringLiteral("; "));
            }
            // Other cells prefer the accessible text role and fall back to the display text.
            const QVariant spoken = m_index.data(Qt::AccessibleTextRole);
            return spoken.isValid() ? spoken.toString() : m_index.data(Qt::DisplayRole).toString();
        }
        case QAccessible::Description: {
            // The description falls back to the tooltip role.
            const QVariant d = m_index.data(Qt::AccessibleDescriptionRole);
            return d.isValid() ? d.toString() : m_index.data(Qt::ToolTipRole).toString();
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override { }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_view->visualRect(m_index);
        // visualRect is in viewport coordinates, so only its top-left is mapped to the screen and
        // the size is kept.
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        if (qobject_cast<QTreeView *>(m_view.data()))
            return QAccessible::TreeItem;
        if (qobject_cast<QListView *>(m_view.data()))
            return QAccessible::ListItem;
        return QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.focusable = true;
        st.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
        st.selected = isSelected();
        // A cell is focused only while the view has focus and the cell is the view's current
        // index.
        st.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        if (!(m_index.flags() & Qt::ItemIsEnabled))
            st.disabled = true;
        // Offscreen when the cell's rect does not meet the viewport, for example after scrolling
        // past it.
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
            st.offscreen = true;
        if (auto *tree = qobject_cast<QTreeView *>(m_view.data())) {
            // Expansion belongs to the row's first column, so every cell of a group row reports
            // the group's state.
            const QModelIndex first = QModelIndex(m_index).siblingAtColumn(0);
            if (m_view->model()->hasChildren(first)) {
                st.expandable = true;
                st.expanded = tree->isExpanded(first);
                st.collapsed = !st.expanded;
            }
        }
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override
    {
        // Row numbers are the grid's visual rows, so items under expanded groups count after their
        // group. Without a GridAccessible parent, the model row is used.
        auto *grid = dynamic_cast<GridAccessible *>(parent());
        return grid ? grid->visualRow(m_index) : m_index.row();
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // QAccessibleActionInterface: the cell's shown buttons, then the focus.
    QStringList actionNames() const override
    {
        QStringList names;
        if (!isValid())
            return names;
        if (ButtonDelegate *d = delegate()) {
            // Each button shown for this index adds its spoken name followed by all of its menu
            // entries; ButtonRow::isShown reads the index's mask to decide which buttons are
            // listed.
            const quint32 mask = d->maskOf(m_index);
            const QList<CellButton> &buttons = d->buttons().buttons;
            for (int i = 0; i < buttons.size(); ++i) {
                if (ButtonRow::isShown(mask, i))
                    names << buttons.at(i).spokenName() << buttons.at(i).menu;
            }
        }
        // Expandable tree rows add the toggle action, and the focus action always comes last.
        if (state().expandable)
            names << toggleAction();
        names << setFocusAction();
        return names;
    }
    QString localizedActionName(const QString &name) const override
    {
        // Button and menu names are already in the spoken language and pass unchanged; standard
        // actions get Qt's names.
        return isButton(name) >= 0 || menuEntry(name).first >= 0
            ? name
            : QAccessibleActionInterface::localizedActionName(name);
    }
    QString localizedActionDescription(const QString &name) const override
    {
        // A button is described by its hint, or by its name when the hint is empty.
        if (const int b = isButton(name); b >= 0) {
            const QString hint = delegate()->buttons().buttons.at(b).hint;
            return hint.isEmpty() ? name : hint;
        }
        if (menuEntry(name).first >= 0)
            return name;
        if (name == toggleAction())
            return QStringLiteral("Открыть или закрыть группу");
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        // Names are looked up as buttons first, then menu entries, then the toggle, then focus, so
        // a menu entry named like a shown button runs the button.
        if (const int b = isButton(name); b >= 0) {
            delegate()->click(m_index, b);
        } else if (const auto [button, entry] = menuEntry(name); button >= 0) {
            delegate()->clickEntry(m_index, button, entry);
        } else if (name == toggleAction()) {
            if (auto *tree = qobject_cast<QTreeView *>(m_view.data())) {
                const QModelIndex first = QModelIndex(m_index).siblingAtColumn(0);
                tree->setExpanded(first, !tree->isExpanded(first));
            }
        } else if (name == setFocusAction()) {
            // Moves keyboard focus to the view and makes this cell the current index.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QModelIndex index() const { return m_index; }

private:
    ButtonDelegate *delegate() const
    {
        // The delegate for this index when it is a ButtonDelegate. Other delegates and invalid
        // cells give null, which leaves the cell with only the toggle and focus actions.
        return isValid() ? qobject_cast<ButtonDelegate *>(m_view->itemDelegateForIndex(m_index)) : nullptr;
    }
    // The shown button of that spoken name, or -1.
    int isButton(const QString &name) const
    {
        ButtonDelegate *d = delegate();
        if (!d)
            return -1;
        const quint32 mask = d->maskOf(m_index);
        const QList<CellButton> &buttons = d->buttons().buttons;
        for (int i = 0; i < buttons.size(); ++i) {
            if (ButtonRow::isShown(mask, i) && buttons.at(i).spokenName() == name)
                return i;
        }
        return -1;
    }
    // The shown menu button and its entry of that name, or -1, -1.
    std::pair<int, int> menuEntry(const QString &name) const
    {
        // The first shown button whose menu holds the name wins, and the entry number is the
        // name's position in that menu.
        if (ButtonDelegate *d = delegate()) {
            const quint32 mask = d->maskOf(m_index);
            const QList<CellButton> &buttons = d->buttons().buttons;
            for (int i = 0; i < buttons.size(); ++i) {
                if (ButtonRow::isShown(mask, i) && buttons.at(i).menu.contains(name))
                    return {i, int(buttons.at(i).menu.indexOf(name))};
            }
        }
        return {-1, -1};
    }
    QWidget *openEditor() const
    {
        // The index widget is reported only while a persistent editor is open for the index.
        return isValid() && m_view->isPersistentEditorOpen(m_index) ? m_view->indexWidget(m_index) : nullptr;
    }

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};

// A column (or row) caption.
class GridHeaderCell final : public QAccessibleInterface
{
public:
    GridHeaderCell(QAbstractItemView *view, Qt::Orientation orientation, int section)
        : m_view(view), m_orientation(orientation), m_section(section)
    {
    }

    // A caption stays valid while the view lives and has a model; its section number is fixed when
    // it is made.
    bool isValid() const override { return m_view && m_view->model(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Only the name is given, read from the model's header data. The corner caption carries
        // section -1, so it has no name and no rect.
        if (t != QAccessible::Name || !isValid() || m_section < 0)
            return {};
        return m_view->model()->headerData(m_section, m_orientation).toString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        const QHeaderView *h = header();
        if (!h || m_section < 0 || h->isHidden())
            return {};
        // The section's position is relative to the header's viewport, so it follows scrolling.
        const int pos = h->sectionViewportPosition(m_section);
        const QRect r = m_orientation == Qt::Horizontal ? QRect(pos, 0, h->sectionSize(m_section), h->height())
                                                        : QRect(0, pos, h->width(), h->sectionSize(m_section));
        return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        const QHeaderView *h = header();
        // Invisible while the header is missing or hidden, or while its section is hidden.
        if (!h || h->isHidden() || (m_section >= 0 && h->isSectionHidden(m_section)))
            st.invisible = true;
        return st;
    }

private:
    QHeaderView *header() const
    {
        // Tables have both headers, trees only the horizontal one, and lists none.
        if (auto *table = qobject_cast<QTableView *>(m_view.data()))
            return m_orientation == Qt::Horizontal ? table->horizontalHeader() : table->verticalHeader();
        if (auto *tree = qobject_cast<QTreeView *>(m_view.data()))
            return m_orientation == Qt::Horizontal ? tree->header() : nullptr;
        return nullptr;
    }

    QPointer<QAbstractItemView> m_view;
    Qt::Orientation m_orientation;
    int m_section;
};

QAccessibleInterface *gridFactory(const QString &className, QObject *object)
{
    // Asked once per class of the object's line, most derived first.
    if (className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    // Any view that is or derives from one of the three grid classes gets a GridAccessible.
    if (qobject_cast<GridTableView *>(object) || qobject_cast<GridTreeView *>(object) ||
        qobject_cast<CardListView *>(object))
        return new GridAccessible(static_cast<QAbstractItemView *>(object));
    return nullptr;
}

} // namespace

// Role and kind are both chosen by view type: tree first, then list, else table.
GridAccessible::GridAccessible(QAbstractItemView *view)
    : QAccessibleWidget(view,
                        qobject_cast<QTreeView *>(view)       ? QAccessible::Tree
                            : qobject_cast<QListView *>(view) ? QAccessible::List
                                                              : QAccessible::Table),
      m_kind(qobject_cast<QTreeView *>(view)       ? Kind::Tree
                 : qobject_cast<QListView *>(view) ? Kind::List
                                                   : Kind::Table)
{
}

GridAccessible::~GridAccessible()
{
    dropCells();
}

void GridAccessible::install()
{
    // The static flag keeps the factory from being installed more than once.
    static bool done = false;
    if (!done) {
        QAccessible::installFactory(gridFactory);
        done = true;
    }
}

QAbstractItemView *GridAccessible::view() const
{
    return static_cast<QAbstractItemView *>(object());
}

void *GridAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

int GridAccessible::headerRows() const
{
    // Lists have no caption row; tables and trees have one for column captions.
    return m_kind == Kind::List ? 0 : 1;
}

int GridAccessible::headerColumns() const
{
    // Only tables have a caption column, for row captions.
    return m_kind == Kind::Table ? 1 : 0;
}

int GridAccessible::columnCount() const
{
    const QAbstractItemModel *model = view()->model();
    if (!model)
        return 0;
    // A list shows a single model column, so it reports one column.
    return m_kind == Kind::List ? 1 : model->columnCount(view()->rootIndex());
}

int GridAccessible::rowCount() const
{
    const QAbstractItemModel *model = view()->model();
    if (!model)
        return 0;
    const QModelIndex root = view()->rootIndex();
    const int top = model->rowCount(root);
    auto *tree = qobject_cast<QTreeView *>(view());
    if (!tree)
        return top;
    // The grids' trees are groups with items under them.
    int rows = top;
    // Each top-level row counts once, plus its children while expanded; deeper levels are not
    // counted. Example: groups of 3 and 5 items with only the second expanded give 2 + 5 = 7 rows.
    for (int g = 0; g < top; ++g) {
        const QModelIndex group = model->index(g, 0, root);
        if (tree->isExpanded(group))
            rows += model->rowCount(group);
    }
    return rows;
}

int GridAccessible::visualRow(const QModelIndex &index) const
{
    const QAbstractItemModel *model = view()->model();
    if (!index.isValid() || !model)
        return -1;
    const QModelIndex root = view()->rootIndex();
    auto *tree = qobject_cast<QTreeView *>(view());
    // For a flat view the row is the model row. For a top-level tree row it is the sum over
    // earlier groups of 1 plus their items when expanded. Example: with groups of 3 (expanded) and
    // 5, group 1 is at row 4.
    if (!tree || index.parent() == root) {
        if (!tree)
            return index.row();
        int row = 0;
        for (int g = 0; g < index.row(); ++g) {
            const QModelIndex group = model->index(g, 0, root);
            row += 1 + (tree->isExpanded(group) ? model->rowCount(group) : 0);
        }
        return row;
    }
    const QModelIndex group = index.parent();
    // An item is visible only under an expanded top-level group, so deeper or collapsed items give
    // -1. Otherwise the item follows its group: in the example above, item 2 of group 0 is row 0 +
    // 1 + 2 = 3.
    if (group.parent() != root || !tree->isExpanded(group))
        return -1;
    return visualRow(group) + 1 + index.row();
}

QModelIndex GridAccessible::indexAtVisualRow(int row, int column) const
{
    const QAbstractItemModel *model = view()->model();
    if (!model || row < 0)
        return {};
    const QModelIndex root = view()->rootIndex();
    auto *tree = qobject_cast<QTreeView *>(view());
    if (!tree) {
        // A list maps every column to its model column, since that is the only one it shows.
        if (m_kind == Kind::List)
            column = qobject_cast<QListView *>(view())->modelColumn();
        return model->index(row, column, root);
    }
    const int top = model->rowCount(root);
    // Walks the groups, taking one row for each group and then its item count when expanded, until
    // the row falls inside one. Example: with groups of 3 (expanded) and 5, row 2 is item 1 of
    // group 0 and row 4 is group 1.
    for (int g = 0; g < top; ++g) {
        const QModelIndex group = model->index(g, 0, root);
        if (row == 0)
            return group.siblingAtColumn(column);
        --row;
        if (tree->isExpanded(group)) {
            const int items = model->rowCount(group);
            if (row < items)
                return model->index(row, column, group);
            row -= items;
        }
    }
    // Rows past the end give an invalid index.
    return {};
}

int GridAccessible::childIndexOf(const QModelIndex &index) const
{
    const int row = visualRow(index);
    if (row < 0)
        return -1;
    const int column = m_kind == Kind::List ? 0 : index.column();
    // Children are numbered row by row, with the caption row and caption column first. Example: a
    // table with 4 columns has 5 children per row, so cell (row 0, column 2) is (0 + 1) * 5 + 2 +
    // 1 = 8.
    return (row + headerRows()) * (columnCount() + headerColumns()) + column + headerColumns();
}

int GridAccessible::childCount() const
{
    if (!view()->model())
        return 0;
    return (rowCount() + headerRows()) * (columnCount() + headerColumns());
}

QAccessibleInterface *GridAccessible::child(int index) const
{
    const int columns = columnCount() + headerColumns();
    // Turns the child number back into a row and a column; numbers in the caption row or caption
    // column become captions.
    if (index < 0 || columns <= 0 || index >= childCount())
        return nullptr;
    // Example: in that 5-wide table, child 8 gives row 8 / 5 - 1 = 0 and column 8 % 5 - 1 = 2.
    const int row = index / columns - headerRows();
    const int column = index % columns - headerColumns();
    if (row >= 0 && column >= 0)
        return cellFor(indexAtVisualRow(row, column));
    // A caption: the corner has none of its own.
    const auto found = m_headers.constFind(index);
    if (found != m_headers.constEnd())
        return QAccessible::accessibleInterface(*found);
    // The caption row gives column captions (section -1 at the corner), and the caption column
    // gives row captions numbered by visual row.
    auto *header =
        row < 0 ? new GridHeaderCell(view(), Qt::Horizontal, column) : new GridHeaderCell(view(), Qt::Vertical, row);
    // Registration hands the interface to QAccessible, and dropCells later deletes it by its id.
    m_headers.insert(index, QAccessible::registerAccessibleInterface(header));
    return header;
}

QAccessibleInterface *GridAccessible::cellFor(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    // The cache is keyed by persistent index. A cached id whose interface no longer exists is
    // replaced by a fresh cell.
    const QPersistentModelIndex key(index);
    const auto found = m_cells.constFind(key);
    if (found != m_cells.constEnd()) {
        if (QAccessibleInterface *cell = QAccessible::accessibleInterface(*found))
            return cell;
    }
    auto *cell = new GridCell(view(), index);
    m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QAccessibleInterface *GridAccessible::cellAt(int row, int column) const
{
    return cellFor(indexAtVisualRow(row, column));
}

int GridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // Captions are found by searching the caption cache, and cells by the index they hold.
    if (child->role() == QAccessible::ColumnHeader || child->role() == QAccessible::RowHeader) {
        for (auto it = m_headers.constBegin(); it != m_headers.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    // An interface that is neither a caption nor a GridCell is not counted as a child.
    if (auto *cell = dynamic_cast<const GridCell *>(child))
        return childIndexOf(cell->index());
    return -1;
}

QAccessibleInterface *GridAccessible::focusChild() const
{
    // Reports the current cell only while the view has focus; with no current index, cellFor gives
    // null.
    if (!view()->hasFocus())
        return nullptr;
    return cellFor(view()->currentIndex());
}

QAccessibleInterface *GridAccessible::childAt(int x, int y) const
{
    // The screen point is mapped into the viewport, and a point over no cell gives null.
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    return cellFor(view()->indexAt(local));
}

int GridAccessible::selectedCellCount() const
{
    // Counts selected indexes, so one selected row of 4 columns counts 4 cells.
    return view()->selectionModel() ? int(view()->selectionModel()->selectedIndexes().size()) : 0;
}

QList<QAccessibleInterface *> GridAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    if (view()->selectionModel()) {
        for (const QModelIndex &index : view()->selectionModel()->selectedIndexes())
            cells << cellFor(index);
    }
    return cells;
}

QString GridAccessible::columnDescription(int column) const
{
    return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
}

QString GridAccessible::rowDescription(int row) const
{
    return view()->model() && m_kind == Kind::Table ? view()->model()->headerData(row, Qt::Vertical).toString()
                                                    : QString();
}

// Collects the visual rows that hold any selected index, each once, in the order the selection
// lists them. Indexes hidden in collapsed groups are left out.
QList<int> GridAccessible::selectedRows() const
{
    QList<int> rows;
    if (view()->selectionModel()) {
        for (const QModelIndex &index : view()->selectionModel()->selectedIndexes()) {
            const int row = visualRow(index);
            if (row >= 0 && !rows.contains(row))
                rows << row;
        }
    }
    return rows;
}

int GridAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

bool GridAccessible::isRowSelected(int row) const
{
    return selectedRows().contains(row);
}

bool GridAccessible::selectRow(int row)
{
    const QModelIndex index = indexAtVisualRow(row, 0);
    if (!index.isValid() || !view()->selectionModel())
        return false;
    // Selects the whole row in place of the current selection, with column 0 anchoring it.
    view()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

bool GridAccessible::unselectRow(int row)
{
    const QModelIndex index = indexAtVisualRow(row, 0);
    if (!index.isValid() || !view()->selectionModel())
        return false;
    // Removes the whole row from the selection and leaves the rest as it is.
    view()->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

void GridAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Rows came, went or moved: the numbers of the cells are stale.
    dropCells();
}

// Deletes every registered cell and caption by id and empties both caches, so later requests build
// fresh interfaces with the current numbering.
void GridAccessible::dropCells()
{
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
    for (QAccessible::Id id : std::as_const(m_headers))
        QAccessible::deleteAccessibleInterface(id);
    m_headers.clear();
}
