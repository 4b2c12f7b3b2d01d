#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class ButtonDelegate;
class GridTableView;
class GridTreeView;
class PriceTreeModel;
class QGroupBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QSplitter;
class TableCursorLink;
class TableModel;
class TmData;

// The price list on the left (grouped by category, an add button per item) and
// the cart on the right (counts, line amounts, a delete button per line, the total
// and the "Оформить"/"Очистить" buttons).
class PricePage : public QWidget
{
    Q_OBJECT

public:
    explicit PricePage(TmData *data, QWidget *parent = nullptr);
    ~PricePage() override;

    // Opens the order wizard; "Оформить" calls it once the cart has lines and
    // requisites exist.
    std::function<void()> openOrderForm;

    // Controls.
    QGroupBox *GroupBox2 = nullptr;
    GridTreeView *ItemTableView = nullptr; // PriceGrid
    QSplitter *Splitter1 = nullptr;
    QWidget *Panel1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    GridTableView *CartTableView = nullptr; // CartGrid
    QWidget *Panel2 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *SumLabel = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    // Models and delegates, for the window and tests.
    TableModel *itemsModel() const { return m_itemsModel; }
    PriceTreeModel *priceModel() const { return m_priceModel; }
    TableModel *cartModel() const { return m_cartModel; }
    ButtonDelegate *addDelegate() const { return m_addDelegate; }
    ButtonDelegate *deleteDelegate() const { return m_deleteDelegate; }

    // Column positions.
    enum ItemColumn { ItemName, ItemDescription, ItemUnits, ItemPrice, ItemAdd, ItemCurrency, ItemCategory };
    enum CartColumn { CartName, CartCount, CartSubTotal, CartDel };

public slots:
    void ItemTableViewAddPropertiesButtonClick(int buttonIndex);
    void CardTableViewDelPropertiesButtonClick(int buttonIndex);
    void CartTableViewDataControllerSummaryAfterSummary();
    void Button1Click();
    void Button2Click();

signals:
    // Asks the main window to show the page with this index of its page control.
    void pageRequested(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildPriceGrid();
    void buildCartGrid();
    void buildPanel2();
    void addClicked(const QModelIndex &index, int button);
    void deleteClicked(const QModelIndex &index, int button);
    void showPage(int index);

    TmData *m_data;
    TableModel *m_itemsModel = nullptr;
    PriceTreeModel *m_priceModel = nullptr;
    TableModel *m_cartModel = nullptr;
    ButtonDelegate *m_addDelegate = nullptr;
    ButtonDelegate *m_deleteDelegate = nullptr;
    TableCursorLink *m_itemsLink = nullptr;
    TableCursorLink *m_cartLink = nullptr;
    QTimer m_currencyChanged; // coalesces changes of the currencies during a price reload
};
