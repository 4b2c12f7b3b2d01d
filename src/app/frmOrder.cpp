/*
 * Builds the four-page order wizard on a stack of pages with no tabs, where each page's Далее,
 * Назад and Отмена buttons are the only way to move. makePage must be called in page order,
 * because each call appends that page's bold button to m_defaultButtons, and showPage looks the
 * button up by page index. Page 1 edits the cart; its discounts are applied on entry and stored on
 * leaving. Page 2 rebuilds its radio buttons from Requisites on every visit. Entering page 4 saves
 * the order, and page 4 can only be left by closing the dialog.
 */
#include "app/frmOrder.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/ButtonRow.h"
#include "app/CartGrid.h"
#include "app/CellDelegate.h"
#include "app/ColumnLayout.h"
#include "app/GridTableView.h"
#include "app/PagePictures.h"
#include "app/SpinBoxDelegate.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/dmData.h"
#include "net/SendOrder.h"
#include "orders/OrderOps.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The starting client size; the user can shrink the dialog only down to kMinWidth x kMinHeight.
constexpr int kClientWidth = 592;
constexpr int kClientHeight = 416;
constexpr int kMinWidth = 480;
constexpr int kMinHeight = 360;

} // namespace

TOrderForm::TOrderForm(TmData *data, QWidget *owner) : QDialog(owner), m_data(data)
{
    setObjectName(QStringLiteral("OrderForm"));
    setWindowTitle(QStringLiteral("Оформление заказа"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kClientWidth, kClientHeight);
    // Centred on the free area of the screen that holds the owner, or of the primary screen when
    // there is no owner, not on the owner itself; with no screen at all the window stays where Qt
    // puts it.
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Each page's buttons are listed right to left, so here Отмена ends up rightmost with Далее to
    // its left; the one made bold (isDefault true) becomes that page's Enter button.
    Button1 = makeButton(QStringLiteral("Button1"), QStringLiteral("Отмена"), false);
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("Далее >"), true);
    TabSheet1 = makePage(Page1, QStringLiteral("Проверьте список товаров"),
                         QStringLiteral("Сейчас можно проверить список выбранных товаров, и, при необходимости, "
                                        "изменить количество или удалить ненужные позиции.\n"
                                        "Если у Вас есть скидка на какие-то позиции, укажите ее в этой таблице."),
                         buildPage1Content(), {Button1, Button2});

    Button3 = makeButton(QStringLiteral("Button3"), QStringLiteral("Отмена"), false);
    Button4 = makeButton(QStringLiteral("Button4"), QStringLiteral("Далее >"), true);
    Button5 = makeButton(QStringLiteral("Button5"), QStringLiteral("< Назад"), false);
    TabSheet2 = makePage(Page2, QStringLiteral("Выбор реквизитов"),
                         QStringLiteral("Выберите реквизиты, с которых Вы будете оплачивать заказ.\n"
                                        "Чтобы добавить дополнительные реквизиты, нажмите кнопку \"Отмена\" и "
                                        "выберите пункт \"Реквизиты\" в главном окне программы."),
                         buildPage2Content(), {Button3, Button4, Button5});

    Button6 = makeButton(QStringLiteral("Button6"), QStringLiteral("Отмена"), false);
    Button7 = makeButton(QStringLiteral("Button7"), QStringLiteral("Далее >"), true);
    Button8 = makeButton(QStringLiteral("Button8"), QStringLiteral("< Назад"), false);
    TabSheet3 = makePage(Page3, QStringLiteral("Дополнительная информация"),
                         QStringLiteral("Здесь можно указать дополнительную информацию или примечания для менеждера."),
                         buildPage3Content(), {Button6, Button7, Button8});

    Button10 = makeButton(QStringLiteral("Button10"), QStringLiteral("Позже"), false);
    Button11 = makeButton(QStringLiteral("Button11"), QStringLiteral("Отправить"), true);
    // Page 4 has no content of its own, so an empty widget is passed and explanationInContent puts
    // the text inside it.
    TabSheet4 = makePage(Page4, QStringLiteral("Заказ сохранен"),
                         QStringLiteral("Ваш заказ успешно сохранен в базу данных программы.\n"
                                        "Нажмите \"Отправить\", чтобы отправить заказ на сервер, или \"Позже\" для "
                                        "завершениея работы мастера."),
                         new QWidget(this), {Button10, Button11}, true);

    // Отмена on pages 1 to 3 and Позже on page 4 only reject the dialog, so an order already saved
    // on entering page 4 stays in the database.
    for (QPushButton *b : {Button1, Button3, Button6, Button10})
        connect(b, &QPushButton::clicked, this, &TOrderForm::CloseOrder);
    for (QPushButton *b : {Button2, Button4, Button7})
        connect(b, &QPushButton::clicked, this, &TOrderForm::GoNext);
    for (QPushButton *b : {Button5, Button8})
        connect(b, &QPushButton::clicked, this, &TOrderForm::GoBack);
    connect(Button11, &QPushButton::clicked, this, &TOrderForm::Button11Click);

    FormCreate();
}

TOrderForm::~TOrderForm() = default;

void TOrderForm::Execute(TmData *data, QWidget *owner)
{
    // The form lives on the stack and is destroyed as soon as exec returns, whichever button
    // closed it; the dialog's result is not used.
    TOrderForm form(data, owner);
    form.exec();
}

void TOrderForm::FormCreate()
{
    // The pages have no tabs; the buttons are the only way between them.
    PageControl->setCurrentIndex(Page1);
    // The stack already shows page 1 after its first addWidget, so this only marks page 1's Enter
    // button; showPage is not used for the starting page, and its entry handler runs from
    // showEvent instead.
    m_defaultButtons.at(Page1)->setDefault(true);
    // Fills the totals strip once, before any cart change sends summaryChanged.
    CartTableViewDataControllerSummaryAfterSummary();
}

QPushButton *TOrderForm::makeButton(const QString &name, const QString &text, bool isDefault)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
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
    // Object names are 1-based: page Page1 (0) gives TabSheet1, Headline1 and Explanation1.
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(page + 1));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *upper = new QVBoxLayout;
    upper->setContentsMargins(8, 8, 8, 0);
    upper->setSpacing(0);
    auto *title = new QLabel(headline, sheet);
    title->setObjectName(QStringLiteral("Headline%1").arg(page + 1));
    title->setFont(QFont(QStringLiteral("Trebuchet MS"), 18));
    upper->addWidget(title);
    upper->addSpacing(10);

    auto *text = new QLabel(explanation, sheet);
    text->setObjectName(QStringLiteral("Explanation%1").arg(page + 1));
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
    // The content takes all spare height (stretch 1), which keeps the button row at the bottom of
    // the sheet.
    upper->addWidget(content, 1);
    layout->addLayout(upper, 1);
    // The button row: 32 pixels high, 75 x 25 buttons at the right edge, the rightmost
    // 5 pixels from it, 3 pixels between neighbours, 4 pixels below the row's top.
    auto *row = new QWidget(sheet);
    row->setFixedHeight(32);
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 4, 5, 0);
    buttons->setSpacing(3);
    buttons->addStretch(1);
    // Adds the buttons backwards after the stretch, so the first one listed lands at the right
    // edge; {Button3, Button4, Button5} reads Назад, Далее, Отмена from left to right.
    for (qsizetype i = buttonsRightToLeft.size() - 1; i >= 0; --i)
        buttons->addWidget(buttonsRightToLeft.at(i), 0, Qt::AlignTop);
    layout->addWidget(row);

    // The bold button of each page is the one Enter presses.
    for (QPushButton *b : buttonsRightToLeft) {
        // Only the first bold button is taken. A page without one would shift every later page's
        // entry in m_defaultButtons, so each page needs at least one.
        if (b->font().bold()) {
            m_defaultButtons.append(b);
            break;
        }
    }
    // The stack index equals the page number only because the pages are added in Page1..Page4
    // order.
    PageControl->addWidget(sheet);
    return sheet;
}

QWidget *TOrderForm::buildPage1Content()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The grid's delete clicks and summary changes are routed through this form's handlers, which
    // wrap them in Application::guarded.
    CartTableView = new CartGrid(m_data, CartGrid::Mode::Order, content);
    connect(CartTableView, &CartGrid::deleteClicked, this, &TOrderForm::CartTableViewDelPropertiesButtonClick);
    connect(CartTableView, &CartGrid::summaryChanged, this,
            &TOrderForm::CartTableViewDataControllerSummaryAfterSummary);
    layout->addWidget(CartTableView, 1);
    layout->addWidget(CartTableView->sumStrip());
    return content;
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
    // The trailing stretch keeps the choices at the top; TabSheet2Show inserts each new choice
    // just before it, at count() - 1.
    m_choiceLayout->addStretch(1);
    ScrollBox1->setWidget(m_choiceList);
    return ScrollBox1;
}

QWidget *TOrderForm::buildPage3Content()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(3, 0, 0, 0);
    Memo1 = new QPlainTextEdit(content);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedSize(440, 150);
    // Tab goes on to the buttons, so the page can be left by keyboard.
    Memo1->setTabChangesFocus(true);
    layout->addWidget(Memo1, 0, Qt::AlignLeft | Qt::AlignTop);
    return content;
}

int TOrderForm::currentPage() const
{
    return PageControl->currentIndex();
}

int TOrderForm::chosenRequisites() const
{
    // Radio buttons that share m_choiceList as parent are auto-exclusive, so at most one is
    // checked. None is checked when Requisites is empty or no row matched its current record, and
    // then 0 is returned.
    for (QRadioButton *r : m_choices) {
        if (r->isChecked())
            return r->property("requisitesPosition").toInt();
    }
    return 0;
}

void TOrderForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show counts: the dialog starts on page 1 without going through showPage, so
    // the stored discounts are applied here, once.
    if (m_shown)
        return;
    m_shown = true;
    TabSheet1Show();
}

void TOrderForm::showPage(int page)
{
    const int old = currentPage();
    // A move to the page already shown, or to one outside Page1..Page4, is ignored, so no enter or
    // leave handler runs for it.
    if (page == old || page < Page1 || page > Page4)
        return;
    // The page switches before any handler runs, and the discount store for leaving page 1 runs
    // before the new page's handler.
    PageControl->setCurrentIndex(page);
    QPushButton *defaultButton = m_defaultButtons.at(page);
    defaultButton->setDefault(true);
    // Page 3 focuses the memo so that typing starts at once; every other page focuses its default
    // button.
    if (page == Page3)
        Memo1->setFocus();
    else
        defaultButton->setFocus();

    // Each page handler reports its own errors; the wizard stays open.
    if (old == Page1)
        TabSheet1Hide();
    switch (page) {
    case Page1:
        TabSheet1Show();
        break;
    case Page2:
        TabSheet2Show();
        break;
    case Page4:
        SaveOrder();
        break;
    default:
        break;
    }
}

void TOrderForm::GoNext()
{
    // From page 3 this enters page 4 and so saves the order; page 4 itself has no Далее button.
    if (currentPage() < Page4)
        showPage(currentPage() + 1);
}

void TOrderForm::GoBack()
{
    // Only pages 2 and 3 have Назад, so page 4 can only be left by closing the dialog, and
    // SaveOrder runs at most once per wizard.
    if (currentPage() == Page2 || currentPage() == Page3)
        showPage(currentPage() - 1);
}

void TOrderForm::CloseOrder()
{
    reject();
}

void TOrderForm::TabSheet1Show()
{
    Application::guarded([this] { m_data->ApplyStoredDiscounts(); });
}

void TOrderForm::TabSheet1Hide()
{
    Application::guarded([this] { m_data->StoreCartDiscounts(); });
}

void TOrderForm::TabSheet2Show()
{
    Application::guarded([this] {
        // The choices are rebuilt on every visit, so the list follows the current Requisites rows,
        // and the selection starts again from the table's current record each time.
        for (QRadioButton *r : std::as_const(m_choices))
            delete r;
        m_choices.clear();

        MemTable &requisites = *m_data->Requisites;
        // recNo is compared with row + 1, so it is taken as a 1-based position: with recNo 2, the
        // second row's choice starts checked.
        const int current = requisites.recNo();
        // Read row by row without moving the table's cursor.
        const int nameField = requisites.fieldIndex(u"NAME");
        for (int row = 0; row < requisites.recordCount(); ++row) {
            // A name is shown as typed: "&" would otherwise become a shortcut mark.
            QString caption = requisites.valueAt(row, nameField).toString();
            // Example: a name "A&B" becomes "A&&B", which the button displays as A&B.
            auto *choice = new QRadioButton(caption.replace(u'&', QStringLiteral("&&")), m_choiceList);
            // This 1-based position is what chosenRequisites returns and what SaveOrder receives.
            choice->setProperty("requisitesPosition", row + 1);
            choice->setChecked(row + 1 == current);
            m_choiceLayout->insertWidget(m_choiceLayout->count() - 1, choice);
            m_choices.append(choice);
        }
    });
}

void TOrderForm::SaveOrder()
{
    // Runs on entering page 4. chosenRequisites gives 0 when no choice is checked, and the notes
    // are passed exactly as typed.
    Application::guarded([this] { ::SaveOrder(*m_data, chosenRequisites(), Memo1->toPlainText()); });
}

void TOrderForm::Button11Click()
{
    // SendOrder tells the outcome itself; the wizard closes whatever it was.
    Application::guarded([this] { ::SendOrder(*m_data); });
    // Unlike Позже, which rejects, this closes the dialog as accepted.
    accept();
}

void TOrderForm::CartTableViewDelPropertiesButtonClick(int buttonIndex)
{
    Application::guarded([&] { CartTableView->deleteCurrentLine(buttonIndex); });
}

void TOrderForm::CartTableViewDataControllerSummaryAfterSummary()
{
    // Recomputes the totals strip; it runs at start-up and on every summaryChanged from the grid.
    Application::guarded([this] { CartTableView->updateTotals(); });
}
