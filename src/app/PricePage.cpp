#include "app/PricePage.h"

#include "app/ButtonDelegate.h"
#include "app/ButtonRow.h"
#include "app/CellDelegate.h"
#include "app/GridViews.h"
#include "app/PagePictures.h"
#include "app/PriceTreeModel.h"
#include "app/SpinBoxDelegate.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/dmData.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

const QColor kEditableCell(0xED, 0xF6, 0xCE);
const QString kAddHint = QStringLiteral("Добавить к заказу");
const QString kDeleteHint = QStringLiteral("Удалить из заказа");

// The bottom strip of the cart panel. Its controls keep fixed places as the
// original form anchors them: the labels at the left, the buttons at the top right.
class Panel2Widget final : public QWidget
{
public:
    using QWidget::QWidget;
    QLabel *caption = nullptr;
    QLabel *sum = nullptr;
    QLabel *note = nullptr;
    QPushButton *order = nullptr;
    QPushButton *clear = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void showEvent(QShowEvent *) override { place(); }

private:
    void place()
    {
        const int w = width();
        const int line = caption->sizeHint().height();
        // Designed for a 331-pixel panel: "Оформить" at 179, "Очистить" at 255.
        const int orderLeft = w - (331 - 179);
        order->setGeometry(orderLeft, 6, 75, 25);
        clear->setGeometry(w - (331 - 255), 6, 75, 25);
        const int captionWidth = caption->sizeHint().width();
        caption->setGeometry(3, 3, captionWidth, line);
        // The sum starts at 94 on the caption's line; with a font larger than designed
        // it follows the caption, or goes under it when the buttons leave no room.
        int sumLeft = std::max(94, 3 + captionWidth + 4);
        int sumTop = 3;
        if (sumLeft + sum->sizeHint().width() > orderLeft - 4) {
            sumLeft = 3;
            sumTop = 3 + line;
        }
        sum->setGeometry(sumLeft, sumTop, std::max(0, orderLeft - 4 - sumLeft), line);
        const int noteWidth = std::max(0, w - 6);
        const int noteHeight = note->hasHeightForWidth() ? note->heightForWidth(noteWidth) : note->sizeHint().height();
        note->setGeometry(3, height() - 3 - noteHeight, noteWidth, noteHeight);
        order->raise();
        clear->raise();
    }
};

// The handle between the price list and the cart is a plain white strip. Painted
// here rather than by a style sheet: a sheet on the splitter would route every
// style call of both grids through the sheet's rule matching.
class WhiteHandle final : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class WhiteSplitter final : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle *createHandle() override { return new WhiteHandle(orientation(), this); }
};

} // namespace

PricePage::PricePage(TmData *data, QWidget *parent) : QWidget(parent), m_data(data)
{
    setObjectName(QStringLiteral("tsPrice"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new WhiteSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(15);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    GroupBox2 = new QGroupBox(Splitter1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *left = new QVBoxLayout(GroupBox2);
    left->setContentsMargins(2, 2, 2, 2);
    Splitter1->addWidget(GroupBox2);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *right = new QVBoxLayout(Panel1);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    GroupBox1 = new QGroupBox(Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *cartLayout = new QVBoxLayout(GroupBox1);
    cartLayout->setContentsMargins(2, 2, 2, 2);
    right->addWidget(GroupBox1, 1);
    Splitter1->addWidget(Panel1);

    buildPriceGrid();
    left->addWidget(ItemTableView);
    buildCartGrid();
    cartLayout->addWidget(CartTableView);
    buildPanel2();
    right->addWidget(Panel2);

    // The price list takes what the window gains; the cart keeps its width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Panel1->resize(331, Panel1->height());
    Splitter1->setSizes({std::max(100, width() - 331 - 15), 331});

    // The cart amounts and the price texts depend on the currencies; a price
    // reload changes them record by record, so redraw once it has settled.
    m_currencyChanged.setSingleShot(true);
    m_currencyChanged.setInterval(0);
    connect(&m_currencyChanged, &QTimer::timeout, this, [this] {
        m_cartModel->refreshAll();
        m_itemsModel->refreshAll();
        CartTableViewDataControllerSummaryAfterSummary();
    });
    auto currenciesChanged = [this] { m_currencyChanged.start(); };
    MemTable *currencies = m_data->Currencies;
    connect(currencies, &MemTable::modelReset, this, currenciesChanged);
    connect(currencies, &MemTable::rowInserted, this, currenciesChanged);
    connect(currencies, &MemTable::rowRemoved, this, currenciesChanged);
    connect(currencies, &MemTable::rowChanged, this, currenciesChanged);
    connect(currencies, &MemTable::currentChanged, this, currenciesChanged);

    CartTableViewDataControllerSummaryAfterSummary();
}

PricePage::~PricePage() = default;

void PricePage::buildPriceGrid()
{
    using Column = TableModel::Column;
    TmData *d = m_data;
    MemTable *items = d->Items;
    const int currencyField = items->fieldIndex(u"CURRENCY_ID");

    Column name = Column::ofField(QStringLiteral("NAME"), QStringLiteral("Наименование"));
    Column description = Column::ofField(QStringLiteral("DESCRIPTION"), QStringLiteral("Показания"));
    Column units = Column::ofField(QStringLiteral("UNITS"), QStringLiteral("Ед.изм."), 45);
    units.sortable = false;
    Column price = Column::ofField(QStringLiteral("PRICE"), QStringLiteral("Цена"), 85);
    price.sortable = false;
    price.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // ItemTableViewPRICEGetDisplayText: "дог." for 0, else the amount in the item's own currency.
    price.displayText = [d, items, currencyField](int row, const QVariant &value) {
        const QVariant currency = items->valueAt(row, currencyField);
        return d->PriceText(value, currency.isValid() ? currency.toInt() : 0);
    };
    Column add = Column::ofButtons(23);
    add.accessibleText = [](int) { return kAddHint; };
    Column currency = Column::ofField(QStringLiteral("CURRENCY_ID"), QString());
    currency.hidden = true;
    currency.sortable = false;
    // The grouping column: hidden, with an empty caption so a group row shows the name alone.
    Column category = Column::ofField(QStringLiteral("CATEGORY_NAME"), QString());
    category.hidden = true;

    m_itemsModel = new TableModel(items, {name, description, units, price, add, currency, category}, this);
    m_priceModel = new PriceTreeModel(m_itemsModel, QStringLiteral("CATEGORY_NAME"), this);

    ItemTableView = new GridTreeView(GroupBox2);
    ItemTableView->setObjectName(QStringLiteral("ItemTableView"));
    ItemTableView->setAccessibleName(QStringLiteral("Прайс-лист"));
    ItemTableView->setFrameShape(QFrame::NoFrame);
    ItemTableView->setUniformRowHeights(true);
    ItemTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ItemTableView->setAllColumnsShowFocus(true);
    ItemTableView->setExpandsOnDoubleClick(true);
    ItemTableView->setMouseTracking(true);
    QPalette pal = ItemTableView->palette();
    pal.setColor(QPalette::Base, Qt::white);
    ItemTableView->setPalette(pal);
    ItemTableView->setModel(m_priceModel);
    ItemTableView->setVerticalScrollBar(new PaintCachedScrollBar(Qt::Vertical, ItemTableView));
    markScrollBarOpaque(ItemTableView);

    QHeaderView *header = ItemTableView->header();
    header->setSectionsMovable(false);
    applyColumnLayout(header, m_itemsModel);
    // Only the text columns sort; a click on another header does nothing.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (!m_itemsModel->column(section).sortable)
            return;
        Qt::SortOrder order = Qt::AscendingOrder;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            order = header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
        m_priceModel->sort(section, order);
    });

    // Group rows show the category name across the grid and start collapsed.
    ItemTableView->spanTopLevelRows();
    connect(m_priceModel, &QAbstractItemModel::modelReset, ItemTableView, [this] {
        ItemTableView->spanTopLevelRows();
        ItemTableView->collapseAll();
    });

    m_addDelegate = new ButtonDelegate({CellButton::picture(PagePictures::add(), kAddHint)}, this);
    m_addDelegate->attach(ItemTableView);
    ItemTableView->setItemDelegateForColumn(ItemAdd, m_addDelegate);
    auto *cells = new CellDelegate(this);
    ItemTableView->setItemDelegate(cells);
    connect(m_addDelegate, &ButtonDelegate::buttonClicked, this, &PricePage::addClicked);

    PriceTreeModel *tree = m_priceModel;
    m_itemsLink = new TableCursorLink(ItemTableView, m_itemsModel,
                                      [tree](int row, int column) { return tree->indexOfTableRow(row, column); });
    m_itemsLink->setScrollToCurrent(false);
}

void PricePage::buildCartGrid()
{
    using Column = TableModel::Column;
    TmData *d = m_data;

    Column name = Column::ofField(QStringLiteral("ItemName"), QStringLiteral("Наименование"));
    name.sortable = false;
    name.focusable = false;
    Column count = Column::ofField(QStringLiteral("Count"), QStringLiteral("Кол-во"), 47);
    count.editable = true;
    count.sortable = false;
    count.alignment = Qt::AlignRight | Qt::AlignVCenter;
    count.background = kEditableCell;
    Column subTotal = Column::ofField(QStringLiteral("ItemSubTotal"), QStringLiteral("Стоимость"), 88);
    subTotal.sortable = false;
    subTotal.focusable = false;
    subTotal.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // CartTableViewItemSubTotalGetDisplayText: empty for null, "дог." for 0, else the current currency.
    subTotal.displayText = [d](int, const QVariant &value) { return d->SubTotalText(value); };
    Column del = Column::ofButtons(23);
    del.accessibleText = [](int) { return kDeleteHint; };

    m_cartModel = new TableModel(d->Cart, {name, count, subTotal, del}, this);

    CartTableView = new GridTableView(GroupBox1);
    CartTableView->setObjectName(QStringLiteral("CartTableView"));
    CartTableView->setAccessibleName(QStringLiteral("Корзина"));
    CartTableView->setFrameShape(QFrame::NoFrame);
    CartTableView->setEmptyText(QStringLiteral("Добавьте товары в корзину"));
    CartTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    CartTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    CartTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CartTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CartTableView->verticalHeader()->hide();
    CartTableView->verticalHeader()->setDefaultSectionSize(CartTableView->fontMetrics().height() + 8);
    CartTableView->setMouseTracking(true);
    CartTableView->setWordWrap(false);
    QPalette pal = CartTableView->palette();
    pal.setColor(QPalette::Base, Qt::white);
    CartTableView->setPalette(pal);
    CartTableView->setModel(m_cartModel);
    QHeaderView *header = CartTableView->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    applyColumnLayout(header, m_cartModel);

    CartTableView->setItemDelegate(new CellDelegate(this));
    // The count editor is shown in every row; the cart is small.
    CartTableView->setItemDelegateForColumn(CartCount, new SpinBoxDelegate(0, INT_MAX, 0, this));
    SpinBoxDelegate::keepEditorsOpen(CartTableView, CartCount);

    CellButton remove = CellButton::picture(PagePictures::remove(), kDeleteHint);
    remove.key = Qt::Key_Delete;
    m_deleteDelegate = new ButtonDelegate({remove}, this);
    m_deleteDelegate->attach(CartTableView);
    CartTableView->setItemDelegateForColumn(CartDel, m_deleteDelegate);
    connect(m_deleteDelegate, &ButtonDelegate::buttonClicked, this, &PricePage::deleteClicked);

    m_cartLink = new TableCursorLink(CartTableView, m_cartModel);

    // CartTableViewDataControllerSummaryAfterSummary runs after every change of the cart.
    auto totals = [this] { CartTableViewDataControllerSummaryAfterSummary(); };
    connect(m_cartModel, &QAbstractItemModel::modelReset, this, totals);
    connect(m_cartModel, &QAbstractItemModel::rowsInserted, this, totals);
    connect(m_cartModel, &QAbstractItemModel::rowsRemoved, this, totals);
    connect(m_cartModel, &QAbstractItemModel::dataChanged, this, totals);
}

void PricePage::buildPanel2()
{
    auto *panel = new Panel2Widget(Panel1);
    Panel2 = panel;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(64);

    Label6 = new QLabel(QStringLiteral("Сумма заказа:"), Panel2);
    Label6->setObjectName(QStringLiteral("Label6"));
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    SumLabel = new QLabel(Panel2);
    SumLabel->setObjectName(QStringLiteral("SumLabel"));
    Label5 = new QLabel(QStringLiteral("* Сумма расчитана приблизительно и будет уточнена"), Panel2);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setWordWrap(true); // the note keeps its words when the font is larger than designed
    Label6->hide();
    SumLabel->hide();
    Label5->hide();

    Button1 = new QPushButton(QStringLiteral("Оформить"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(bold);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Очистить"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &PricePage::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &PricePage::Button2Click);

    panel->caption = Label6;
    panel->sum = SumLabel;
    panel->note = Label5;
    panel->order = Button1;
    panel->clear = Button2;
}

void PricePage::addClicked(const QModelIndex &index, int button)
{
    // The button's row becomes the current item before the handler reads it.
    const QVariant row = index.data(TableModel::TableRowRole);
    if (!row.isValid())
        return;
    if (ItemTableView->currentIndex() != index)
        ItemTableView->setCurrentIndex(index);
    m_data->Items->setCurrentRow(row.toInt());
    ItemTableViewAddPropertiesButtonClick(button);
}

void PricePage::ItemTableViewAddPropertiesButtonClick(int buttonIndex)
{
    if (buttonIndex != 0 || m_data->Items->isEmpty())
        return;
    m_data->AddToCart(m_data->Items->asInteger(u"ID"));
}

void PricePage::deleteClicked(const QModelIndex &index, int button)
{
    const QVariant row = index.data(TableModel::TableRowRole);
    if (!row.isValid())
        return;
    if (CartTableView->currentIndex().row() != index.row())
        CartTableView->setCurrentIndex(index);
    m_data->Cart->setCurrentRow(row.toInt());
    CardTableViewDelPropertiesButtonClick(button);
}

void PricePage::CardTableViewDelPropertiesButtonClick(int buttonIndex)
{
    if (buttonIndex != 0 || m_data->Cart->isEmpty())
        return;
    m_data->Cart->remove();
}

void PricePage::CartTableViewDataControllerSummaryAfterSummary()
{
    const TmData::CartTotals totals = m_data->CartTotalsFor(u"ItemSubTotal");
    if (!totals.visible) {
        Label6->hide();
        SumLabel->hide();
        Label5->hide();
        return;
    }
    SumLabel->setText(totals.sumText);
    Panel2->update();
    QResizeEvent relayout(Panel2->size(), Panel2->size());
    QApplication::sendEvent(Panel2, &relayout); // the sum's place depends on its width
    if (totals.showNote)
        Label5->setVisible(*totals.showNote);
    Label6->show();
    SumLabel->show();
}

void PricePage::showPage(int index)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&PricePage::pageRequested))) {
        emit pageRequested(index);
        return;
    }
    // Without a listener, switch the enclosing window's page control directly.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            tabs->setCurrentIndex(index);
            return;
        }
    }
}

void PricePage::Button1Click()
{
    Prompts &prompts = m_data->prompts();
    if (m_data->Cart->isEmpty()) {
        prompts.messageBox(QStringLiteral("Сначала нужно выбрать товары"), QString(), Prompts::Icon::None,
                           Prompts::Buttons::Ok);
        return;
    }
    if (!m_data->Requisites->isEmpty()) {
        if (openOrderForm)
            openOrderForm();
        return;
    }
    const auto answer = prompts.messageBox(
        QStringLiteral(" Для оформления заказа необходимо создать реквизиты.\r\nСделать это сейчас?"),
        QStringLiteral("Внимание!"), Prompts::Icon::Information, Prompts::Buttons::YesNo);
    if (answer != Prompts::Answer::Yes)
        return;
    showPage(2);
    // The append opens the requisites dialog; the wizard waits for the next "Оформить".
    m_data->Requisites->append();
}

void PricePage::Button2Click()
{
    m_data->EmptyCart();
}

void PricePage::keyPressEvent(QKeyEvent *event)
{
    // "Оформить" is the page's default button: Enter that no control took presses it,
    // except inside the count editors, where Enter only ends the typing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Button1->isEnabled()) {
        QWidget *focus = QApplication::focusWidget();
        bool inEditor = false;
        for (QWidget *w = focus; w && w != this; w = w->parentWidget()) {
            if (qobject_cast<QAbstractSpinBox *>(w)) {
                inEditor = true;
                break;
            }
        }
        if (!inEditor) {
            Button1->animateClick();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
