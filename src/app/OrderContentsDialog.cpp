/*
 * Builds the read-only "Состав заказа" window. A TableModel over the user data's order details
 * feeds a QSortFilterProxyModel, which keeps only the lines whose hidden ORDER_ID column equals
 * the RecId of the order current in the orders table. A GridTableView shows the result, with
 * "Печать", "Сохранить в PDF" and "OK" below it. The constructor builds the columns, view, buttons
 * and layout and places the window, and only then calls buildWindow to choose the order and set
 * the filter; the filter must already have its source model and key column by that point. Both
 * print actions run inside Application::guarded.
 */
#include "app/OrderContentsDialog.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/CellDelegate.h"
#include "app/ColumnLayout.h"
#include "app/GridTableView.h"
#include "app/PrintDocuments.h"
#include "app/TableModel.h"
#include "app/WindowPlacement.h"
#include "data/AppData.h"
#include "data/UserData.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The client size handed to WindowPlacement::placeDialog, before the window is centred on the main
// window.
constexpr int kClientWidth = 623;
constexpr int kClientHeight = 345;

} // namespace

OrderContentsDialog::OrderContentsDialog(AppData &data, QWidget *mainWindow)
    : QDialog(nullptr), m_data(data), m_user(data.user())
{
    setObjectName(QStringLiteral("orderContentsDialog"));
    setWindowTitle(QStringLiteral("Состав заказа"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Close and maximize only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Closing only hides the window; the object and its model stay alive until the owner deletes
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    using Col = TableModel::Column;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    Col name = Col::ofField(OrderDetailsField::Name, QStringLiteral("Наименование"));
    Col count = Col::ofField(OrderDetailsField::Count, QStringLiteral("Кол-во"), 47);
    count.alignment = right;
    // The amounts are the texts stored with the order; nothing is recomputed.
    Col price = Col::ofField(OrderDetailsField::Price, QStringLiteral("Стоимость"), 88);
    price.alignment = right;
    Col discount = Col::ofField(OrderDetailsField::Discount, QStringLiteral("Скидка"), 50);
    discount.alignment = right;
    Col priceDiscount = Col::ofField(OrderDetailsField::PriceDiscount, QStringLiteral("Со скидкой"), 88);
    priceDiscount.alignment = right;
    // Has no title and is hidden: the column exists only as the filter's key.
    Col orderId = Col::ofField(OrderDetailsField::OrderId, QString());
    orderId.hidden = true;
    // The columns must be listed in the order of the Column enum, because the filter finds
    // ORDER_ID by its index ColOrderId, which is 5.
    m_model = new TableModel(&m_user.orderDetails(), {name, count, price, discount, priceDiscount, orderId}, this);
    // The filter belongs to this grid; OrderDetails stays whole for everyone else.
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    // The match is made against the stored value in RawValueRole, not against its display text.
    m_filter->setFilterRole(TableModel::RawValueRole);
    m_filter->setFilterKeyColumn(ColOrderId);

    m_linesView = new GridTableView(this);
    m_linesView->setObjectName(QStringLiteral("linesView"));
    m_linesView->setAccessibleName(QStringLiteral("Состав заказа"));
    m_linesView->setEmptyText(QStringLiteral("Нет данных для отображения"));
    m_linesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_linesView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_linesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_linesView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_linesView->setWordWrap(false);
    m_linesView->setMouseTracking(true);
    m_linesView->verticalHeader()->hide();
    // Rows as high as the program's standard font needs; the window's own face only
    // draws the text.
    m_linesView->verticalHeader()->setDefaultSectionSize(QFontMetrics(QApplication::font(m_linesView)).height() + 8);
    m_linesView->setModel(m_filter);
    QHeaderView *header = m_linesView->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    applyColumnLayout(header, m_model);
    m_linesView->setItemDelegate(new CellDelegate(this));

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setFixedSize(75, 25);
    // Enter in the dialog presses OK, which accepts. The other two buttons have autoDefault turned
    // off, so taking the focus does not let them capture Enter.
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    // The whole order on paper or in a PDF file, as the RTF export has it.
    m_printButton = new QPushButton(QStringLiteral("Печать"), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setAutoDefault(false);
    m_printButton->setFixedHeight(25);
    connect(m_printButton, &QPushButton::clicked, this, &OrderContentsDialog::printOrder);
    m_pdfButton = new QPushButton(QStringLiteral("Сохранить в PDF"), this);
    m_pdfButton->setObjectName(QStringLiteral("pdfButton"));
    m_pdfButton->setAutoDefault(false);
    m_pdfButton->setFixedHeight(25);
    connect(m_pdfButton, &QPushButton::clicked, this, &OrderContentsDialog::saveOrderPdf);

    // The grid over everything but a 35-pixel strip at the bottom; "OK" 4 pixels from
    // the right and bottom edges, moving with them.
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(4, 6, 4, 4);
    strip->addWidget(m_printButton);
    strip->addWidget(m_pdfButton);
    strip->addStretch();
    strip->addWidget(m_okButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_linesView);
    layout->addLayout(strip);

    WindowPlacement::placeDialog(this, QSize(kClientWidth, kClientHeight), mainWindow,
                                 WindowPlacement::Centre::OnAnchor);

    // Runs last, once the filter and its key column exist.
    buildWindow();
}

OrderContentsDialog::~OrderContentsDialog() = default;

void OrderContentsDialog::buildWindow()
{
    const MemTable &orders = m_user.orders();
    // When the orders table is closed or empty, the id is 0, and the filter then matches only
    // lines whose ORDER_ID is exactly 0.
    m_orderId = orders.isOpen() && !orders.isEmpty() ? orders.recId() : 0;
    // One condition: ORDER_ID equal to the order's RecId, matched as its decimal text.
    m_filter->setFilterRegularExpression(QRegularExpression(QStringLiteral("^%1$").arg(m_orderId)));
}

void OrderContentsDialog::printOrder()
{
    // The preview gets this dialog as its parent and is built from m_user and the price list, not
    // from the filtered grid.
    Application::guarded([this] { PrintDocuments::previewOrder(m_user, m_data.price(), this); });
}

void OrderContentsDialog::saveOrderPdf()
{
    // Unlike the preview, the PDF export takes the prompts and no parent widget.
    Application::guarded([this] { PrintDocuments::saveOrderPdf(m_user, m_data.price(), m_data.prompts()); });
}
