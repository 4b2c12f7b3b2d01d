#pragma once

#include <QDialog>

class GridTableView;
class QPushButton;
class QSortFilterProxyModel;
class TableModel;
class UserData;

// "Состав заказа": the lines of the order that is current in Orders, read-only,
// as they were stored when the order was saved.
class OrderContentsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderContentsDialog)

public:
    // The window has no owner; it is placed in the middle of `mainWindow`.
    OrderContentsDialog(UserData &user, QWidget *mainWindow);
    ~OrderContentsDialog() override;

    enum Column { ColName, ColCount, ColPrice, ColDiscount, ColPriceDiscount, ColOrderId };

    // The order whose lines are shown (its RecId).
    int orderId() const { return m_orderId; }

private:
    void buildWindow();

    GridTableView *m_linesView = nullptr;
    QPushButton *m_okButton = nullptr; // "OK"
    UserData &m_user;
    TableModel *m_model = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    int m_orderId = 0;
};
