/*
 * Shows the lines of one stored order in a read-only grid. A TableModel over OrderDetails feeds a
 * QSortFilterProxyModel that keeps only the rows whose ORDER_ID equals the RecId of the current
 * Orders row. That id is read once, by FormCreate during construction, so later moves of the
 * Orders cursor don't change what an open window shows. ListFrame places the grid and the OK
 * button by hand on every resize.
 */
#include "app/frmOrderList.h"

#include "app/CellDelegate.h"
#include "app/GridViews.h"
#include "app/TableModel.h"
#include "data/dmData.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyle>

namespace {

constexpr int kClientWidth = 623;
constexpr int kClientHeight = 345;
// The height kept free under the grid for the OK button.
constexpr int kButtonStrip = 35;

// The grid over everything but the bottom strip; "OK" 4 pixels from the right and
// bottom edges, moving with them.
class ListFrame final : public QWidget
{
public:
    ListFrame(QWidget *grid, QWidget *ok, QWidget *parent) : QWidget(parent), m_grid(grid), m_ok(ok) { }

protected:
    // Example: at 623 x 345 the grid gets 623 x 310 and OK sits at (544, 316), 4 pixels in from
    // the right and bottom edges; a frame lower than 35 pixels gives the grid zero height, not a
    // negative one.
    void resizeEvent(QResizeEvent *) override
    {
        m_grid->setGeometry(0, 0, width(), std::max(0, height() - kButtonStrip));
        m_ok->setGeometry(width() - 4 - 75, height() - 4 - 25, 75, 25);
    }

private:
    QWidget *m_grid;
    QWidget *m_ok;
};

} // namespace

TOrderListForm::TOrderListForm(TmData *data, QWidget *mainWindow) : QDialog(nullptr), m_data(data)
{
    setObjectName(QStringLiteral("OrderListForm"));
    setWindowTitle(QStringLiteral("Состав заказа"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Close and maximize only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The dialog is not deleted when it closes, so its creator decides how long it lives.
    setAttribute(Qt::WA_DeleteOnClose, false);

    using Col = TableModel::Column;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    Col name = Col::ofField(QStringLiteral("NAME"), QStringLiteral("Наименование"));
    Col count = Col::ofField(QStringLiteral("COUNT"), QStringLiteral("Кол-во"), 47);
    count.alignment = right;
    // The amounts are the texts stored with the order; nothing is recomputed.
    Col price = Col::ofField(QStringLiteral("PRICE"), QStringLiteral("Стоимость"), 88);
    price.alignment = right;
    Col discount = Col::ofField(QStringLiteral("Discount"), QStringLiteral("Скидка"), 50);
    discount.alignment = right;
    Col priceDiscount = Col::ofField(QStringLiteral("PriceDiscount"), QStringLiteral("Со скидкой"), 88);
    priceDiscount.alignment = right;
    Col orderId = Col::ofField(QStringLiteral("ORDER_ID"), QString());
    orderId.hidden = true;
    // The list order must match the Column enum: ColOrderId (5) is the sixth entry, the hidden
    // ORDER_ID column that the filter reads.
    m_model = new TableModel(m_data->OrderDetails, {name, count, price, discount, priceDiscount, orderId}, this);
    // The filter belongs to this grid; OrderDetails stays whole for everyone else.
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    // The filter tests each row's raw value, not its displayed text, against the pattern set in
    // FormCreate.
    m_filter->setFilterRole(TableModel::RawValueRole);
    m_filter->setFilterKeyColumn(ColOrderId);

    OrderListView = new GridTableView;
    OrderListView->setObjectName(QStringLiteral("OrderListView"));
    OrderListView->setAccessibleName(QStringLiteral("Состав заказа"));
    OrderListView->setEmptyText(QStringLiteral("Нет данных для отображения"));
    OrderListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    OrderListView->setSelectionMode(QAbstractItemView::SingleSelection);
    OrderListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OrderListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OrderListView->setWordWrap(false);
    OrderListView->setMouseTracking(true);
    OrderListView->verticalHeader()->hide();
    OrderListView->verticalHeader()->setDefaultSectionSize(OrderListView->fontMetrics().height() + 8);
    OrderListView->setModel(m_filter);
    QHeaderView *header = OrderListView->horizontalHeader();
    header->setSectionsMovable(false);
    // The header can't be clicked or dragged, so the rows keep the model's order and the columns
    // keep their places.
    header->setSectionsClickable(false);
    applyColumnLayout(header, m_model);
    OrderListView->setItemDelegate(new CellDelegate(this));

    Button1 = new QPushButton(QStringLiteral("OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto *frame = new ListFrame(OrderListView, Button1, this);
    OrderListView->setParent(frame);
    Button1->setParent(frame);
    // The frame is the whole client area.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    resize(kClientWidth, kClientHeight);
    // Centred on the main window's top-level frame. Without a main window it is centred on the
    // primary screen's free area, and without any screen on a rectangle at the origin.
    const QRect around = mainWindow
        ? mainWindow->window()->geometry()
        : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                            : QRect(0, 0, kClientWidth, kClientHeight));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), around));

    FormCreate();
}

TOrderListForm::~TOrderListForm() = default;

void TOrderListForm::FormCreate()
{
    MemTable &orders = *m_data->Orders;
    // With Orders closed or empty, the id is 0. The pattern built from the id is anchored, so id
    // 12 keeps lines stored with 12 but not those with 112 or 120.
    m_orderId = orders.isOpen() && !orders.isEmpty() ? orders.recId() : 0;
    // One condition: ORDER_ID equal to the order's RecId, matched as its decimal text.
    m_filter->setFilterRegularExpression(QRegularExpression(QStringLiteral("^%1$").arg(m_orderId)));
}
