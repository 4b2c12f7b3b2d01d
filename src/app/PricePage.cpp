#include "app/PricePage.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/ButtonRow.h"
#include "app/CartGrid.h"
#include "app/CellDelegate.h"
#include "app/ColumnLayout.h"
#include "app/GridTableView.h"
#include "app/GridTreeView.h"
#include "app/PagePictures.h"
#include "app/PaintCachedScrollBar.h"
#include "app/PriceTreeModel.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/ItemMatcher.h"
#include "data/dmData.h"
#include "orders/SheetExport.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString kAddHint = QStringLiteral("Добавить к заказу");

// The mark after a changed price: a sign that reads without its colour.
QString markSign(PriceMark mark)
{
    switch (mark) {
    case PriceMark::Up:
        return QStringLiteral("▲");
    case PriceMark::Down:
        return QStringLiteral("▼");
    case PriceMark::New:
        return QStringLiteral("●");
    case PriceMark::None:
        break;
    }
    return QString();
}

QColor markColour(PriceMark mark)
{
    switch (mark) {
    case PriceMark::Up:
        return QColor(0xB7, 0x1C, 0x1C);
    case PriceMark::Down:
        return QColor(0x1B, 0x5E, 0x20);
    case PriceMark::New:
        return QColor(0x0D, 0x47, 0xA1);
    case PriceMark::None:
        break;
    }
    return QColor();
}

// The items the previous list had and this one lacks, for the tooltip of the
// changes line; a long list ends with how many more there are.
QString removedItemsText(TmData &data)
{
    const PriceChanges &changes = data.priceChanges();
    if (changes.removed.empty())
        return QString();
    constexpr int kShown = 30;
    QStringList lines{QStringLiteral("Сняты с продажи:")};
    int n = 0;
    for (const RemovedItem &r : changes.removed) {
        if (++n > kShown) {
            lines.append(QStringLiteral("и ещё %1").arg(changes.removed.size() - kShown));
            break;
        }
        QString line = QString::number(r.id);
        if (!r.before.name.isEmpty())
            line += QStringLiteral(" — ") + r.before.name;
        line += QStringLiteral(" — ") + data.PriceText(r.before.price.value_or(0.0), r.before.currencyId).trimmed();
        lines.append(line);
    }
    return lines.join(u'\n');
}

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
    buildSearch();
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->addWidget(SearchEdit, 1);
    searchRow->addWidget(ChangesOnly);
    searchRow->addWidget(ExportButton);
    left->addLayout(searchRow);
    left->addWidget(SearchCount);
    left->addWidget(ItemTableView);
    left->addWidget(ChangesInfo);
    buildCart();
    cartLayout->addWidget(CartTableView);
    right->addWidget(Panel2);

    // Tab goes as the page reads: the search, the price list, the cart, its buttons.
    setTabOrder(SearchEdit, ItemTableView);
    setTabOrder(ItemTableView, CartTableView);
    setTabOrder(CartTableView, Button1);
    setTabOrder(Button1, Button2);

    // The price list takes what the window gains; the cart keeps its width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({std::max(100, width() - 331 - 15), 331});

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
    const int idField = items->fieldIndex(u"ID");
    auto markOf = [d, items, idField](int row) {
        const QVariant id = items->valueAt(row, idField);
        return id.isValid() ? d->priceChanges().markOf(id.toInt()) : PriceMark::None;
    };
    // ItemTableViewPRICEGetDisplayText: "дог." for 0, else the amount in the item's own
    // currency; a sign in front when it changed since the previous list.
    price.displayText = [d, items, currencyField, markOf](int row, const QVariant &value) -> QString {
        const QVariant currency = items->valueAt(row, currencyField);
        const QString text = d->PriceText(value, currency.isValid() ? currency.toInt() : 0);
        const PriceMark mark = markOf(row);
        return mark == PriceMark::None ? text : markSign(mark) + u' ' + text;
    };
    auto changeText = [d, items, currencyField, idField](int row) -> QString {
        const QVariant id = items->valueAt(row, idField);
        if (!id.isValid())
            return QString();
        const QVariant currency = items->valueAt(row, currencyField);
        return d->PriceChangeText(id.toInt(), items->valueAt(row, u"PRICE"), currency.isValid() ? currency.toInt() : 0);
    };
    price.toolTip = changeText;
    price.foreground = [markOf](int row) { return markColour(markOf(row)); };
    price.accessibleText = [d, items, currencyField, markOf, changeText](int row) -> QString {
        const QVariant currency = items->valueAt(row, currencyField);
        const QString shown = d->PriceText(items->valueAt(row, u"PRICE"), currency.isValid() ? currency.toInt() : 0);
        const PriceMark mark = markOf(row);
        if (mark == PriceMark::None)
            return shown;
        const QString text = shown.trimmed();
        if (mark == PriceMark::New)
            return text + QStringLiteral(", ") + TmData::priceMarkWord(mark);
        return text + QStringLiteral(", ") + TmData::priceMarkWord(mark) + QStringLiteral(": ") + changeText(row);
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
        Application::guarded([&] { m_priceModel->sort(section, order); });
    });

    // Group rows show the category name across the grid and start collapsed.
    ItemTableView->setGroupRowsSpanned(true);

    m_addDelegate = new ButtonDelegate({CellButton::picture(PagePictures::add(), kAddHint)}, this);
    m_addDelegate->attach(ItemTableView);
    ItemTableView->setItemDelegateForColumn(ItemAdd, m_addDelegate);
    m_cells = new CellDelegate(this);
    ItemTableView->setItemDelegate(m_cells);
    connect(m_addDelegate, &ButtonDelegate::buttonClicked, this, &PricePage::addClicked);

    PriceTreeModel *tree = m_priceModel;
    m_itemsLink = new TableCursorLink(ItemTableView, m_itemsModel,
                                      [tree](int row, int column) { return tree->indexOfTableRow(row, column); });
    m_itemsLink->setScrollToCurrent(false);

    // A regrouping (a reload of the price list) keeps the open groups that still
    // exist and the scroll position; the search's own regrouping is handled where
    // the query changes.
    connect(m_priceModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!m_ownReset)
            m_beforeReset = viewState();
    });
    connect(m_priceModel, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_ownReset) {
            Application::guarded([this] {
                applyView(m_beforeReset, false);
                updateSearchInfo();
            });
        }
    });
}

void PricePage::buildSearch()
{
    m_priceModel->setSearchFields({QStringLiteral("NAME"), QStringLiteral("DESCRIPTION"), QStringLiteral("UNITS")},
                                  QStringLiteral("ID"));
    SearchEdit = new QLineEdit(GroupBox2);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("Поиск по названию или описанию"));
    SearchEdit->setAccessibleName(QStringLiteral("Поиск по названию или описанию"));
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->installEventFilter(this);
    SearchCount = new QLabel(GroupBox2);
    SearchCount->setObjectName(QStringLiteral("SearchCount"));
    ItemTableView->installEventFilter(this);
    connect(SearchEdit, &QLineEdit::textChanged, this, &PricePage::searchChanged);

    ChangesOnly = new QCheckBox(QStringLiteral("Только изменения"), GroupBox2);
    ChangesOnly->setObjectName(QStringLiteral("ChangesOnly"));
    ChangesOnly->setToolTip(QStringLiteral("Показать только новые позиции и позиции с изменившейся ценой"));
    connect(ChangesOnly, &QCheckBox::toggled, this, &PricePage::changesOnlyToggled);
    ExportButton = new QPushButton(QStringLiteral("Экспорт в Excel"), GroupBox2);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    ExportButton->setToolTip(QStringLiteral("Сохранить показанные позиции прайс-листа в файл Excel или CSV"));
    connect(ExportButton, &QPushButton::clicked, this, &PricePage::exportClicked);
    ChangesInfo = new QLabel(GroupBox2);
    ChangesInfo->setObjectName(QStringLiteral("ChangesInfo"));
    ChangesInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_data, &TmData::priceChangesUpdated, this, &PricePage::priceChangesUpdated);
    ItemTableView->viewport()->installEventFilter(this);
    priceChangesUpdated();

    m_cells->setHighlighter([this](const QModelIndex &index, const QString &text) -> QList<ItemMatcher::Range> {
        if (!m_priceModel->isSearching() || m_priceModel->isGroup(index))
            return {};
        const int c = index.column();
        if (c != ItemName && c != ItemDescription && c != ItemUnits)
            return {};
        return m_priceModel->search().ranges(text);
    });
}

void PricePage::focusSearch()
{
    SearchEdit->setFocus(Qt::ShortcutFocusReason);
    SearchEdit->selectAll();
}

void PricePage::searchChanged(const QString &text)
{
    Application::guarded([&] {
        // DRAVOLIN_SEARCH_TIMES=1 prints where a keystroke's time goes.
        static const bool printTimes = qEnvironmentVariableIsSet("DRAVOLIN_SEARCH_TIMES");
        QElapsedTimer timer;
        timer.start();
        const ItemMatcher matcher(text);
        const bool was = m_priceModel->isSearching();
        if (!m_priceModel->isFiltered() && !matcher.isEmpty())
            m_beforeSearch = viewState();
        bool regrouped = false;
        {
            // Also when the search throws, later resets are the reload's again.
            m_ownReset = true;
            const QScopeGuard own([this] { m_ownReset = false; });
            regrouped = m_priceModel->setSearch(matcher);
        }
        const qint64 searched = timer.nsecsElapsed();
        if (!regrouped) {
            // The same items: only the highlights change.
        } else if (m_priceModel->isFiltered()) {
            // Every group that has a match is shown open. A narrower query keeps the
            // groups that stay, mostly open already: laying out every row again for
            // nothing is what makes a keystroke late.
            bool allOpen = true;
            for (int g = 0; allOpen && g < m_priceModel->groupCount(); ++g)
                allOpen = ItemTableView->isExpanded(m_priceModel->index(g, 0));
            if (!allOpen)
                ItemTableView->expandAll();
            ItemTableView->scrollToTop();
        } else if (was && !m_priceModel->isFiltered()) {
            applyView(m_beforeSearch, true);
            const QModelIndex current = ItemTableView->currentIndex();
            if (current.isValid())
                ItemTableView->scrollTo(current);
        }
        updateSearchInfo();
        if (printTimes)
            std::fprintf(stderr, "search %.1f ms, view %.1f ms\n", double(searched) / 1e6,
                         double(timer.nsecsElapsed() - searched) / 1e6);
    });
}

void PricePage::updateSearchInfo()
{
    const bool searching = m_priceModel->isSearching();
    const int n = m_priceModel->matchCount();
    SearchCount->setText(searching ? QStringLiteral("Найдено: %1").arg(n) : QString());
    QString empty;
    if (searching && n == 0)
        empty = QStringLiteral("Ничего не найдено");
    else if (m_priceModel->changesOnly() && n == 0)
        empty = QStringLiteral("Изменений нет");
    ItemTableView->setEmptyText(empty);
    ItemTableView->viewport()->update();
}

void PricePage::priceChangesUpdated()
{
    Application::guarded([this] {
        const PriceChanges &changes = m_data->priceChanges();
        ChangesInfo->setText(m_data->PriceChangesSummary());
        QString tip;
        if (changes.known) {
            tip = QStringLiteral("Прайс-лист от %1 сравнён с прайс-листом от %2")
                      .arg(TmData::priceListDateText(changes.currentDate),
                           TmData::priceListDateText(changes.previousDate));
            const QString removed = removedItemsText(*m_data);
            if (!removed.isEmpty())
                tip += QStringLiteral("\n\n") + removed;
        }
        ChangesInfo->setToolTip(tip);
        ChangesInfo->setVisible(changes.known);
        // The switch stays usable: with nothing known it simply shows no items.
        m_priceModel->setChangedItems([d = m_data](qint64 id) {
            return id == qint64(int(id)) && d->priceChanges().markOf(int(id)) != PriceMark::None;
        });
        // The marks are read as the cells are painted: a repaint shows them. (A
        // refresh of every row would make the grid check each item's group again.)
        updateSearchInfo();
    });
}

void PricePage::changesOnlyToggled(bool on)
{
    Application::guarded([&] {
        const bool wasFiltered = m_priceModel->isFiltered();
        if (!wasFiltered && on)
            m_beforeSearch = viewState();
        {
            m_ownReset = true;
            const QScopeGuard own([this] { m_ownReset = false; });
            m_priceModel->setChangesOnly(on);
        }
        if (m_priceModel->isFiltered()) {
            ItemTableView->expandAll();
            ItemTableView->scrollToTop();
        } else {
            applyView(m_beforeSearch, true);
        }
        updateSearchInfo();
    });
}

void PricePage::exportClicked()
{
    Application::guarded([this] {
        // A list of 100 000 items takes seconds to write: the cursor says so.
        ExportPriceListToSheet(*m_data, m_priceModel->shownTableRows(), [](bool busy) {
            if (busy)
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QGuiApplication::restoreOverrideCursor();
        });
    });
}

PricePage::ViewState PricePage::viewState() const
{
    ViewState state;
    for (int g = 0; g < m_priceModel->groupCount(); ++g) {
        if (ItemTableView->isExpanded(m_priceModel->index(g, 0)))
            state.openGroups.append(m_priceModel->groupName(g));
    }
    const int row = m_priceModel->tableRowOf(ItemTableView->currentIndex());
    if (row >= 0)
        state.currentId = m_data->Items->valueAt(row, u"ID");
    state.scroll = ItemTableView->verticalScrollBar()->value();
    return state;
}

void PricePage::restoreView(const ViewState &state)
{
    Application::guarded([&] { applyView(state, true); });
}

void PricePage::applyView(const ViewState &state, bool withCurrent)
{
    if (m_priceModel->isFiltered()) {
        ItemTableView->expandAll();
    } else {
        ItemTableView->collapseAll();
        for (int g = 0; g < m_priceModel->groupCount(); ++g) {
            if (state.openGroups.contains(m_priceModel->groupName(g)))
                ItemTableView->expand(m_priceModel->index(g, 0));
        }
    }
    if (withCurrent && state.currentId.isValid()) {
        const int row = m_data->Items->findRow(u"ID", state.currentId);
        const QModelIndex idx = m_priceModel->indexOfTableRow(row, ItemName);
        if (idx.isValid() && ItemTableView->isExpanded(idx.parent()))
            ItemTableView->setCurrentIndex(idx);
    }
    // The scroll range follows the rows laid out just now.
    ItemTableView->doItemsLayout();
    ItemTableView->verticalScrollBar()->setValue(state.scroll);
}

void PricePage::enterGrid()
{
    ItemTableView->setFocus(Qt::TabFocusReason);
    const QModelIndex current = ItemTableView->currentIndex();
    if (current.isValid() && current.parent().isValid() && ItemTableView->isExpanded(current.parent()))
        return;
    QModelIndex first = m_priceModel->index(0, 0);
    if (first.isValid() && ItemTableView->isExpanded(first))
        first = m_priceModel->index(0, 0, first);
    if (first.isValid())
        ItemTableView->setCurrentIndex(first);
}

bool PricePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && watched == ItemTableView->viewport()) {
        // A changed price says what it was; other cells keep the grid's own tooltips.
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = ItemTableView->indexAt(help->pos());
        const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        if (tip.isEmpty())
            return false;
        QToolTip::showText(help->globalPos(), tip, ItemTableView->viewport(), ItemTableView->visualRect(index));
        return true;
    }
    if (event->type() == QEvent::FocusIn && watched == SearchEdit) {
        // The item texts are read before the first keystroke, not during it.
        Application::guarded([this] { m_priceModel->prepareSearch(); });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == SearchEdit) {
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enterGrid();
            return true;
        case Qt::Key_Escape:
            if (SearchEdit->text().isEmpty())
                return false;
            SearchEdit->clear();
            return true;
        default:
            return false;
        }
    }
    if (watched != ItemTableView)
        return false;
    const QModelIndex current = ItemTableView->currentIndex();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The same as the item's add button; group rows keep their keys.
        if (!current.isValid() || m_priceModel->isGroup(current) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        addClicked(current.siblingAtColumn(ItemAdd), 0);
        return true;
    case Qt::Key_Escape:
        if (SearchEdit->text().isEmpty())
            return false;
        SearchEdit->clear();
        return true;
    default:
        break;
    }
    // Typing in the grid goes on in the search field.
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).isLetterOrNumber() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        SearchEdit->setFocus(Qt::OtherFocusReason);
        SearchEdit->end(false);
        SearchEdit->insert(text);
        return true;
    }
    return false;
}

void PricePage::buildCart()
{
    CartTableView = new CartGrid(m_data, CartGrid::Mode::Cart, GroupBox1);
    CartTableView->setFrameShape(QFrame::NoFrame);
    connect(CartTableView, &CartGrid::deleteClicked, this, &PricePage::CardTableViewDelPropertiesButtonClick);
    connect(CartTableView, &CartGrid::summaryChanged, this, &PricePage::CartTableViewDataControllerSummaryAfterSummary);
    // The price texts depend on the currencies as well.
    connect(CartTableView, &CartGrid::currenciesChanged, m_itemsModel, &TableModel::refreshAll);

    CartSumStrip *strip = CartTableView->sumStrip();
    Panel2 = strip;
    strip->setParent(Panel1);
    Button1 = new QPushButton(QStringLiteral("Оформить"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    QFont bold = Button1->font();
    bold.setBold(true);
    Button1->setFont(bold);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Очистить"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button2})
        b->setFixedSize(75, 25);
    // "Оформить" at 179 and "Очистить" at 255 of the 331-pixel panel.
    strip->addButtons({Button1, Button2}, 3, 1);
    connect(Button1, &QPushButton::clicked, this, &PricePage::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &PricePage::Button2Click);
}

void PricePage::addClicked(const QModelIndex &index, int button)
{
    // The button's row becomes the current item before the handler reads it.
    Application::guarded([&] {
        const QVariant row = index.data(TableModel::TableRowRole);
        if (!row.isValid())
            return;
        if (ItemTableView->currentIndex() != index)
            ItemTableView->setCurrentIndex(index);
        m_data->Items->setCurrentRow(row.toInt());
        ItemTableViewAddPropertiesButtonClick(button);
    });
}

void PricePage::ItemTableViewAddPropertiesButtonClick(int buttonIndex)
{
    Application::guarded([&] {
        if (buttonIndex != 0 || m_data->Items->isEmpty())
            return;
        m_data->AddToCart(m_data->Items->asInteger(u"ID"));
    });
}

void PricePage::CardTableViewDelPropertiesButtonClick(int buttonIndex)
{
    Application::guarded([&] { CartTableView->deleteCurrentLine(buttonIndex); });
}

void PricePage::CartTableViewDataControllerSummaryAfterSummary()
{
    Application::guarded([this] { CartTableView->updateTotals(); });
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
    Application::guarded([this] {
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
    });
}

void PricePage::Button2Click()
{
    Application::guarded([this] { m_data->EmptyCart(); });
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
