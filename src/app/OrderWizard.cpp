/*
 * Runs the four-step order wizard inside one modal dialog. A QStackedWidget holds the cart check,
 * the choice of requisites, the notes and the saved-order page; makePage builds each of them from
 * a headline, an explanation, a content widget and a button row. Pages change only through goNext,
 * goBack and showPage. showPage sets the page's bold button as the default and places the focus,
 * then runs the handlers: leaving the cart stores its discounts, entering the cart applies them,
 * entering the requisites page rebuilds its radio buttons, and reaching the last page saves the
 * order. The cart must pass cartReadyToOrder before page two can be shown. From the last page the
 * order is either sent or left saved.
 */
#include "app/OrderWizard.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/ButtonRow.h"
#include "app/CartGrid.h"
#include "app/CellDelegate.h"
#include "app/ColumnLayout.h"
#include "app/GridTableView.h"
#include "app/PagePictures.h"
#include "app/SendProgressDialog.h"
#include "app/SpinBoxDelegate.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "app/WindowPlacement.h"
#include "data/AppData.h"
#include "data/Prompts.h"
#include "orders/OrderOps.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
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

// The client size requested at placement. The minimum size below is the smallest the user can
// shrink the wizard to.
constexpr int kClientWidth = 592;
constexpr int kClientHeight = 416;
constexpr int kMinWidth = 480;
constexpr int kMinHeight = 360;

} // namespace

// Unlike the order contents window, the wizard is a child of its owner.
OrderWizard::OrderWizard(AppData &data, QWidget *owner) : QDialog(owner), m_data(data)
{
    setObjectName(QStringLiteral("orderWizard"));
    setWindowTitle(QStringLiteral("Оформление заказа"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(kMinWidth, kMinHeight);
    // Centred on the screen; on a screen too small for it, as large as the screen allows.
    WindowPlacement::placeDialog(this, QSize(kClientWidth, kClientHeight), owner, WindowPlacement::Centre::OnScreen);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(m_pages);

    // The pages must be created in page order, each with exactly one bold button: makePage appends
    // that button to m_defaultButtons, so its index there equals the page number.
    m_cartCancelButton = makeButton(QStringLiteral("cartCancelButton"), QStringLiteral("Отмена"), false);
    m_cartNextButton = makeButton(QStringLiteral("cartNextButton"), QStringLiteral("Далее >"), true);
    m_cartSheet = makePage(Page1, QStringLiteral("Проверьте список товаров"),
                           QStringLiteral("Сейчас можно проверить список выбранных товаров, и, при необходимости, "
                                          "изменить количество или удалить ненужные позиции.\n"
                                          "Если у Вас есть скидка на какие-то позиции, укажите ее в этой таблице."),
                           buildPage1Content(), {m_cartCancelButton, m_cartNextButton});

    m_requisitesCancelButton = makeButton(QStringLiteral("requisitesCancelButton"), QStringLiteral("Отмена"), false);
    m_requisitesNextButton = makeButton(QStringLiteral("requisitesNextButton"), QStringLiteral("Далее >"), true);
    m_requisitesBackButton = makeButton(QStringLiteral("requisitesBackButton"), QStringLiteral("< Назад"), false);
    m_requisitesSheet =
        makePage(Page2, QStringLiteral("Выбор реквизитов"),
                 QStringLiteral("Выберите реквизиты, с которых Вы будете оплачивать заказ.\n"
                                "Чтобы добавить дополнительные реквизиты, нажмите кнопку \"Отмена\" и "
                                "выберите пункт \"Реквизиты\" в главном окне программы."),
                 buildPage2Content(), {m_requisitesCancelButton, m_requisitesNextButton, m_requisitesBackButton});

    m_notesCancelButton = makeButton(QStringLiteral("notesCancelButton"), QStringLiteral("Отмена"), false);
    m_notesNextButton = makeButton(QStringLiteral("notesNextButton"), QStringLiteral("Далее >"), true);
    m_notesBackButton = makeButton(QStringLiteral("notesBackButton"), QStringLiteral("< Назад"), false);
    m_notesSheet =
        makePage(Page3, QStringLiteral("Дополнительная информация"),
                 QStringLiteral("Здесь можно указать дополнительную информацию или примечания для менеждера."),
                 buildPage3Content(), {m_notesCancelButton, m_notesNextButton, m_notesBackButton});

    m_laterButton = makeButton(QStringLiteral("laterButton"), QStringLiteral("Позже"), false);
    m_sendButton = makeButton(QStringLiteral("sendButton"), QStringLiteral("Отправить"), true);
    // The last page has an empty content widget, and its explanation is moved into that area.
    m_savedSheet = makePage(Page4, QStringLiteral("Заказ сохранен"),
                            QStringLiteral("Ваш заказ успешно сохранен в базу данных программы.\n"
                                           "Нажмите \"Отправить\", чтобы отправить заказ на сервер, или \"Позже\" для "
                                           "завершениея работы мастера."),
                            new QWidget(this), {m_laterButton, m_sendButton}, true);

    // Cancel and "Позже" both reject. By the time "Позже" is shown, entering the last page has
    // already run the save.
    for (QPushButton *b : {m_cartCancelButton, m_requisitesCancelButton, m_notesCancelButton, m_laterButton})
        connect(b, &QPushButton::clicked, this, &OrderWizard::closeWizard);
    for (QPushButton *b : {m_cartNextButton, m_requisitesNextButton, m_notesNextButton})
        connect(b, &QPushButton::clicked, this, &OrderWizard::goNext);
    for (QPushButton *b : {m_requisitesBackButton, m_notesBackButton})
        connect(b, &QPushButton::clicked, this, &OrderWizard::goBack);
    connect(m_sendButton, &QPushButton::clicked, this, &OrderWizard::sendSavedOrder);

    // Runs after all four pages exist, because it reads m_defaultButtons.at(Page1).
    buildPages();
}

OrderWizard::~OrderWizard() = default;

void OrderWizard::openModal(AppData &data, QWidget *owner)
{
    // The wizard lives on the stack: exec blocks until it closes, and it is destroyed on return.
    OrderWizard form(data, owner);
    form.exec();
}

void OrderWizard::buildPages()
{
    // The pages have no tabs; the buttons are the only way between them.
    m_pages->setCurrentIndex(Page1);
    m_defaultButtons.at(Page1)->setDefault(true);
    // Shows the cart sums before the first display.
    updateCartTotals();
}

QPushButton *OrderWizard::makeButton(const QString &name, const QString &text, bool isDefault)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setFixedSize(75, 25);
    // Bold is how makePage recognises the page's default button, so exactly one button per page
    // may be bold.
    if (isDefault) {
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
    }
    return b;
}

QWidget *OrderWizard::makePage(int page, const QString &headline, const QString &explanation, QWidget *content,
                               const QList<QPushButton *> &buttonsRightToLeft, bool explanationInContent)
{
    auto *sheet = new QWidget(m_pages);
    // Object names count from 1: page 0 becomes "TabSheet1", "Headline1" and "Explanation1".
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
    // The content takes all the height left over; the headline and explanation keep their natural
    // size.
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
    // Walks the list backwards because the layout fills from the left after the stretch. For
    // example, {Cancel, Next, Back} gives Back, Next, Cancel from left to right, which puts Cancel
    // at the right edge.
    for (qsizetype i = buttonsRightToLeft.size() - 1; i >= 0; --i)
        buttons->addWidget(buttonsRightToLeft.at(i), 0, Qt::AlignTop);
    layout->addWidget(row);

    // The bold button of each page is the one Enter presses.
    for (QPushButton *b : buttonsRightToLeft) {
        if (b->font().bold()) {
            m_defaultButtons.append(b);
            break;
        }
    }
    m_pages->addWidget(sheet);
    return sheet;
}

QWidget *OrderWizard::buildPage1Content()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_cartView = new CartGrid(m_data.cart(), m_data.price(), CartGrid::Mode::Order, content);
    connect(m_cartView, &CartGrid::deleteClicked, this, &OrderWizard::deleteCartLine);
    connect(m_cartView, &CartGrid::summaryChanged, this, &OrderWizard::updateCartTotals);
    layout->addWidget(m_cartView, 1);
    // The totals strip sits under the grid and takes none of the extra height.
    layout->addWidget(m_cartView->sumStrip());
    return content;
}

QWidget *OrderWizard::buildPage2Content()
{
    m_choiceScroll = new QScrollArea(this);
    m_choiceScroll->setObjectName(QStringLiteral("choiceScroll"));
    m_choiceScroll->setFrameShape(QFrame::NoFrame);
    m_choiceScroll->setWidgetResizable(true);
    // Created without a parent; setWidget below hands it to the scroll area.
    m_choiceList = new QWidget;
    m_choiceList->setObjectName(QStringLiteral("RequisitesChoices"));
    m_choiceLayout = new QVBoxLayout(m_choiceList);
    // Each choice: 20 pixels from the left, 10 pixels below the one above, full width.
    m_choiceLayout->setContentsMargins(20, 10, 0, 10);
    m_choiceLayout->setSpacing(10);
    // The stretch stays last so that the choices pack at the top; enterRequisitesPage inserts each
    // choice just before it.
    m_choiceLayout->addStretch(1);
    m_choiceScroll->setWidget(m_choiceList);
    return m_choiceScroll;
}

QWidget *OrderWizard::buildPage3Content()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(3, 0, 0, 0);
    m_notesEdit = new QPlainTextEdit(content);
    m_notesEdit->setObjectName(QStringLiteral("notesEdit"));
    m_notesEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notesEdit->setFixedSize(440, 150);
    // Tab goes on to the buttons, so the page can be left by keyboard.
    m_notesEdit->setTabChangesFocus(true);
    layout->addWidget(m_notesEdit, 0, Qt::AlignLeft | Qt::AlignTop);
    return content;
}

int OrderWizard::currentPage() const
{
    return m_pages->currentIndex();
}

// Returns the 1-based row of the checked choice, or 0 when nothing is checked, for instance when
// there are no requisites or none was current.
int OrderWizard::chosenRequisites() const
{
    for (QRadioButton *r : m_choices) {
        if (r->isChecked())
            return r->property("requisitesPosition").toInt();
    }
    return 0;
}

void OrderWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show enters the cart page: buildPages sets page 1 directly, which bypasses
    // showPage and its handlers.
    if (m_shown)
        return;
    m_shown = true;
    enterCartPage();
}

void OrderWizard::keyPressEvent(QKeyEvent *event)
{
    // Enter that reaches the wizard (from a choice, or the grid without an open
    // editor) presses the bold button of the page shown. The dialog's own search for
    // its default button finds none once "< Назад" had the focus: the flag stays with
    // a button of a hidden page.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is dropped so that keypad Enter counts too. Shift+Enter or Ctrl+Enter still
    // goes to QDialog.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        // value() gives nullptr for an index outside the list.
        QPushButton *button = m_defaultButtons.value(currentPage());
        if (button && button->isVisible()) {
            // Even when the button is disabled, Enter is consumed, so it never reaches QDialog's
            // own handling.
            if (button->isEnabled())
                button->click();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void OrderWizard::showPage(int page)
{
    const int old = currentPage();
    // Showing the same page again, or an index outside Page1 to Page4, does nothing, so no handler
    // runs twice by accident.
    if (page == old || page < Page1 || page > Page4)
        return;
    m_pages->setCurrentIndex(page);
    QPushButton *defaultButton = m_defaultButtons.at(page);
    defaultButton->setDefault(true);
    // On the notes page the typing starts at once; on the other pages the focus is on the button
    // that Enter presses.
    if (page == Page3)
        m_notesEdit->setFocus();
    else
        defaultButton->setFocus();

    // Each page handler reports its own errors; the wizard stays open.
    if (old == Page1)
        leaveCartPage();
    switch (page) {
    case Page1:
        enterCartPage();
        break;
    case Page2:
        enterRequisitesPage();
        break;
    case Page4:
        // Page 4 can only be reached from page 3, and goBack never leaves it, so the save runs
        // once per visit.
        saveOrderAndFinish();
        break;
    default:
        break;
    }
}

void OrderWizard::goNext()
{
    // A cart that fails the checks keeps the wizard on page 1.
    if (currentPage() == Page1 && !cartReadyToOrder())
        return;
    if (currentPage() < Page4)
        showPage(currentPage() + 1);
}

bool OrderWizard::cartReadyToOrder()
{
    // Stays false on every early return inside the lambda.
    bool ready = false;
    Application::guarded([&] {
        Cart &cart = m_data.cart();
        Prompts &prompts = m_data.prompts();
        // Posts a pending edit first, so the checks see the value the user just typed.
        if (cart.table().isEditing())
            cart.table().post();
        const QStringList withdrawn = cart.withdrawnNames();
        if (!withdrawn.isEmpty()) {
            const auto answer =
                prompts.messageBox(QStringLiteral("Эти товары сняты с продажи: %1.\nУдалить их из заказа?")
                                       .arg(withdrawn.join(QStringLiteral(", "))),
                                   QString(), Prompts::Icon::Question, Prompts::Buttons::YesNo);
            // If the user keeps the withdrawn lines, the wizard stays on page 1 with the cart
            // unchanged.
            if (answer != Prompts::Answer::Yes)
                return;
            cart.removeWithdrawn();
            // A cart emptied by the removal is not ready, and there is no line left to order.
            if (cart.table().isEmpty())
                return;
        }
        const QStringList belowOne = cart.namesBelowOne();
        if (!belowOne.isEmpty()) {
            prompts.messageBox(
                QStringLiteral("Укажите количество не меньше 1: %1").arg(belowOne.join(QStringLiteral(", "))),
                QString(), Prompts::Icon::Warning, Prompts::Buttons::Ok);
            return;
        }
        ready = true;
    });
    return ready;
}

void OrderWizard::goBack()
{
    // Back works only from pages 2 and 3: page 1 has nowhere to go, and page 4 follows a save.
    if (currentPage() == Page2 || currentPage() == Page3)
        showPage(currentPage() - 1);
}

void OrderWizard::closeWizard()
{
    reject();
}

void OrderWizard::enterCartPage()
{
    Application::guarded([this] { m_data.cart().applyStoredDiscounts(); });
}

void OrderWizard::leaveCartPage()
{
    Application::guarded([this] { m_data.cart().storeDiscounts(); });
}

void OrderWizard::enterRequisitesPage()
{
    Application::guarded([this] {
        // The choices are rebuilt on every entry, so requisites changed since the last visit show
        // up.
        for (QRadioButton *r : std::as_const(m_choices))
            delete r;
        m_choices.clear();

        const MemTable &requisites = m_data.user().requisites();
        // recNo counts from 1, which is why the positions below are row + 1: when the table's
        // current record is 2, the second choice starts checked.
        const int current = requisites.recNo();
        // Read row by row without moving the table's cursor.
        const int nameField = requisites.fieldIndex(RequisitesField::Name);
        for (int row = 0; row < requisites.recordCount(); ++row) {
            // A name is shown as typed: "&" would otherwise become a shortcut mark.
            QString caption = requisites.valueAt(row, nameField).toString();
            // For example, "A & B" is shown as "A & B" rather than turning the space after the
            // ampersand into a shortcut.
            auto *choice = new QRadioButton(caption.replace(u'&', QStringLiteral("&&")), m_choiceList);
            choice->setProperty("requisitesPosition", row + 1);
            choice->setChecked(row + 1 == current);
            // Each choice goes just before the trailing stretch, so the choices keep their row
            // order.
            m_choiceLayout->insertWidget(m_choiceLayout->count() - 1, choice);
            m_choices.append(choice);
        }
    });
}

void OrderWizard::saveOrderAndFinish()
{
    Application::guarded([this] {
        ::saveOrder(m_data.user(), m_data.price(), m_data.cart(), m_data.prompts(), chosenRequisites(),
                    m_notesEdit->toPlainText());
    });
}

void OrderWizard::sendSavedOrder()
{
    // The sending tells the outcome itself; the wizard closes whatever it was.
    Application::guarded([this] { SendProgressDialog::sendCurrentOrder(m_data.user(), m_data.prompts(), this); });
    accept();
}

void OrderWizard::deleteCartLine(int buttonIndex)
{
    // buttonIndex is passed to the grid unchanged.
    Application::guarded([&] { m_cartView->deleteCurrentLine(buttonIndex); });
}

void OrderWizard::updateCartTotals()
{
    Application::guarded([this] { m_cartView->updateTotals(); });
}
