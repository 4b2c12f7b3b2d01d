#pragma once

#include "app/TableModel.h"
#include "data/PriceChanges.h"

class PriceCatalog;

// The price list's items as the price grid shows them: which columns, and each
// cell's text, tooltip, accessible text and colour. A changed price carries a sign
// that reads without its colour, says in its tooltip what it was and is read out
// with the change. A withdrawn item is greyed and marked "снят с продажи".
class PriceItemsModel final : public TableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceItemsModel)

public:
    enum Column { Name, Description, Units, Price, Add, Currency, Category };

    // The items of `price`, which must outlive the model.
    explicit PriceItemsModel(const PriceCatalog &price, QObject *parent = nullptr);
    ~PriceItemsModel() override;

    // The add button's hint, also its accessible text.
    static QString addHint();
    // The tooltip of the changes line under the grid: which lists were compared and
    // the items the previous one had and this one lacks; empty while nothing is known.
    QString changesToolTip() const;
    // Whether the item of a row is withdrawn (PriceCatalog::isWithdrawn); such items are
    // greyed (Look::withdrawn()), here and in the cart.
    bool isWithdrawn(int row) const;
    // The widest texts a price cell may show: 99 999,99 with a change mark, in each
    // currency of the list (the price column is made wide enough for them).
    QStringList widestPriceTexts() const;

private:
    static QList<TableModel::Column> columnsOf(PriceItemsModel *model);
    PriceMark markOf(int row) const;
    int currencyOf(int row) const;
    QString priceText(int row, const QVariant &price) const;
    QString priceChangeText(int row) const;
    QString priceAccessibleText(int row) const;

    const PriceCatalog &m_price;
    int m_idField;
    int m_nameField;
    int m_currencyField;
    int m_priceField;
};
