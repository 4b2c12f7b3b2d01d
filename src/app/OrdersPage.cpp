/*
 * Shows the saved orders in a grid sorted by date, newest first, and runs the per-order actions
 * from its button cells. The constructor builds the table model over the orders table, a sorting
 * proxy, the view, the two button delegates and the column widths, in that order, because each
 * step uses what the one before made. A click in either button column, or a "…" menu entry, first
 * makes its row the current row of both the view and the orders table. It then runs the chosen
 * operation on that current order inside Application::guarded.
 */
#include "app/OrdersPage.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/ButtonRow.h"
#include "app/CellDelegate.h"
#include "app/ColumnLayout.h"
#include "app/GridTableView.h"
#include "app/Look.h"
#include "app/OrderContentsDialog.h"
#include "app/PagePictures.h"
#include "app/PrintDocuments.h"
#include "app/SendProgressDialog.h"
#include "app/SpinBoxDelegate.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/AppData.h"
#include "orders/OrderOps.h"
#include "orders/SheetExport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 20;
constexpr int kNoteLength = 512;

// The grid draws no focus rectangle.
template<class Base> class WithoutFocusFrame final : public Base
{
public:
    using Base::Base;

    // Works on a copy of the option, so the focus flag is cleared for this paint only and the
    // caller's option stays as it was.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        Base::paint(painter, opt, index);
    }
};

// The "Примечание" editor, shown in every row. Typing goes into USER_NOTE at once,
// so a note is never lost to a window closing before the editor lost its focus.
class NoteDelegate final : public CellDelegate
{
public:
    using CellDelegate::CellDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setMaxLength(kNoteLength);
        // A style sheet keeps the tint whatever style sheets the windows around it set;
        // under one, a palette alone would not reach the editor.
        edit->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; border: none; }").arg(Look::editableCell().name()));
        // The column header's text names the editor for screen readers.
        edit->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        // Every keystroke commits, so the text reaches setModelData at once. textEdited fires only
        // on user edits, not on setText, so refreshing the editor from the model does not commit
        // again. The cast is needed because createEditor is const and emitting a signal is not.
        // The editor is the context object, so the connection ends with it.
        connect(edit, &QLineEdit::textEdited, edit,
                [self = const_cast<NoteDelegate *>(this), edit] { emit self->commitData(edit); });
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QLineEdit *>(editor);
        // Example: the user types "ab", the commit stores "ab", and this runs again with "ab"; the
        // texts match and the caret stays where it was.
        const QString text = index.data(Qt::EditRole).toString();
        // Writing the same text back would move the caret while the user types.
        if (edit->text() != text)
            edit->setText(text);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text();
        // An emptied editor stores a null value, not an empty string, so a cleared note reads the
        // same as one never written.
        const QVariant value = text.isEmpty() ? QVariant() : QVariant(text);
        if (index.data(Qt::EditRole) == value)
            return;
        // Called from the view's commit: an error is reported here, not thrown through Qt.
        Application::guarded([&] { model->setData(index, value, Qt::EditRole); });
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The editor covers the whole cell, with no inset.
        editor->setGeometry(option.rect);
    }
};

bool hasText(const QVariant &value)
{
    // A null value and an empty string both count as no text.
    return value.isValid() && !value.toString().isEmpty();
}

} // namespace

OrdersPage::OrdersPage(AppData &data, QWidget *parent) : QWidget(parent), m_data(data)
{
    setObjectName(QStringLiteral("OrdersPage"));
    auto *layout = new QVBoxLayout(this);
    // No margins, so the grid fills the page.
    layout->setContentsMargins(0, 0, 0, 0);
    buildGrid();
    layout->addWidget(m_orderView);
}

OrdersPage::~OrdersPage() = default;

void OrdersPage::buildGrid()
{
    // The order matters: the view needs the proxy from buildModel, the delegates attach to the
    // view, fitColumns measures the actions delegate's buttons, and the cursor link needs both
    // view and model.
    buildModel();
    buildView();
    buildButtons();
    fitColumns();
    m_link = new TableCursorLink(m_orderView, m_model);
}

void OrdersPage::buildModel()
{
    using Col = TableModel::Column;
    // The column lambdas below keep this pointer and the field index, so each call reads the live
    // table.
    MemTable *orders = &m_data.user().orders();
    const int numberField = orders->fieldIndex(OrdersField::Number);

    auto readOnly = [](Col c) {
        c.sortable = false;
        c.focusable = false;
        return c;
    };
    Col date = readOnly(Col::ofField(OrdersField::DateTime, QStringLiteral("Дата"), 68));
    // Only the date part of the stored date-time is shown, in the locale's short form; a missing
    // value shows as empty.
    date.displayText = [](int, const QVariant &value) {
        return value.isValid() ? QLocale().toString(value.toDateTime().date(), QLocale::ShortFormat) : QString();
    };
    // OrderGridDBTableView1NUMBERGetDisplayText: "<Нет>" while the vendor's number is missing.
    Col number = readOnly(Col::ofField(OrdersField::Number, QStringLiteral("Номер"), 50));
    number.displayText = [](int, const QVariant &value) {
        return hasText(value) ? value.toString() : QStringLiteral("<Нет>");
    };
    // OrderGridDBTableView1SostavGetDataText: the line count followed by " поз.".
    Col sostav = Col::ofField(OrdersField::PositionCount, QStringLiteral("Состав заказа"), 90);
    sostav.sortable = false;
    sostav.displayText = [](int, const QVariant &value) {
        return hasText(value) ? value.toString() + QStringLiteral(" поз.") : QString();
    };
    // Only bit 1 is set, so of this column's two buttons only "Состав" shows, at index 1 like
    // ActionContents.
    sostav.buttonMask = [](int) { return quint32(1u << ActionContents); };
    Col sum = readOnly(Col::ofField(OrdersField::Price, QStringLiteral("Сумма"), 80));
    Col name = readOnly(Col::ofField(OrdersField::Name, QStringLiteral("Реквизиты"), 160));
    // Nominally 230 wide; it takes the width the fixed columns leave.
    Col note = Col::ofField(OrdersField::UserNote, QStringLiteral("Примечание"));
    note.editable = true;
    note.sortable = false;
    note.fill = TableModel::Column::Fill::Editable;
    Col actions = Col::ofButtons(150, QStringLiteral("Действия"));
    // OrderGridDBTableView1ExportGetProperties: a sent order offers no "Отправить".
    actions.buttonMask = [orders, numberField](int row) {
        // OrderBtnNormal 0b11101 shows Send, Export, Delete and "…", with Contents (bit 1) hidden;
        // OrderBtnNoSend 0b11100 also drops Send once the order has a number.
        return hasText(orders->valueAt(row, numberField)) ? OrderBtnNoSend : OrderBtnNormal;
    };
    actions.accessibleText = [orders, numberField](int row) {
        // Names the same buttons the mask shows, so a screen reader hears only those that are
        // present.
        QStringList names;
        if (!hasText(orders->valueAt(row, numberField)))
            names << QStringLiteral("Отправка заказа на сервер компании");
        names << QStringLiteral("Экспорт заказа в Word") << QStringLiteral("Удалить заказ")
              << QStringLiteral("Другие действия");
        return names.join(QStringLiteral(", "));
    };

    // The list order must match the Column enum, because ColNote, ColSostav and ColExport pick
    // delegates and widths by position.
    m_model = new TableModel(orders, {date, number, sostav, sum, name, note, actions}, this);
    // Newest first; a new order finds its place as it arrives.
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    // Sorting uses the raw stored values, so dates are ordered by their full date-time and not by
    // the shown text.
    m_sorted->setSortRole(TableModel::RawValueRole);
    m_sorted->setDynamicSortFilter(true);
    m_sorted->sort(ColDate, Qt::DescendingOrder);
}

void OrdersPage::buildView()
{
    m_orderView = new GridTableView(this);
    m_orderView->setObjectName(QStringLiteral("orderView"));
    m_orderView->setAccessibleName(QStringLiteral("Заказы"));
    m_orderView->setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_orderView->setFrameShape(QFrame::NoFrame);
    m_orderView->setEmptyText(QStringLiteral("Вы еще не оформили ни одного заказа"));
    m_orderView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_orderView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_orderView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_orderView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The proxy keeps its own order; with sorting off here and the header unclickable, the user
    // cannot change it.
    m_orderView->setSortingEnabled(false);
    m_orderView->setMouseTracking(true);
    m_orderView->setWordWrap(false);
    m_orderView->verticalHeader()->hide();
    // A minimum of 1 lets the fixed 20-pixel rows stand even where a style's minimum section size
    // is larger.
    m_orderView->verticalHeader()->setMinimumSectionSize(1);
    m_orderView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_orderView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_orderView->setModel(m_sorted);
    QHeaderView *header = m_orderView->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    // The note column takes the width the fixed columns leave.
    applyColumnLayout(header, m_model);

    // This default delegate serves every column that gets no delegate of its own.
    m_orderView->setItemDelegate(new WithoutFocusFrame<CellDelegate>(this));
    m_orderView->setItemDelegateForColumn(ColNote, new NoteDelegate(this));
    SpinBoxDelegate::keepEditorsOpen(m_orderView, ColNote);
}

void OrdersPage::buildButtons()
{
    // "Состав заказа": button 0 is hidden, button 1 opens the contents.
    CellButton contents = CellButton::caption(QStringLiteral("Состав"));
    contents.hint = QStringLiteral("Состав заказа");
    m_sostav = new WithoutFocusFrame<ButtonDelegate>(
        QList<CellButton>{CellButton::caption(QStringLiteral("Отправить")), contents}, this);
    m_sostav->setObjectName(QStringLiteral("sostavDelegate"));
    m_sostav->setShowText(true);
    m_sostav->attach(m_orderView);
    m_orderView->setItemDelegateForColumn(ColSostav, m_sostav);
    connect(m_sostav, &ButtonDelegate::buttonClicked, this, &OrdersPage::buttonClicked);

    CellButton send = CellButton::caption(QStringLiteral("Отправить"));
    send.hint = QStringLiteral("Отправка заказа на сервер компании");
    CellButton exportRtf =
        CellButton::picture(QIcon(QStringLiteral(":/images/word.png")), QStringLiteral("Экспорт заказа в Word"));
    CellButton remove = CellButton::picture(PagePictures::remove(), QStringLiteral("Удалить заказ"));
    remove.key = Qt::Key_Delete;
    // Left/Right pick a button of the cell, Space and Enter press it. "…" opens a menu
    // of what the cell has no room for; a screen reader gets its entries as the cell's
    // actions.
    CellButton more = CellButton::caption(QStringLiteral("…"));
    more.name = QStringLiteral("Другие действия");
    more.hint = QStringLiteral("Экспорт в Excel, повтор заказа, печать, PDF");
    more.menu = QStringList{QStringLiteral("Экспорт заказа в Excel"), QStringLiteral("Повторить"),
                            QStringLiteral("Печать"), QStringLiteral("Сохранить в PDF")};
    // The list order follows the Action enum: send 0, contents 1, export 2, delete 3, "…" 4. The
    // mask bits refer to these positions.
    m_actions = new WithoutFocusFrame<ButtonDelegate>(QList<CellButton>{send, contents, exportRtf, remove, more}, this);
    // The buttons stand at the right, after an empty text area.
    m_actions->setObjectName(QStringLiteral("actionsDelegate"));
    m_actions->setShowText(true);
    m_actions->attach(m_orderView);
    m_orderView->setItemDelegateForColumn(ColExport, m_actions);
    connect(m_actions, &ButtonDelegate::buttonClicked, this, &OrdersPage::buttonClicked);
    connect(m_actions, &ButtonDelegate::menuEntryChosen, this, &OrdersPage::moreChosen);
}

void OrdersPage::fitColumns()
{
    // The widths suit a narrow 8-point face; with a wider one the whole date and the
    // line count next to "Состав" must still fit.
    QHeaderView *header = m_orderView->horizontalHeader();
    const QFontMetrics fm(m_orderView->font());
    // With a focus-frame margin of 1 the padding is 2 * (1 + 1) + 2 = 6 pixels.
    const int padding =
        2 * (m_orderView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_orderView) + 1) + 2;
    // A date with a two-digit day and month is measured, so no short date gets cut.
    const QString longDate = QLocale().toString(QDate(2000, 12, 28), QLocale::ShortFormat);
    // Each width is the larger of the nominal and the measured one, so a narrow face keeps the
    // nominal layout.
    header->resizeSection(ColDate, std::max(68, fm.horizontalAdvance(longDate) + padding));
    const int sostavText = fm.horizontalAdvance(QStringLiteral("99 поз.")) + 3 + 2;
    const int sostavButton = fm.horizontalAdvance(QStringLiteral("Состав")) + 16 + 2;
    header->resizeSection(ColSostav, std::max(90, sostavText + sostavButton + 2));
    // The fullest set, "Отправить", two pictures and "…", must fit whole.
    const ButtonRow &row = m_actions->buttons();
    // The margins on both sides, two picture buttons and three gaps between the four buttons; the
    // loop adds the two captions with 16 pixels each.
    int actionsWidth = 2 * row.margin + 2 * (ButtonRow::pictureSize + 6) + 3 * row.spacing;
    for (const int b : {ActionSend, ActionMore})
        actionsWidth += fm.horizontalAdvance(row.buttons.at(b).text) + 16;
    header->resizeSection(ColExport, std::max(150, actionsWidth + 2));
}

bool OrdersPage::makeCurrent(const QModelIndex &index)
{
    // This is the orders-table row behind the view index; an invalid value leaves the click
    // without effect.
    const QVariant row = index.data(TableModel::TableRowRole);
    if (!row.isValid())
        return false;
    // Each cursor moves only when it differs, so clicking the current row changes nothing before
    // the action runs.
    if (m_orderView->currentIndex().row() != index.row())
        m_orderView->setCurrentIndex(index);
    MemTable &orders = m_data.user().orders();
    if (orders.currentRow() != row.toInt())
        orders.setCurrentRow(row.toInt());
    return true;
}

void OrdersPage::buttonClicked(const QModelIndex &index, int button)
{
    // The operations read the orders table's current row, so it has to be set first.
    Application::guarded([&] {
        if (makeCurrent(index))
            runOrderAction(button);
    });
}

void OrdersPage::moreChosen(const QModelIndex &index, int, int entry)
{
    Application::guarded([&] {
        if (makeCurrent(index))
            runMoreAction(entry);
    });
}

void OrdersPage::runMoreAction(int entry)
{
    switch (entry) {
    case MoreExcel:
        exportOrderToSheet(m_data.user(), m_data.price(), m_data.prompts());
        break;
    case MoreRepeat:
        // Once the order's lines are repeated, the main window is asked to show the price page.
        repeatOrder(m_data.user(), m_data.price(), m_data.cart(), m_data.prompts());
        emit pricePageRequested();
        break;
    case MorePrint:
        PrintDocuments::previewOrder(m_data.user(), m_data.price(), window());
        break;
    case MorePdf:
        PrintDocuments::saveOrderPdf(m_data.user(), m_data.price(), m_data.prompts());
        break;
    default:
        break;
    }
}

void OrdersPage::runOrderAction(int buttonIndex)
{
    switch (buttonIndex) {
    case ActionSend:
        SendProgressDialog::sendCurrentOrder(m_data.user(), m_data.prompts(), window());
        break;
    case ActionContents: {
        // Made without an owner, placed over the main window.
        OrderContentsDialog form(m_data, window());
        form.exec();
        break;
    }
    case ActionExport:
        exportOrderToRtf(m_data.user(), m_data.price(), m_data.prompts());
        break;
    case ActionDelete:
        deleteOrder(m_data.user(), m_data.prompts());
        break;
    // ActionMore and any unknown index do nothing here; the menu's entries arrive through
    // moreChosen.
    default:
        break;
    }
}
