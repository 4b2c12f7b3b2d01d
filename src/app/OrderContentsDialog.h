#pragma once

#include <QDialog>

class GridTableView;
class QPushButton;
class AppData;
class QSortFilterProxyModel;
class TableModel;
class UserData;

// "Состав заказа": the lines of the order that is current in Orders, read-only,
// as they were stored when the order was saved; "Печать" and "Сохранить в PDF" for
// the whole order.
class OrderContentsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderContentsDialog)

public:
    // The window has no owner; it is placed in the middle of `mainWindow`.
    OrderContentsDialog(AppData &data, QWidget *mainWindow);
    ~OrderContentsDialog() override;

    enum Column { ColName, ColCount, ColPrice, ColDiscount, ColPriceDiscount, ColOrderId };

    // The order whose lines are shown (its RecId).
    int orderId() const { return m_orderId; }

private:
    void buildWindow();
    void printOrder();
    void saveOrderPdf();

    GridTableView *m_linesView = nullptr;
    QPushButton *m_printButton = nullptr; // "Печать"
    QPushButton *m_pdfButton = nullptr; // "Сохранить в PDF"
    QPushButton *m_okButton = nullptr; // "OK"
    AppData &m_data;
    UserData &m_user;
    TableModel *m_model = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    int m_orderId = 0;
};
