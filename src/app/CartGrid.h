#pragma once

#include "app/CartSumStrip.h"
#include "app/GridTableView.h"

#include <QList>
#include <QMargins>
#include <QTimer>
#include <QWidget>

#include <optional>

class ButtonDelegate;
class QHBoxLayout;
class QLabel;
class QPushButton;
class TableCursorLink;
class TableModel;
class Cart;
class PriceCatalog;

// The cart grid of the price page and of the order wizard: the Cart table with its
// count editors, line amounts, delete buttons and the sum strip below it. The
// wizard's grid adds the discount and the amount with discount.
class CartGrid final : public GridTableView
{
    Q_OBJECT

public:
    // The price page's cart, or the order wizard's, which adds the discount and the
    // amount with discount and sums that amount.
    enum class Mode { Cart, Order };

    // The lines of `cart`, their amounts shown in `price`'s current currency.
    CartGrid(Cart &cart, const PriceCatalog &price, Mode mode, QWidget *parent);
    ~CartGrid() override;

    TableModel *cartModel() const { return m_model; }
    ButtonDelegate *deleteDelegate() const { return m_deleteDelegate; }
    // The strip is made beside the grid; the window lays it out where it belongs.
    CartSumStrip *sumStrip() const { return m_strip; }

    // Shows the cart's totals in the sum strip.
    void updateTotals();
    // Deletes the current cart line when `buttonIndex` is its delete button.
    void deleteCurrentLine(int buttonIndex);

signals:
    // The cart's rows or values changed: its totals are to be shown again.
    void summaryChanged();
    // A delete button was clicked; its line is the current one of the cart.
    void deleteClicked(int buttonIndex);
    // The currencies settled after a change; the amounts were redrawn.
    void currenciesChanged();

protected:
    // Tab into the grid lands on a count, never on a delete button; the current cell
    // is brought into sight whenever the grid takes the keyboard.
    void focusInEvent(QFocusEvent *event) override;

private:
    // The construction's steps, after the model.
    void setUpView();
    void setUpEditors(int countColumn, int countMinimum, bool spinButtons, int discountColumn);
    void setUpDeleteButton(int column, const QString &hint);
    void followChanges(); // the totals and the amounts follow the cart and the currencies
    void buttonClicked(const QModelIndex &index, int button);

    Cart &m_cart;
    const PriceCatalog &m_price;
    QStringView m_sumField; // one of CartField's
    TableModel *m_model = nullptr;
    ButtonDelegate *m_deleteDelegate = nullptr;
    TableCursorLink *m_link = nullptr;
    int m_countColumn = -1;
    CartSumStrip *m_strip = nullptr;
    QTimer m_currencyChanged; // coalesces the record-by-record changes of a price reload
};
