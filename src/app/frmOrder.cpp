#include "app/frmOrder.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/ButtonRow.h"
#include "app/CellDelegate.h"
#include "app/GridViews.h"
#include "app/PagePictures.h"
#include "app/SpinBoxDelegate.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/dmData.h"
#include "net/SendOrder.h"
#include "orders/OrderOps.h"

#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr int kClientWidth = 592;
constexpr int kClientHeight = 416;
constexpr int kMinWidth = 480;
constexpr int kMinHeight = 360;
constexpr int kButtonRowHeight = 32;
constexpr int kSumStripHeight = 36;

const QColor kEditableCell(0xED, 0xF6, 0xCE);
const QString kDeleteHint = QStringLiteral("Удалить из корзины");

// Page handlers report their own errors and leave the wizard open.
template<class Fn> void runHandler(Fn &&fn)
{
    try {
        fn();
    } catch (...) {
        Application::reportCurrentException();
    }
}

// A number editor without spin buttons; the cart's counts and discounts are typed.
class TypedNumberDelegate final : public SpinBoxDelegate
{
public:
    using SpinBoxDelegate::SpinBoxDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = SpinBoxDelegate::createEditor(parent, option, index);
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor)) {
            spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
            // The view selects an opened editor's text; in editors kept open in every
            // row that would paint every number as selected.
            QMetaObject::invokeMethod(
                spin,
                [spin] {
                if (auto *line = spin->findChild<QLineEdit *>(); line && !spin->hasFocus())
                    line->deselect();
                },
                Qt::QueuedConnection);
        }
        return editor;
    }
};

// The bottom row of a page: 75 x 25 buttons kept at the right edge, the rightmost
// 5 pixels from it and 3 pixels between neighbours, 4 pixels below the row's top.
class ButtonRowWidget final : public QWidget
{
public:
    ButtonRowWidget(QList<QPushButton *> rightToLeft, QWidget *parent)
        : QWidget(parent), m_buttons(std::move(rightToLeft))
    {
        setFixedHeight(kButtonRowHeight);
        for (QPushButton *b : std::as_const(m_buttons))
            b->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void showEvent(QShowEvent *) override { place(); }

private:
    void place()
    {
        int right = width() - 5;
        for (QPushButton *b : std::as_const(m_buttons)) {
            b->setGeometry(right - 75, 4, 75, 25);
            right -= 75 + 3;
        }
    }

    QList<QPushButton *> m_buttons;
};

// The strip under the cart grid: the caption and the sum on one line, the note below.
class SumStrip final : public QWidget
{
public:
    SumStrip(QLabel *caption, QLabel *sum, QLabel *note, QWidget *parent)
        : QWidget(parent), m_caption(caption), m_sum(sum), m_note(note)
    {
        setFixedHeight(kSumStripHeight);
        for (QLabel *l : {caption, sum, note})
            l->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void showEvent(QShowEvent *) override { place(); }

private:
    void place()
    {
        const int line = std::max(m_caption->sizeHint().height(), m_sum->sizeHint().height());
        m_caption->setGeometry(0, 2, 93, line);
        m_sum->setGeometry(93, 2, std::max(0, width() - 93), line);
        m_note->setGeometry(0, 2 + line + 2, width(), m_note->sizeHint().height());
    }

    QLabel *m_caption;
    QLabel *m_sum;
    QLabel *m_note;
};

} // namespace

TOrderForm::TOrderForm(TmData *data, QWidget *owner) : QDialog(owner), m_data(data)
{
    setObjectName(QStringLiteral("OrderForm"));
    setWindowTitle(QStringLiteral("Оформление заказа"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kClientWidth, kClientHeight);
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    Button1 = makeButton(QStringLiteral("Отмена"), false);
    Button2 = makeButton(QStringLiteral("Далее >"), true);
    TabSheet1 = makePage(Page1, QStringLiteral("Проверьте список товаров"),
                         QStringLiteral("Сейчас можно проверить список выбранных товаров, и, при необходимости, "
                                        "изменить количество или удалить ненужные позиции.\n"
                                        "Если у Вас есть скидка на какие-то позиции, укажите ее в этой таблице."),
                         buildPage1Content(), {Button1, Button2});

    Button3 = makeButton(QStringLiteral("Отмена"), false);
    Button4 = makeButton(QStringLiteral("Далее >"), true);
    Button5 = makeButton(QStringLiteral("< Назад"), false);
    TabSheet2 = makePage(Page2, QStringLiteral("Выбор реквизитов"),
                         QStringLiteral("Выберите реквизиты, с которых Вы будете оплачивать заказ.\n"
                                        "Чтобы добавить дополнительные реквизиты, нажмите кнопку \"Отмена\" и "
                                        "выберите пункт \"Реквизиты\" в главном окне программы."),
                         buildPage2Content(), {Button3, Button4, Button5});

    Button6 = makeButton(QStringLiteral("Отмена"), false);
    Button7 = makeButton(QStringLiteral("Далее >"), true);
    Button8 = makeButton(QStringLiteral("< Назад"), false);
    TabSheet3 = makePage(Page3, QStringLiteral("Дополнительная информация"),
                         QStringLiteral("Здесь можно указать дополнительную информацию или примечания для менеждера."),
                         buildPage3Content(), {Button6, Button7, Button8});

    Button10 = makeButton(QStringLiteral("Позже"), false);
    Button11 = makeButton(QStringLiteral("Отправить"), true);
    TabSheet4 = makePage(Page4, QStringLiteral("Заказ сохранен"),
                         QStringLiteral("Ваш заказ успешно сохранен в базу данных программы.\n"
                                        "Нажмите \"Отправить\", чтобы отправить заказ на сервер, или \"Позже\" для "
                                        "завершениея работы мастера."),
                         new QWidget(this), {Button10, Button11}, true);

    for (QPushButton *b : {Button1, Button3, Button6, Button10})
        connect(b, &QPushButton::clicked, this, &TOrderForm::CloseOrder);
    for (QPushButton *b : {Button2, Button4, Button7})
        connect(b, &QPushButton::clicked, this, &TOrderForm::GoNext);
    for (QPushButton *b : {Button5, Button8})
        connect(b, &QPushButton::clicked, this, &TOrderForm::GoBack);
    connect(Button11, &QPushButton::clicked, this, &TOrderForm::Button11Click);

    // A price reload while the wizard is open changes the current currency; redraw
    // once the reload has settled.
    m_currencyChanged.setSingleShot(true);
    m_currencyChanged.setInterval(0);
    connect(&m_currencyChanged, &QTimer::timeout, this, [this] {
        m_cartModel->refreshAll();
        CartTableViewDataControllerSummaryAfterSummary();
    });
    auto currenciesChanged = [this] { m_currencyChanged.start(); };
    MemTable *currencies = m_data->Currencies;
    connect(currencies, &MemTable::modelReset, this, currenciesChanged);
    connect(currencies, &MemTable::rowChanged, this, currenciesChanged);
    connect(currencies, &MemTable::currentChanged, this, currenciesChanged);

    FormCreate();
}

TOrderForm::~TOrderForm() = default;

void TOrderForm::Execute(TmData *data, QWidget *owner)
{
    TOrderForm form(data, owner);
    form.exec();
}

void TOrderForm::FormCreate()
{
    // The pages have no tabs; the buttons are the only way between them.
    PageControl->setCurrentIndex(Page1);
    m_defaultButtons.at(Page1)->setDefault(true);
    CartTableViewDataControllerSummaryAfterSummary();
}

QPushButton *TOrderForm::makeButton(const QString &text, bool isDefault)
{
    auto *b = new QPushButton(text, this);
    b->setFixedSize(75, 25);
    if (isDefault) {
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
    }
    return b;
}

QWidget *TOrderForm::makePage(int page, const QString &headline, const QString &explanation, QWidget *content,
                              const QList<QPushButton *> &buttonsRightToLeft, bool explanationInContent)
{
    auto *sheet = new QWidget(PageControl);
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(page + 1));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *upper = new QVBoxLayout;
    upper->setContentsMargins(8, 8, 8, 0);
    upper->setSpacing(0);
    auto *title = new QLabel(headline, sheet);
    title->setFont(QFont(QStringLiteral("Trebuchet MS"), 18));
    upper->addWidget(title);
    upper->addSpacing(10);

    auto *text = new QLabel(explanation, sheet);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (explanationInContent) {
        // The last page has no content of its own: its explanation opens the content area.
        content->setParent(sheet);
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(text);
        inner->addStretch(1);
    } else {
        upper->addWidget(text);
        upper->addSpacing(15);
        content->setParent(sheet);
    }
    upper->addWidget(content, 1);
    layout->addLayout(upper, 1);
    layout->addWidget(new ButtonRowWidget(buttonsRightToLeft, sheet));

    m_headlines.append(title);
    m_explanations.append(text);
    // The bold button of each page is the one Enter presses.
    for (QPushButton *b : buttonsRightToLeft) {
        if (b->font().bold()) {
            m_defaultButtons.append(b);
            break;
        }
    }
    PageControl->addWidget(sheet);
    return sheet;
}

QWidget *TOrderForm::buildPage1Content()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildCartGrid();
    CartTableView->setParent(content);
    layout->addWidget(CartTableView, 1);

    Label9 = new QLabel(QStringLiteral("Сумма заказа:"), content);
    Label9->setObjectName(QStringLiteral("Label9"));
    QFont bold = Label9->font();
    bold.setBold(true);
    Label9->setFont(bold);
    SumLabel = new QLabel(content);
    SumLabel->setObjectName(QStringLiteral("SumLabel"));
    Label10 = new QLabel(QStringLiteral("* Сумма расчитана приблизительно и будет уточнена"), content);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label9->hide();
    SumLabel->hide();
    Label10->hide();
    layout->addWidget(new SumStrip(Label9, SumLabel, Label10, content));
    return content;
}

void TOrderForm::buildCartGrid()
{
    using Column = TableModel::Column;
    TmData *d = m_data;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    Column name = Column::ofField(QStringLiteral("ItemName"), QStringLiteral("Наименование"));
    name.sortable = false;
    name.focusable = false;
    Column count = Column::ofField(QStringLiteral("Count"), QStringLiteral("Кол-во"), 47);
    count.editable = true;
    count.sortable = false;
    count.alignment = right;
    count.background = kEditableCell;
    // CartTableViewItemSubTotalGetDisplayText and ...ItemSubTotalDiscountGetDisplayText:
    // empty for null, "дог." for 0, else the amount in the current currency.
    Column subTotal = Column::ofField(QStringLiteral("ItemSubTotal"), QStringLiteral("Стоимость"), 88);
    subTotal.sortable = false;
    subTotal.focusable = false;
    subTotal.alignment = right;
    subTotal.displayText = [d](int, const QVariant &value) { return d->SubTotalText(value); };
    Column discount = Column::ofField(QStringLiteral("Discount"), QStringLiteral("Скидка,%"), 60);
    discount.editable = true;
    discount.sortable = false;
    discount.alignment = right;
    discount.background = kEditableCell;
    Column subTotalDiscount = Column::ofField(QStringLiteral("ItemSubTotalDiscount"), QStringLiteral("Со скидкой"), 88);
    subTotalDiscount.sortable = false;
    subTotalDiscount.alignment = right;
    subTotalDiscount.displayText = subTotal.displayText;
    Column del = Column::ofButtons(23);
    del.accessibleText = [](int) { return kDeleteHint; };

    m_cartModel = new TableModel(d->Cart, {name, count, subTotal, discount, subTotalDiscount, del}, this);

    CartTableView = new GridTableView(this);
    CartTableView->setObjectName(QStringLiteral("CartTableView"));
    CartTableView->setAccessibleName(QStringLiteral("Корзина"));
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
    // Counts start at 1; discounts go up to 100 % and take fractions.
    CartTableView->setItemDelegateForColumn(CartCount, new TypedNumberDelegate(1, INT_MAX, 0, this));
    CartTableView->setItemDelegateForColumn(CartDiscount, new TypedNumberDelegate(0, 100, 2, this));
    SpinBoxDelegate::keepEditorsOpen(CartTableView, CartCount);
    SpinBoxDelegate::keepEditorsOpen(CartTableView, CartDiscount);

    CellButton remove = CellButton::picture(PagePictures::remove(), kDeleteHint);
    remove.isDefault = true;
    remove.key = Qt::Key_Delete;
    m_deleteDelegate = new ButtonDelegate({remove}, this);
    m_deleteDelegate->attach(CartTableView);
    CartTableView->setItemDelegateForColumn(CartDel, m_deleteDelegate);
    connect(m_deleteDelegate, &ButtonDelegate::buttonClicked, this, &TOrderForm::deleteClicked);

    m_cartLink = new TableCursorLink(CartTableView, m_cartModel);

    // CartTableViewDataControllerSummaryAfterSummary follows every change of the cart.
    auto totals = [this] { CartTableViewDataControllerSummaryAfterSummary(); };
    connect(m_cartModel, &QAbstractItemModel::modelReset, this, totals);
    connect(m_cartModel, &QAbstractItemModel::rowsInserted, this, totals);
    connect(m_cartModel, &QAbstractItemModel::rowsRemoved, this, totals);
    connect(m_cartModel, &QAbstractItemModel::dataChanged, this, totals);
}

QWidget *TOrderForm::buildPage2Content()
{
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    m_choiceList = new QWidget;
    m_choiceList->setObjectName(QStringLiteral("RequisitesChoices"));
    m_choiceLayout = new QVBoxLayout(m_choiceList);
    // Each choice: 20 pixels from the left, 10 pixels below the one above, full width.
    m_choiceLayout->setContentsMargins(20, 10, 0, 10);
    m_choiceLayout->setSpacing(10);
    m_choiceLayout->addStretch(1);
    ScrollBox1->setWidget(m_choiceList);
    return ScrollBox1;
}

QWidget *TOrderForm::buildPage3Content()
{
    auto *content = new QWidget(this);
    Memo1 = new QPlainTextEdit(content);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setGeometry(3, 0, 440, 150);
    return content;
}

int TOrderForm::currentPage() const
{
    return PageControl->currentIndex();
}

int TOrderForm::chosenRequisites() const
{
    for (QRadioButton *r : m_choices) {
        if (r->isChecked())
            return r->property("requisitesPosition").toInt();
    }
    return 0;
}

void TOrderForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    runHandler([this] { TabSheet1Show(); });
}

void TOrderForm::showPage(int page)
{
    const int old = currentPage();
    if (page == old || page < Page1 || page > Page4)
        return;
    PageControl->setCurrentIndex(page);
    QPushButton *defaultButton = m_defaultButtons.at(page);
    defaultButton->setDefault(true);
    if (page == Page3)
        Memo1->setFocus();
    else
        defaultButton->setFocus();

    if (old == Page1)
        runHandler([this] { TabSheet1Hide(); });
    switch (page) {
    case Page1:
        runHandler([this] { TabSheet1Show(); });
        break;
    case Page2:
        runHandler([this] { TabSheet2Show(); });
        break;
    case Page4:
        runHandler([this] { SaveOrder(); });
        break;
    default:
        break;
    }
}

void TOrderForm::GoNext()
{
    if (currentPage() < Page4)
        showPage(currentPage() + 1);
}

void TOrderForm::GoBack()
{
    if (currentPage() == Page2 || currentPage() == Page3)
        showPage(currentPage() - 1);
}

void TOrderForm::CloseOrder()
{
    reject();
}

void TOrderForm::TabSheet1Show()
{
    m_data->ApplyStoredDiscounts();
}

void TOrderForm::TabSheet1Hide()
{
    m_data->StoreCartDiscounts();
}

void TOrderForm::TabSheet2Show()
{
    for (QRadioButton *r : std::as_const(m_choices))
        delete r;
    m_choices.clear();

    MemTable &requisites = *m_data->Requisites;
    const int current = requisites.recNo();
    // Read row by row without moving the table's cursor.
    const int nameField = requisites.fieldIndex(u"NAME");
    for (int row = 0; row < requisites.recordCount(); ++row) {
        auto *choice = new QRadioButton(requisites.valueAt(row, nameField).toString(), m_choiceList);
        choice->setProperty("requisitesPosition", row + 1);
        choice->setChecked(row + 1 == current);
        m_choiceLayout->insertWidget(m_choiceLayout->count() - 1, choice);
        m_choices.append(choice);
    }
}

void TOrderForm::SaveOrder()
{
    ::SaveOrder(*m_data, chosenRequisites(), Memo1->toPlainText());
}

void TOrderForm::Button11Click()
{
    // SendOrder tells the outcome itself; the wizard closes whatever it was.
    runHandler([this] { ::SendOrder(*m_data); });
    accept();
}

void TOrderForm::deleteClicked(const QModelIndex &index, int button)
{
    const QVariant row = index.data(TableModel::TableRowRole);
    if (!row.isValid())
        return;
    runHandler([&] {
        if (CartTableView->currentIndex().row() != index.row())
            CartTableView->setCurrentIndex(index);
        m_data->Cart->setCurrentRow(row.toInt());
        CartTableViewDelPropertiesButtonClick(button);
    });
}

void TOrderForm::CartTableViewDelPropertiesButtonClick(int buttonIndex)
{
    if (buttonIndex != 0 || m_data->Cart->isEmpty())
        return;
    m_data->Cart->remove();
}

void TOrderForm::CartTableViewDataControllerSummaryAfterSummary()
{
    const TmData::CartTotals totals = m_data->CartTotalsFor(u"ItemSubTotalDiscount");
    if (!totals.visible) {
        Label9->hide();
        SumLabel->hide();
        Label10->hide();
        return;
    }
    SumLabel->setText(totals.sumText);
    if (totals.showNote)
        Label10->setVisible(*totals.showNote);
    Label9->show();
    SumLabel->show();
}
