#pragma once

#include "app/PriceItemsModel.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class ButtonDelegate;
class CartGrid;
class CellDelegate;
class GridTreeView;
class PriceTreeModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSplitter;
class TableCursorLink;
class TableModel;
class AppData;

// The price list on the left (grouped by category, an add button per item) and
// the cart on the right (counts, line amounts, a delete button per line, the total
// and the "Оформить"/"Очистить" buttons).
class PricePage : public QWidget
{
    Q_OBJECT

public:
    explicit PricePage(AppData &data, QWidget *parent = nullptr);
    ~PricePage() override;

    // Opens the order wizard; "Оформить" calls it once the cart has lines and
    // requisites exist.
    std::function<void()> openOrderForm;

    // Models and delegates, for the window and tests.
    TableModel *itemsModel() const { return m_itemsModel; }
    PriceTreeModel *priceModel() const { return m_priceModel; }
    ButtonDelegate *addDelegate() const { return m_addDelegate; }

    // What the user sees of the price grid, kept by names and IDs so that it
    // outlives a reload of the price list.
    struct ViewState
    {
        QStringList openGroups;
        QVariant currentId;
        int scroll = 0;
    };
    ViewState viewState() const;
    void restoreView(const ViewState &state);
    // Puts the keyboard into the search field (Ctrl+F).
    void focusSearch();
    // The line under the grid that says which list is in use and when it was checked.
    void setListAge(const QString &text);

    // Column positions.
    enum ItemColumn {
        ItemName = PriceItemsModel::Name,
        ItemDescription = PriceItemsModel::Description,
        ItemUnits = PriceItemsModel::Units,
        ItemPrice = PriceItemsModel::Price,
        ItemAdd = PriceItemsModel::Add,
        ItemCurrency = PriceItemsModel::Currency,
        ItemCategory = PriceItemsModel::Category
    };
    enum CartColumn { CartName, CartCount, CartSubTotal, CartDel };

signals:
    // Asks the main window to show the page with this index of its page control.
    void pageRequested(int index);
    // "Обновить сейчас": check the price list with the server now.
    void refreshRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void addCurrentItem(int buttonIndex);
    void deleteCartLine(int buttonIndex);
    void updateCartTotals();
    void placeOrder();
    void clearCart();

private:
    // The price column as wide as the widest price it may show, never below its 85 px.
    void fitPriceColumn();
    void buildPriceGrid();
    void createPriceView();
    void setUpPriceHeader(); // column widths; the text columns sort on a click
    void buildCart();
    void addClicked(const QModelIndex &index, int button);
    void showPage(int index);
    void buildSearch();
    void searchChanged(const QString &text);
    void updateSearchInfo();
    void priceChangesUpdated();
    void changesOnlyToggled(bool on);
    void exportClicked();
    // "Печать" and "Сохранить в PDF": the rows as shown, as exportClicked takes them.
    void printPriceList();
    void savePriceListPdf();
    // What the printed rows are when not the whole list: the search, "Только изменения".
    QString shownRowsText() const;
    void enterGrid();
    void applyView(const ViewState &state, bool withCurrent);

    AppData &m_data;
    PriceItemsModel *m_itemsModel = nullptr;
    PriceTreeModel *m_priceModel = nullptr;
    ButtonDelegate *m_addDelegate = nullptr;
    TableCursorLink *m_itemsLink = nullptr;
    CellDelegate *m_cells = nullptr;
    ViewState m_beforeSearch; // restored when the search is cleared
    ViewState m_beforeReset;
    bool m_ownReset = false; // the search itself resets the grouping

    // Controls.
    QSplitter *m_splitter = nullptr;
    QGroupBox *m_priceBox = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QLabel *m_searchCount = nullptr;
    QCheckBox *m_changesOnlyCheck = nullptr; // "Только изменения"
    QPushButton *m_exportButton = nullptr; // "Экспорт в Excel"
    QPushButton *m_printButton = nullptr; // "Печать": a menu of "Печать" and "Сохранить в PDF"
    QLabel *m_changesLine = nullptr; // "Изменения от ...", under the grid
    QLabel *m_listAgeLine = nullptr; // "Прайс-лист от ..., проверено ...", under that
    QPushButton *m_refreshButton = nullptr; // "Обновить сейчас"
    GridTreeView *m_priceView = nullptr; // PriceGrid
    QWidget *m_cartPanel = nullptr;
    QGroupBox *m_cartBox = nullptr;
    CartGrid *m_cartView = nullptr; // CartGrid
    QWidget *m_sumStrip = nullptr; // the sum strip of the cart, with the two buttons
    QPushButton *m_orderButton = nullptr;
    QPushButton *m_clearButton = nullptr;
};
