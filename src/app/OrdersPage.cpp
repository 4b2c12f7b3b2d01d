#include "OrdersPage.h"

#include "Application.h"
#include "ButtonDelegate.h"
#include "GridViews.h"
#include "OrderOps.h"
#include "PagePictures.h"
#include "SendOrder.h"
#include "SpinBoxDelegate.h"
#include "TableCursorLink.h"
#include "TableModel.h"
#include "dmData.h"
#include "frmOrderList.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace {

const QColor kEditableCell(0xED, 0xF6, 0xCE);
constexpr int kRowHeight = 20;
constexpr int kNoteLength = 512;

// The grid draws no focus rectangle.
template <class Base> class WithoutFocusFrame final : public Base
{
public:
    using Base::Base;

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
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, kEditableCell);
        edit->setPalette(pal);
        edit->setAutoFillBackground(true);
        edit->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        connect(edit, &QLineEdit::textEdited, edit,
                [self = const_cast<NoteDelegate *>(this), edit] { emit self->commitData(edit); });
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Writing the same text back would move the caret while the user types.
        if (edit->text() != text)
            edit->setText(text);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text();
        const QVariant value = text.isEmpty() ? QVariant() : QVariant(text);
        if (index.data(Qt::EditRole) == value)
            return;
        model->setData(index, value, Qt::EditRole);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }
};

bool hasText(const QVariant &value)
{
    return value.isValid() && !value.toString().isEmpty();
}

} // namespace

OrdersPage::OrdersPage(TmData *data, QWidget *parent) : QWidget(parent), m_data(data)
{
    setObjectName(QStringLiteral("OrdersPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildGrid();
    layout->addWidget(OrderGrid);
}

OrdersPage::~OrdersPage() = default;

void OrdersPage::buildGrid()
{
    using Col = TableModel::Column;
    MemTable *orders = m_data->Orders;
    const int numberField = orders->fieldIndex(u"NUMBER");

    Col date{.field = QStringLiteral("DATETIME"), .caption = QStringLiteral("Дата"), .width = 68, .minWidth = 68,
             .sortable = false, .focusable = false};
    date.displayText = [](int, const QVariant &value) {
        return value.isValid() ? QLocale().toString(value.toDateTime().date(), QLocale::ShortFormat) : QString();
    };
    // OrderGridDBTableView1NUMBERGetDisplayText: "<Нет>" while the vendor's number is missing.
    Col number{.field = QStringLiteral("NUMBER"), .caption = QStringLiteral("Номер"), .width = 50, .minWidth = 50,
               .sortable = false, .focusable = false};
    number.displayText = [](int, const QVariant &value) {
        return hasText(value) ? value.toString() : QStringLiteral("<Нет>");
    };
    // OrderGridDBTableView1SostavGetDataText: the line count followed by " поз.".
    Col sostav{.field = QStringLiteral("PosCount"), .caption = QStringLiteral("Состав заказа"), .width = 90,
               .minWidth = 90, .sortable = false};
    sostav.displayText = [](int, const QVariant &value) {
        return hasText(value) ? value.toString() + QStringLiteral(" поз.") : QString();
    };
    sostav.buttonMask = [](int) { return quint32(1u << ActionContents); };
    Col sum{.field = QStringLiteral("Price"), .caption = QStringLiteral("Сумма"), .width = 80, .minWidth = 80,
            .sortable = false, .focusable = false};
    Col name{.field = QStringLiteral("NAME"), .caption = QStringLiteral("Реквизиты"), .width = 160, .minWidth = 160,
             .sortable = false, .focusable = false};
    Col note{.field = QStringLiteral("USER_NOTE"), .caption = QStringLiteral("Примечание"), .editable = true,
             .sortable = false, .background = kEditableCell};
    Col actions{.caption = QStringLiteral("Действия"), .width = 150, .minWidth = 150, .sortable = false};
    // OrderGridDBTableView1ExportGetProperties: a sent order offers no "Отправить".
    actions.buttonMask = [orders, numberField](int row) {
        return hasText(orders->valueAt(row, numberField)) ? OrderBtnNoSend : OrderBtnNormal;
    };
    actions.accessibleText = [orders, numberField](int row) {
        QStringList names;
        if (!hasText(orders->valueAt(row, numberField)))
            names << QStringLiteral("Отправка заказа на сервер компании");
        names << QStringLiteral("Экспорт заказа в Word") << QStringLiteral("Удалить заказ");
        return names.join(QStringLiteral(", "));
    };

    m_model = new TableModel(orders, {date, number, sostav, sum, name, note, actions}, this);
    // Newest first; a new order finds its place as it arrives.
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(TableModel::RawValueRole);
    m_sorted->setDynamicSortFilter(true);
    m_sorted->sort(ColDate, Qt::DescendingOrder);

    OrderGrid = new GridTableView(this);
    OrderGrid->setObjectName(QStringLiteral("OrderGrid"));
    OrderGrid->setAccessibleName(QStringLiteral("Заказы"));
    OrderGrid->setFont(QFont(QStringLiteral("Tahoma"), 8));
    OrderGrid->setFrameShape(QFrame::NoFrame);
    OrderGrid->setEmptyText(QStringLiteral("Вы еще не оформили ни одного заказа"));
    OrderGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    OrderGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    OrderGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OrderGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OrderGrid->setSortingEnabled(false);
    OrderGrid->setMouseTracking(true);
    OrderGrid->setWordWrap(false);
    OrderGrid->verticalHeader()->hide();
    OrderGrid->verticalHeader()->setMinimumSectionSize(1);
    OrderGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    OrderGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    OrderGrid->setModel(m_sorted);
    QHeaderView *header = OrderGrid->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    // The note column takes the width the fixed columns leave.
    applyColumnLayout(header, m_model);

    OrderGrid->setItemDelegate(new WithoutFocusFrame<CellDelegate>(this));
    OrderGrid->setItemDelegateForColumn(ColNote, new NoteDelegate(this));
    SpinBoxDelegate::keepEditorsOpen(OrderGrid, ColNote);

    // "Состав заказа": button 0 is hidden, button 1 opens the contents.
    m_sostav = new WithoutFocusFrame<ButtonDelegate>(
        QList<CellButton>{CellButton{.text = QStringLiteral("Отправить")},
                          CellButton{.text = QStringLiteral("Состав"), .hint = QStringLiteral("Состав заказа"),
                                     .isDefault = true}},
        this);
    m_sostav->setShowText(true);
    m_sostav->attach(OrderGrid);
    OrderGrid->setItemDelegateForColumn(ColSostav, m_sostav);
    connect(m_sostav, &ButtonDelegate::buttonClicked, this, &OrdersPage::buttonClicked);

    m_actions = new WithoutFocusFrame<ButtonDelegate>(
        QList<CellButton>{
            CellButton{.text = QStringLiteral("Отправить"), .hint = QStringLiteral("Отправка заказа на сервер компании")},
            CellButton{.text = QStringLiteral("Состав"), .hint = QStringLiteral("Состав заказа")},
            CellButton{.icon = QIcon(QStringLiteral(":/images/word.png")),
                       .hint = QStringLiteral("Экспорт заказа в Word"), .isDefault = true},
            CellButton{.icon = PagePictures::remove(), .hint = QStringLiteral("Удалить заказ"),
                       .key = Qt::Key_Delete}},
        this);
    // The buttons stand at the right, after an empty text area.
    m_actions->setShowText(true);
    m_actions->attach(OrderGrid);
    OrderGrid->setItemDelegateForColumn(ColExport, m_actions);
    connect(m_actions, &ButtonDelegate::buttonClicked, this, &OrdersPage::buttonClicked);

    m_link = new TableCursorLink(OrderGrid, m_model);
}

void OrdersPage::buttonClicked(const QModelIndex &index, int button)
{
    const QVariant row = index.data(TableModel::TableRowRole);
    if (!row.isValid())
        return;
    try {
        // The clicked row becomes the focused row and the current order first.
        if (OrderGrid->currentIndex().row() != index.row())
            OrderGrid->setCurrentIndex(index);
        if (m_data->Orders->currentRow() != row.toInt())
            m_data->Orders->setCurrentRow(row.toInt());
        OrderGridDBCardView1Row1PropertiesButtonClick(button);
    } catch (...) {
        Application::reportCurrentException();
    }
}

void OrdersPage::OrderGridDBCardView1Row1PropertiesButtonClick(int buttonIndex)
{
    switch (buttonIndex) {
    case ActionSend: SendOrder(*m_data); break;
    case ActionContents: {
        // Made without an owner, placed over the main window.
        TOrderListForm form(m_data, window());
        form.exec();
        break;
    }
    case ActionExport: ExportOrderToRtf(*m_data); break;
    case ActionDelete: DeleteOrder(*m_data); break;
    default: break;
    }
}
