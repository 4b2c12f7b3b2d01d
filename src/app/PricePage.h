#pragma once

#include <QWidget>

#include <functional>

class ButtonDelegate;
class CartGrid;
class GridTreeView;
class PriceTreeModel;
class QGroupBox;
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

    // Models and delegates, for the window and tests.
    TableModel *itemsModel() const { return m_itemsModel; }
    PriceTreeModel *priceModel() const { return m_priceModel; }
    ButtonDelegate *addDelegate() const { return m_addDelegate; }

    // Column positions.
    enum ItemColumn { ItemName, ItemDescription, ItemUnits, ItemPrice, ItemAdd, ItemCurrency, ItemCategory };
    enum CartColumn { CartName, CartCount, CartSubTotal, CartDel };

signals:
    // Asks the main window to show the page with this index of its page control.
    void pageRequested(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void ItemTableViewAddPropertiesButtonClick(int buttonIndex);
    void CardTableViewDelPropertiesButtonClick(int buttonIndex);
    void CartTableViewDataControllerSummaryAfterSummary();
    void Button1Click();
    void Button2Click();

private:
    void buildPriceGrid();
    void buildCart();
    void addClicked(const QModelIndex &index, int button);
    void showPage(int index);

    TmData *m_data;
    TableModel *m_itemsModel = nullptr;
    PriceTreeModel *m_priceModel = nullptr;
    ButtonDelegate *m_addDelegate = nullptr;
    TableCursorLink *m_itemsLink = nullptr;

    // Controls.
    QSplitter *Splitter1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    GridTreeView *ItemTableView = nullptr; // PriceGrid
    QWidget *Panel1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    CartGrid *CartTableView = nullptr; // CartGrid
    QWidget *Panel2 = nullptr; // the sum strip of the cart, with the two buttons
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
};
