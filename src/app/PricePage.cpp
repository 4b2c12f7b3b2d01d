/*
 * Builds the price page: a splitter with the price grid on the left and the cart on the right. The
 * left side also holds the search field, changes-only switch, export and print buttons, the
 * changes summary and the list age. The cart side holds the cart grid, its totals strip and the
 * order buttons. The grid shows a PriceTreeModel that groups PriceItemsModel's rows by category
 * and applies the search and the changes-only filter. Around each regrouping the page saves and
 * restores open groups, the current item and the scroll position through viewState and applyView.
 * m_ownReset tells resets from the search or the switch apart from resets caused by a reload.
 * Nearly every handler runs inside Application::guarded, and one event filter routes keys between
 * the search field and the grid.
 */
#include "app/PricePage.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/ButtonRow.h"
#include "app/CartGrid.h"
#include "app/CellDelegate.h"
#include "app/ColumnLayout.h"
#include "app/GridTableView.h"
#include "app/GridTreeView.h"
#include "app/Look.h"
#include "app/PagePictures.h"
#include "app/PaintCachedScrollBar.h"
#include "app/PriceItemsModel.h"
#include "app/PriceTreeModel.h"
#include "app/PrintDocuments.h"
#include "app/RequisitesDialog.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/AppData.h"
#include "data/ItemMatcher.h"
#include "orders/SheetExport.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The handle between the price list and the cart is a plain strip of the grids' background. Painted
// here rather than by a style sheet: a sheet on the splitter would route every
// style call of both grids through the sheet's rule matching.
class WhiteHandle final : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    // Fills the whole handle every time and ignores the event's region, so the strip is one flat
    // colour.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Look::gridBase()); }
};

class WhiteSplitter final : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    // Every handle the splitter creates is a WhiteHandle, so each one paints the same.
    QSplitterHandle *createHandle() override { return new WhiteHandle(orientation(), this); }
};

} // namespace

PricePage::PricePage(AppData &data, QWidget *parent) : QWidget(parent), m_data(data)
{
    setObjectName(QStringLiteral("pricePage"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new WhiteSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // The same 15 pixels are subtracted when the starting sizes are set below.
    m_splitter->setHandleWidth(15);
    // Neither side can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    m_priceBox = new QGroupBox(m_splitter);
    m_priceBox->setObjectName(QStringLiteral("priceBox"));
    auto *left = new QVBoxLayout(m_priceBox);
    left->setContentsMargins(2, 2, 2, 2);
    m_splitter->addWidget(m_priceBox);

    m_cartPanel = new QWidget(m_splitter);
    m_cartPanel->setObjectName(QStringLiteral("cartPanel"));
    auto *right = new QVBoxLayout(m_cartPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_cartBox = new QGroupBox(m_cartPanel);
    m_cartBox->setObjectName(QStringLiteral("cartBox"));
    auto *cartLayout = new QVBoxLayout(m_cartBox);
    cartLayout->setContentsMargins(2, 2, 2, 2);
    // Stretch 1 gives the cart box the panel's spare height, and the sum strip added later keeps
    // its own height.
    right->addWidget(m_cartBox, 1);
    m_splitter->addWidget(m_cartPanel);

    // buildPriceGrid must run first. buildSearch uses m_priceModel, m_priceView and m_cells, and
    // buildCart connects to m_itemsModel.
    buildPriceGrid();
    buildSearch();
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->addWidget(m_searchEdit, 1);
    searchRow->addWidget(m_changesOnlyCheck);
    left->addLayout(searchRow);
    // The buttons for the shown rows sit under the search, beside its count: on the
    // search's own row they left the field too narrow for its placeholder.
    auto *shownRow = new QHBoxLayout;
    shownRow->setContentsMargins(0, 0, 0, 0);
    shownRow->addWidget(m_searchCount, 1);
    shownRow->addWidget(m_exportButton);
    shownRow->addWidget(m_printButton);
    left->addLayout(shownRow);
    left->addWidget(m_priceView);
    left->addWidget(m_changesLine);
    auto *ageRow = new QHBoxLayout;
    ageRow->setContentsMargins(0, 0, 0, 0);
    ageRow->addWidget(m_listAgeLine, 1);
    ageRow->addWidget(m_refreshButton);
    left->addLayout(ageRow);
    // buildCart creates the order and clear buttons, which the tab order below needs.
    buildCart();
    cartLayout->addWidget(m_cartView);
    right->addWidget(m_sumStrip);

    // Tab goes as the page reads: the search, the price list, the cart, its buttons.
    setTabOrder(m_searchEdit, m_priceView);
    setTabOrder(m_priceView, m_cartView);
    setTabOrder(m_cartView, m_orderButton);
    setTabOrder(m_orderButton, m_clearButton);

    // The price list takes what the window gains; the cart keeps its width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // For an 800-pixel page the list gets max(100, 800 − 331 − 15) = 454 and the cart 331. A
    // narrower page still gives the list at least 100.
    m_splitter->setSizes({std::max(100, width() - 331 - 15), 331});

    updateCartTotals();
}

PricePage::~PricePage() = default;

void PricePage::buildPriceGrid()
{
    m_itemsModel = new PriceItemsModel(m_data.price(), this);
    // The tree groups by the category field, which is the hidden grouping column of the items
    // model.
    m_priceModel = new PriceTreeModel(m_itemsModel, ItemsField::CategoryName.toString(), this);
    createPriceView();
    setUpPriceHeader();

    // Group rows show the category name across the grid and start collapsed.
    m_priceView->setGroupRowsSpanned(true);

    // The delegate has a single button at index 0, and addCurrentItem acts only on index 0.
    m_addDelegate = new ButtonDelegate({CellButton::picture(PagePictures::add(), PriceItemsModel::addHint())}, this);
    m_addDelegate->attach(m_priceView);
    m_priceView->setItemDelegateForColumn(ItemAdd, m_addDelegate);
    m_cells = new CellDelegate(this);
    m_priceView->setItemDelegate(m_cells);
    connect(m_addDelegate, &ButtonDelegate::buttonClicked, this, &PricePage::addClicked);

    PriceTreeModel *tree = m_priceModel;
    // The lambda maps an items-table row to its place in the tree, because tree rows and table
    // rows are numbered differently.
    m_itemsLink = new TableCursorLink(m_priceView, m_itemsModel,
                                      [tree](int row, int column) { return tree->indexOfTableRow(row, column); });
    m_itemsLink->setScrollToCurrent(false);

    // A regrouping (a reload of the price list) keeps the open groups that still
    // exist and the scroll position; the search's own regrouping is handled where
    // the query changes.
    connect(m_priceModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Resets the page causes itself skip this step, so they don't overwrite the view saved
        // before a reload.
        if (!m_ownReset)
            m_beforeReset = viewState();
    });
    connect(m_priceModel, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_ownReset) {
            Application::guarded([this] {
                // Passing false restores the open groups and the scroll but not the current item.
                applyView(m_beforeReset, false);
                updateSearchInfo();
            });
        }
        // A new list may bring other currencies.
        fitPriceColumn();
    });
}

void PricePage::createPriceView()
{
    m_priceView = new GridTreeView(m_priceBox);
    m_priceView->setObjectName(QStringLiteral("priceView"));
    m_priceView->setAccessibleName(QStringLiteral("Прайс-лист"));
    m_priceView->setFrameShape(QFrame::NoFrame);
    m_priceView->setUniformRowHeights(true);
    m_priceView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_priceView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_priceView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_priceView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_priceView->setAllColumnsShowFocus(true);
    m_priceView->setExpandsOnDoubleClick(true);
    m_priceView->setMouseTracking(true);
    m_priceView->setModel(m_priceModel);
    // The replacement bar has to be set before it is marked opaque, because markScrollBarOpaque
    // works on the area's vertical bar.
    m_priceView->setVerticalScrollBar(new PaintCachedScrollBar(Qt::Vertical, m_priceView));
    markScrollBarOpaque(m_priceView);
}

void PricePage::setUpPriceHeader()
{
    QHeaderView *header = m_priceView->header();
    header->setSectionsMovable(false);
    applyColumnLayout(header, m_itemsModel);
    fitPriceColumn();
    // Only the text columns sort; a click on another header does nothing.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        // A click on a column that doesn't sort is ignored, and the sort indicator stays as it
        // was.
        if (!m_itemsModel->column(section).sortable)
            return;
        Qt::SortOrder order = Qt::AscendingOrder;
        // The first click on a column sorts ascending. A second click on the same column reverses
        // the order, and a click on another column starts ascending again.
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            order = header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
        Application::guarded([&] { m_priceModel->sort(section, order); });
    });
}

void PricePage::buildSearch()
{
    // The three searched fields are the same three columns the highlighter below marks.
    m_priceModel->setSearchFields(
        {ItemsField::Name.toString(), ItemsField::Description.toString(), ItemsField::Units.toString()},
        ItemsField::Id.toString());
    m_searchEdit = new QLineEdit(m_priceBox);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(QStringLiteral("Поиск по названию или описанию"));
    m_searchEdit->setAccessibleName(QStringLiteral("Поиск по названию или описанию"));
    m_searchEdit->setClearButtonEnabled(true);
    // The search field is filtered for focus-in and for the keys that move into the grid or clear
    // the query.
    m_searchEdit->installEventFilter(this);
    m_searchCount = new QLabel(m_priceBox);
    m_searchCount->setObjectName(QStringLiteral("searchCount"));
    m_priceView->installEventFilter(this);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &PricePage::searchChanged);

    m_changesOnlyCheck = new QCheckBox(QStringLiteral("Только изменения"), m_priceBox);
    m_changesOnlyCheck->setObjectName(QStringLiteral("changesOnlyCheck"));
    m_changesOnlyCheck->setToolTip(QStringLiteral("Показать только новые позиции и позиции с изменившейся ценой"));
    connect(m_changesOnlyCheck, &QCheckBox::toggled, this, &PricePage::changesOnlyToggled);
    m_exportButton = new QPushButton(QStringLiteral("Экспорт в Excel"), m_priceBox);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_exportButton->setToolTip(QStringLiteral("Сохранить показанные позиции прайс-листа в файл Excel или CSV"));
    connect(m_exportButton, &QPushButton::clicked, this, &PricePage::exportClicked);
    // One button for paper and PDF; Space opens the menu.
    m_printButton = new QPushButton(QStringLiteral("Печать"), m_priceBox);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setToolTip(QStringLiteral("Напечатать показанные позиции прайс-листа или сохранить их в PDF"));
    auto *printMenu = new QMenu(m_printButton);
    printMenu->setObjectName(QStringLiteral("printMenu"));
    printMenu->addAction(QStringLiteral("Печать"), this, &PricePage::printPriceList);
    printMenu->addAction(QStringLiteral("Сохранить в PDF"), this, &PricePage::savePriceListPdf);
    m_printButton->setMenu(printMenu);
    m_changesLine = new QLabel(m_priceBox);
    m_changesLine->setObjectName(QStringLiteral("changesLine"));
    m_changesLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_listAgeLine = new QLabel(m_priceBox);
    m_listAgeLine->setObjectName(QStringLiteral("listAgeLine"));
    m_listAgeLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refreshButton = new QPushButton(QStringLiteral("Обновить сейчас"), m_priceBox);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setToolTip(QStringLiteral("Проверить прайс-лист на сервере сейчас (F5)"));
    connect(m_refreshButton, &QPushButton::clicked, this, &PricePage::refreshRequested);
    connect(&m_data.price(), &PriceCatalog::priceChangesUpdated, this, &PricePage::priceChangesUpdated);
    // Tooltips are filtered on the viewport, where the help events arrive, and keys on the view
    // itself.
    m_priceView->viewport()->installEventFilter(this);
    // One call now fills the summary line and the changed-items filter before the catalog first
    // reports a change.
    priceChangesUpdated();

    m_cells->setHighlighter([this](const QModelIndex &index, const QString &text) -> QList<ItemMatcher::Range> {
        // Group rows and an idle search get no highlight.
        if (!m_priceModel->isSearching() || m_priceModel->isGroup(index))
            return {};
        const int c = index.column();
        if (c != ItemName && c != ItemDescription && c != ItemUnits)
            return {};
        return m_priceModel->search().ranges(text);
    });
}

void PricePage::setListAge(const QString &text)
{
    m_listAgeLine->setText(text);
    // The accessible name follows the text so a screen reader reads the current age.
    m_listAgeLine->setAccessibleName(text);
}

void PricePage::focusSearch()
{
    m_searchEdit->setFocus(Qt::ShortcutFocusReason);
    // Selecting all lets the next keystroke replace the old query.
    m_searchEdit->selectAll();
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
        // The view is saved only when going from an unfiltered grid to a non-empty query. Later
        // keystrokes keep that first state, so clearing the query brings back the view from before
        // the search.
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
            // The loop stops at the first closed group. expandAll then runs only when at least one
            // group is closed.
            for (int g = 0; allOpen && g < m_priceModel->groupCount(); ++g)
                allOpen = m_priceView->isExpanded(m_priceModel->index(g, 0));
            if (!allOpen)
                m_priceView->expandAll();
            m_priceView->scrollToTop();
        } else if (was && !m_priceModel->isFiltered()) {
            applyView(m_beforeSearch, true);
            const QModelIndex current = m_priceView->currentIndex();
            if (current.isValid())
                m_priceView->scrollTo(current);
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
    m_searchCount->setText(searching ? QStringLiteral("Найдено: %1").arg(n) : QString());
    QString empty;
    if (searching && n == 0) {
        empty = QStringLiteral("Ничего не найдено");
        // The switch may be what hides the items the search finds.
        if (m_priceModel->changesOnly()) {
            // The count that ignores the switch is offered only when it finds something.
            if (const int all = m_priceModel->searchMatchCountOfAll(); all > 0)
                empty += QStringLiteral(". Без «Только изменения» найдено: %1").arg(all);
        }
    } else if (m_priceModel->changesOnly() && n == 0)
        empty = QStringLiteral("Изменений нет");
    m_priceView->setEmptyText(empty);
    // The empty text is painted on the viewport, so it needs a repaint to appear or go.
    m_priceView->viewport()->update();
    // The text is only painted: a screen reader hears it as the grid's description,
    // told as it changes.
    if (m_priceView->accessibleDescription() != empty) {
        m_priceView->setAccessibleDescription(empty);
        QAccessibleEvent changed(m_priceView, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void PricePage::priceChangesUpdated()
{
    Application::guarded([this] {
        const PriceCatalog &price = m_data.price();
        m_changesLine->setText(price.priceChangesSummary());
        m_changesLine->setToolTip(m_itemsModel->changesToolTip());
        // The line is hidden while no comparison between lists is known.
        m_changesLine->setVisible(price.priceChanges().known);
        // The switch stays usable: with nothing known it simply shows no items.
        m_priceModel->setChangedItems([d = &price](qint64 id) {
            // The id is narrowed to int only when it fits. An id outside int's range never counts
            // as changed.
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
        // The same rule as the search: the view is saved only when filtering starts from an
        // unfiltered grid.
        if (!wasFiltered && on)
            m_beforeSearch = viewState();
        {
            m_ownReset = true;
            const QScopeGuard own([this] { m_ownReset = false; });
            m_priceModel->setChangesOnly(on);
        }
        // Turning the switch off leaves the grid filtered if a query is still active. In that case
        // groups stay open and the saved view isn't applied.
        if (m_priceModel->isFiltered()) {
            m_priceView->expandAll();
            m_priceView->scrollToTop();
        } else {
            applyView(m_beforeSearch, true);
        }
        updateSearchInfo();
    });
}

void PricePage::fitPriceColumn()
{
    const QFontMetrics metrics(m_priceView->font());
    int widest = 0;
    for (const QString &text : m_itemsModel->widestPriceTexts())
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // The style's text margins on both sides, and a pixel each for the grid lines.
    const int margins = 2 * (m_priceView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_priceView) + 1);
    const int fixed = m_itemsModel->column(PriceItemsModel::Price).width;
    m_priceView->header()->resizeSection(PriceItemsModel::Price, std::max(fixed, widest + margins + 2));
}

void PricePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The m_priceView check covers change events that arrive before the grid is created.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && m_priceView)
        fitPriceColumn();
}

void PricePage::exportClicked()
{
    Application::guarded([this] {
        // A list of 100 000 items takes seconds to write: the cursor says so.
        exportPriceListToSheet(m_data.price(), m_data.prompts(), m_priceModel->shownTableRows(), [](bool busy) {
            if (busy)
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QGuiApplication::restoreOverrideCursor();
        });
    });
}

QString PricePage::shownRowsText() const
{
    QStringList parts;
    const QString query = m_searchEdit->text().trimmed();
    if (!query.isEmpty())
        parts << QStringLiteral("Поиск: «%1»").arg(query);
    if (m_changesOnlyCheck->isChecked())
        parts << QStringLiteral("только изменения");
    // A query "abc" with the switch on gives "Поиск: «abc», только изменения". When nothing
    // filters the result is empty.
    return parts.join(QStringLiteral(", "));
}

void PricePage::printPriceList()
{
    Application::guarded([this] {
        PrintDocuments::previewPriceList(m_data.price(), m_priceModel->shownTableRows(), shownRowsText(), window());
    });
}

void PricePage::savePriceListPdf()
{
    Application::guarded([this] {
        PrintDocuments::savePriceListPdf(m_data.price(), m_priceModel->shownTableRows(), shownRowsText(),
                                         m_data.prompts());
    });
}

PricePage::ViewState PricePage::viewState() const
{
    ViewState state;
    // Open groups are recorded by name rather than by index, so they can be matched again after a
    // regrouping changes the order.
    for (int g = 0; g < m_priceModel->groupCount(); ++g) {
        if (m_priceView->isExpanded(m_priceModel->index(g, 0)))
            state.openGroups.append(m_priceModel->groupName(g));
    }
    // A group row or no current index gives a negative row, which leaves currentId invalid.
    const int row = m_priceModel->tableRowOf(m_priceView->currentIndex());
    if (row >= 0)
        state.currentId = m_data.price().items().valueAt(row, ItemsField::Id);
    state.scroll = m_priceView->verticalScrollBar()->value();
    return state;
}

void PricePage::restoreView(const ViewState &state)
{
    Application::guarded([&] { applyView(state, true); });
}

void PricePage::applyView(const ViewState &state, bool withCurrent)
{
    // A filtered grid shows every group open, whatever the saved state says.
    if (m_priceModel->isFiltered()) {
        m_priceView->expandAll();
    } else {
        // Collapsing first closes the groups the state doesn't name.
        m_priceView->collapseAll();
        for (int g = 0; g < m_priceModel->groupCount(); ++g) {
            if (state.openGroups.contains(m_priceModel->groupName(g)))
                m_priceView->expand(m_priceModel->index(g, 0));
        }
    }
    if (withCurrent && state.currentId.isValid()) {
        const int row = m_data.price().items().findRow(ItemsField::Id, state.currentId);
        const QModelIndex idx = m_priceModel->indexOfTableRow(row, ItemName);
        // The current item is set only when the id still maps to a valid index and its group is
        // open.
        if (idx.isValid() && m_priceView->isExpanded(idx.parent()))
            m_priceView->setCurrentIndex(idx);
    }
    // The scroll range follows the rows laid out just now.
    m_priceView->doItemsLayout();
    // The raw saved value is clamped by the range that was just laid out.
    m_priceView->verticalScrollBar()->setValue(state.scroll);
}

void PricePage::enterGrid()
{
    m_priceView->setFocus(Qt::TabFocusReason);
    const QModelIndex current = m_priceView->currentIndex();
    // If the current item already sits in an open group, focus alone is enough.
    if (current.isValid() && current.parent().isValid() && m_priceView->isExpanded(current.parent()))
        return;
    QModelIndex first = m_priceModel->index(0, 0);
    // When the first group is open, its first item becomes current. Otherwise the group row itself
    // does.
    if (first.isValid() && m_priceView->isExpanded(first))
        first = m_priceModel->index(0, 0, first);
    if (first.isValid())
        m_priceView->setCurrentIndex(first);
}

bool PricePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && watched == m_priceView->viewport()) {
        // A changed price says what it was; other cells keep the grid's own tooltips.
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_priceView->indexAt(help->pos());
        const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        if (tip.isEmpty())
            return false;
        QToolTip::showText(help->globalPos(), tip, m_priceView->viewport(), m_priceView->visualRect(index));
        // Returning true stops the view's own tooltip handling for this event.
        return true;
    }
    if (event->type() == QEvent::FocusIn && watched == m_searchEdit) {
        // The item texts are read before the first keystroke, not during it.
        Application::guarded([this] { m_priceModel->prepareSearch(); });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_searchEdit) {
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enterGrid();
            return true;
        case Qt::Key_Escape:
            // Escape on an empty query isn't consumed, so it reaches other handlers.
            if (m_searchEdit->text().isEmpty())
                return false;
            m_searchEdit->clear();
            return true;
        default:
            return false;
        }
    }
    if (watched != m_priceView)
        return false;
    const QModelIndex current = m_priceView->currentIndex();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The same as the item's add button; group rows keep their keys.
        if (!current.isValid() || m_priceModel->isGroup(current) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // Button 0 of the add column is the add button.
        addClicked(current.siblingAtColumn(ItemAdd), 0);
        return true;
    case Qt::Key_Escape:
        if (m_searchEdit->text().isEmpty())
            return false;
        m_searchEdit->clear();
        return true;
    default:
        break;
    }
    // Typing in the grid goes on in the search field.
    const QString text = key->text();
    // Only a first character that is a letter or digit moves to the search, and Shift is allowed.
    if (!text.isEmpty() && text.at(0).isLetterOrNumber() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        m_searchEdit->setFocus(Qt::OtherFocusReason);
        // The cursor moves to the end without selecting, so the inserted text extends the query.
        // The insert emits textChanged, which runs searchChanged.
        m_searchEdit->end(false);
        m_searchEdit->insert(text);
        return true;
    }
    return false;
}

void PricePage::buildCart()
{
    m_cartView = new CartGrid(m_data.cart(), m_data.price(), CartGrid::Mode::Cart, m_cartBox);
    m_cartView->setFrameShape(QFrame::NoFrame);
    connect(m_cartView, &CartGrid::deleteClicked, this, &PricePage::deleteCartLine);
    connect(m_cartView, &CartGrid::summaryChanged, this, &PricePage::updateCartTotals);
    // The price texts depend on the currencies as well.
    connect(m_cartView, &CartGrid::currenciesChanged, m_itemsModel, &TableModel::refreshAll);

    CartSumStrip *strip = m_cartView->sumStrip();
    m_sumStrip = strip;
    // The sum strip moves to the cart panel, so it sits below the cart box rather than inside the
    // grid.
    strip->setParent(m_cartPanel);
    m_orderButton = new QPushButton(QStringLiteral("Оформить"), m_sumStrip);
    m_orderButton->setObjectName(QStringLiteral("orderButton"));
    QFont bold = m_orderButton->font();
    bold.setBold(true);
    m_orderButton->setFont(bold);
    m_orderButton->setDefault(true);
    m_clearButton = new QPushButton(QStringLiteral("Очистить"), m_sumStrip);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    for (QPushButton *b : {m_orderButton, m_clearButton})
        b->setFixedSize(75, 25);
    // "Оформить" at 179 and "Очистить" at 255 of the 331-pixel panel.
    strip->addButtons({m_orderButton, m_clearButton}, 3, 1);
    connect(m_orderButton, &QPushButton::clicked, this, &PricePage::placeOrder);
    connect(m_clearButton, &QPushButton::clicked, this, &PricePage::clearCart);
}

void PricePage::addClicked(const QModelIndex &index, int button)
{
    // The button's row becomes the current item before the handler reads it.
    Application::guarded([&] {
        // A group row has no table row, so its click does nothing.
        const QVariant row = index.data(TableModel::TableRowRole);
        if (!row.isValid())
            return;
        if (m_priceView->currentIndex() != index)
            m_priceView->setCurrentIndex(index);
        // The items table's current row is what addCurrentItem reads the id from.
        m_data.price().items().setCurrentRow(row.toInt());
        addCurrentItem(button);
    });
}

void PricePage::addCurrentItem(int buttonIndex)
{
    Application::guarded([&] {
        const MemTable &items = m_data.price().items();
        // Only the add button, index 0, adds anything, and an empty items table adds nothing.
        if (buttonIndex != 0 || items.isEmpty())
            return;
        m_data.cart().addItem(items.asInteger(ItemsField::Id));
    });
}

void PricePage::deleteCartLine(int buttonIndex)
{
    Application::guarded([&] { m_cartView->deleteCurrentLine(buttonIndex); });
}

void PricePage::updateCartTotals()
{
    Application::guarded([this] { m_cartView->updateTotals(); });
}

void PricePage::showPage(int index)
{
    // When something listens for the signal, that listener decides how to switch pages.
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

void PricePage::placeOrder()
{
    Application::guarded([this] {
        Prompts &prompts = m_data.prompts();
        if (m_data.cart().table().isEmpty()) {
            prompts.messageBox(QStringLiteral("Сначала нужно выбрать товары"), QString(), Prompts::Icon::None,
                               Prompts::Buttons::Ok);
            return;
        }
        MemTable &requisites = m_data.user().requisites();
        // With requisites on file, the order form opens only if its callback is set.
        if (!requisites.isEmpty()) {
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
        // The wizard waits for the next "Оформить".
        editRequisitesRow(requisites, prompts, RequisitesEdit::Append);
    });
}

void PricePage::clearCart()
{
    Application::guarded([this] { m_data.cart().clear(); });
}

void PricePage::keyPressEvent(QKeyEvent *event)
{
    // "Оформить" is the page's default button: Enter that no control took presses it,
    // except inside the count editors, where Enter only ends the typing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_orderButton->isEnabled()) {
        QWidget *focus = QApplication::focusWidget();
        bool inEditor = false;
        // The walk goes from the focus widget up to this page. A spin box anywhere on that path
        // keeps Enter for the editor.
        for (QWidget *w = focus; w && w != this; w = w->parentWidget()) {
            if (qobject_cast<QAbstractSpinBox *>(w)) {
                inEditor = true;
                break;
            }
        }
        if (!inEditor) {
            // animateClick shows the press, then emits clicked, which runs placeOrder.
            m_orderButton->animateClick();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
