#pragma once

#include <QWidget>

class ButtonDelegate;
class GridTableView;
class QModelIndex;
class QSortFilterProxyModel;
class TableCursorLink;
class TableModel;
class AppData;

// The saved orders, newest first, with the actions on each: send, contents,
// export to Word, delete, and behind "…" a menu of the rest: export to Excel, repeat,
// print, save as PDF. The grid is "orderView"; the delegates of its button columns are
// "actionsDelegate" and "sostavDelegate".
class OrdersPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrdersPage)

public:
    explicit OrdersPage(AppData &data, QWidget *parent = nullptr);
    ~OrdersPage() override;

    enum Column { ColDate, ColNumber, ColSostav, ColSum, ColName, ColNote, ColExport };
    // Buttons of the "Действия" column, by index (hidden ones keep theirs); "…"
    // stands rightmost and opens the menu of the other actions.
    enum Action { ActionSend, ActionContents, ActionExport, ActionDelete, ActionMore };
    // Entries of the "…" menu, by index.
    enum MoreEntry { MoreExcel, MoreRepeat, MorePrint, MorePdf };
    // The two button sets of the "Действия" column: bit n shows button n.
    static constexpr quint32 OrderBtnNormal = 0b11101;
    static constexpr quint32 OrderBtnNoSend = 0b11100;

signals:
    // An order was put into the cart; the main window shows the price page.
    void pricePageRequested();

private slots:
    void buttonClicked(const QModelIndex &index, int button);
    void moreChosen(const QModelIndex &index, int button, int entry);

private:
    void buildGrid();
    // The grid's steps, in this order.
    void buildModel(); // the columns, newest first
    void buildView();
    void buildButtons(); // the delegates of the two button columns
    void fitColumns(); // widths that fit the face's letters
    // Runs the action of a button of the "Действия" or "Состав заказа" column on the
    // current order.
    void runOrderAction(int buttonIndex);
    // Runs an entry of the "…" menu on the current order.
    void runMoreAction(int entry);
    // The clicked row becomes the focused row and the current order.
    bool makeCurrent(const QModelIndex &index);

    AppData &m_data;
    GridTableView *m_orderView = nullptr;
    TableModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    ButtonDelegate *m_actions = nullptr;
    ButtonDelegate *m_sostav = nullptr;
    TableCursorLink *m_link = nullptr;
};
