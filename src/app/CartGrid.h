#pragma once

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
class TmData;

// The strip under a cart grid: "Сумма заказа:" with the sum on its line (or under
// it when the line has no room), and the note on approximate sums. All three are
// hidden while the cart is empty.
class CartSumStrip final : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        QString name; // the strip's object name
        QString captionName; // object names of the three labels
        QString sumName;
        QString noteName;
        int height = 0; // fixed height of the strip
        QMargins margins; // around the labels (and the buttons)
        int sumIndent = 0; // the sum starts this far right of the caption's left edge...
        int sumGap = 0; // ...or this far right of the caption's end, whichever is further
        bool noteAtBottom = false; // the note sits at the bottom edge, not right under the sum
        int noteRightInset = 0; // room kept right of the note's text
    };

    CartSumStrip(const Look &look, QWidget *parent);

    // Buttons kept at the top right of the strip, `top` pixels below the labels'
    // top edge, `spacing` pixels apart; given left to right.
    void addButtons(const QList<QPushButton *> &buttons, int top, int spacing);

    // Hides the caption, the sum and the note.
    void hideTotals();
    // Shows the caption and the sum; `note` empty leaves the note as it is.
    void showTotals(const QString &sum, std::optional<bool> note);

private:
    QLabel *m_caption;
    QLabel *m_sum;
    QLabel *m_note;
    QHBoxLayout *m_topRow;
};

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

    CartGrid(TmData *data, Mode mode, QWidget *parent);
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

private:
    void buttonClicked(const QModelIndex &index, int button);

    TmData *m_data;
    QString m_sumField;
    TableModel *m_model = nullptr;
    ButtonDelegate *m_deleteDelegate = nullptr;
    TableCursorLink *m_link = nullptr;
    CartSumStrip *m_strip = nullptr;
    QTimer m_currencyChanged; // coalesces the record-by-record changes of a price reload
};
