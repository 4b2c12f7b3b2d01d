#pragma once

#include <QDialog>

class GridTableView;
class QPushButton;
class QSortFilterProxyModel;
class TableModel;
class TmData;

// "Состав заказа": the lines of the order that is current in Orders, read-only,
// as they were stored when the order was saved.
class TOrderListForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TOrderListForm)

public:
    // The window has no owner; it is placed in the middle of `mainWindow`.
    TOrderListForm(TmData *data, QWidget *mainWindow);
    ~TOrderListForm() override;

    enum Column { ColName, ColCount, ColPrice, ColDiscount, ColPriceDiscount, ColOrderId };

    // The order whose lines are shown (its RecId).
    int orderId() const { return m_orderId; }

private:
    void FormCreate();

    GridTableView *OrderListView = nullptr;
    QPushButton *Button1 = nullptr; // "OK"
    TmData *m_data;
    TableModel *m_model = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    int m_orderId = 0;
};
