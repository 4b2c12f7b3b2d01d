/*
 * Drives the order wizard through its four pages with Qt Test, checking page texts and button
 * layout, the cart grid's editors and sums, discount and requisites handling, and how an order is
 * saved, sent or cancelled. Each case builds fresh loaded data in init, fills the cart with the
 * kit's items, and opens the wizard with openWizard. It then clicks page buttons by object name in
 * page order, since a later page is reached only through the earlier ones. Prompts go through the
 * shared ScriptedPrompts script, which records what was shown and hands out queued answers, and
 * error reports are collected in m_errors. cleanup destroys the wizard before its data and clears
 * the vendor endpoint override.
 */
#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/GridTableView.h"
#include "app/OrderWizard.h"
#include "app/TableModel.h"
#include "net/VendorEndpoint.h"
#include "support/net/LoopbackServer.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = LoopbackServer::Reply;

// "Далее >" of pages 1 to 3.
const QString kNextButtons[] = {u"cartNextButton"_s, u"requisitesNextButton"_s, u"notesNextButton"_s};

// Each private slot is a Qt Test case; every *_data slot feeds its namesake one row per case, and
// init and cleanup bracket every row.
class TestOrderWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesHaveTheirTextsAndButtons_data();
    void pagesHaveTheirTextsAndButtons();
    void openingShowsCartAndSum_data();
    void openingShowsCartAndSum();
    void editorsWriteThroughAtOnce_data();
    void editorsWriteThroughAtOnce();
    void emptyDiscountStaysNull_data();
    void emptyDiscountStaysNull();
    void enterPressesTheBoldButtonAfterBack_data();
    void enterPressesTheBoldButtonAfterBack();
    void deleteCellKeys_data();
    void deleteCellKeys();
    void deletingLastLineHidesSumAndStillSaves();
    void discountsAppliedOnShowAndRememberedOnLeave();
    void requisitesChoiceRebuiltAtEveryShowing();
    void requisitesNameShownAsTyped_data();
    void requisitesNameShownAsTyped();
    void pageFourSavesOneOrderThenClosesOrSends_data();
    void pageFourSavesOneOrderThenClosesOrSends();
    void cancelSavesNoOrder_data();
    void cancelSavesNoOrder();
    void handlerErrorKeepsWizardOpen();
    void pageOneShowsTheTrueCountAndWantsOne();
    void withdrawnLinesAreMarkedAndAskedAbout_data();
    void withdrawnLinesAreMarkedAndAskedAbout();

private:
    // Creates and shows a fresh wizard over the current loaded data; m_form owns it, so a wizard
    // from before is destroyed first.
    OrderWizard *openWizard();
    // Model index of the cart line holding itemId in the given column, taken from the open
    // wizard's grid, so a wizard must be open.
    QModelIndex cartIndex(int itemId, int column) const;
    // Replaces the user's requisites with one row per name and makes record number current.
    void fillRequisites(const QStringList &names, int current);

    // Prompt script shared with the loaded data: shown collects each prompt's text and buttons,
    // answers supplies the replies in order.
    ScriptedPrompts::Script m_script;
    std::unique_ptr<kit::LoadedData> m_module;
    // Reset in cleanup before m_module, because the wizard was built over m_module->data.
    std::unique_ptr<OrderWizard> m_form;
    // Texts handed to Application::errorReportHook during the current case.
    QStringList m_errors;
};

void TestOrderWizard::initTestCase()
{
    // The expected amounts are written with a decimal comma, as in 200,00 руб., which this default
    // locale supplies.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Captures each reported error instead of showing it, so a case can count them; the hook
    // captures this and stays set for the whole run.
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestOrderWizard::init()
{
    // Reset per row so prompts shown and answers queued in one case never reach the next.
    m_script = {};
    m_errors.clear();
    // The loaded data gets the script's address, so prompts raised through it land in m_script.
    m_module = std::make_unique<kit::LoadedData>(&m_script);
    // Every case starts with one requisites record selected; cases needing others call
    // fillRequisites again.
    fillRequisites({QStringLiteral("ООО Альфа")}, 1);
}

void TestOrderWizard::cleanup()
{
    // The wizard goes first because it was built over m_module->data.
    m_form.reset();
    m_module.reset();
    // Only the sending test sets an override; clearing it every time keeps later cases off that
    // test's local server.
    VendorEndpoint::clearOverride();
}

// Each row gets the same INN; current is a 1-based record number, as the rebuilt-choice test shows
// by finding choice 3 of 3 checked after passing 3.
void TestOrderWizard::fillRequisites(const QStringList &names, int current)
{
    QList<QHash<QString, QVariant>> rows;
    for (const QString &name : names) {
        QHash<QString, QVariant> r{{QStringLiteral("INN"), QStringLiteral("7701")}};
        // An empty name leaves NAME out, so that record's name is null and its choice shows an
        // empty caption.
        if (!name.isEmpty())
            r.insert(QStringLiteral("NAME"), name);
        rows.append(r);
    }
    MemTable &requisites = m_module->data->user().requisites();
    kit::fill(requisites, rows);
    requisites.setRecNo(current);
}

OrderWizard *TestOrderWizard::openWizard()
{
    m_form = std::make_unique<OrderWizard>(*m_module->data, nullptr);
    m_form->show();
    return m_form.get();
}

QModelIndex TestOrderWizard::cartIndex(int itemId, int column) const
{
    // findRow gives a negative row when the item is not in the cart, which deleteCellKeys relies
    // on to detect a deleted line.
    const int row = m_module->data->cart().table().findRow(u"ItemID", itemId);
    return kit::cartGrid(m_form.get())->cartModel()->index(row, column);
}

void TestOrderWizard::pagesHaveTheirTextsAndButtons_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QStringList>("buttonsRightToLeft");

    // Page indices count from 0, while the row names and the Headline and Explanation object names
    // count from 1.
    QTest::newRow("1") << 0 << QStringLiteral("Проверьте список товаров")
                       << QStringLiteral("Сейчас можно проверить список выбранных товаров, и, при необходимости, "
                                         "изменить количество или удалить ненужные позиции.\nЕсли у Вас есть скидка "
                                         "на какие-то позиции, укажите ее в этой таблице.")
                       << QStringList{QStringLiteral("Отмена"), QStringLiteral("Далее >")};
    QTest::newRow("2") << 1 << QStringLiteral("Выбор реквизитов")
                       << QStringLiteral("Выберите реквизиты, с которых Вы будете оплачивать заказ.\nЧтобы добавить "
                                         "дополнительные реквизиты, нажмите кнопку \"Отмена\" и выберите пункт "
                                         "\"Реквизиты\" в главном окне программы.")
                       << QStringList{QStringLiteral("Отмена"), QStringLiteral("Далее >"), QStringLiteral("< Назад")};
    QTest::newRow("3") << 2 << QStringLiteral("Дополнительная информация")
                       << QStringLiteral("Здесь можно указать дополнительную информацию или примечания для менеждера.")
                       << QStringList{QStringLiteral("Отмена"), QStringLiteral("Далее >"), QStringLiteral("< Назад")};
    // Page 4 has only two buttons: Later and the default Send.
    QTest::newRow("4") << 3 << QStringLiteral("Заказ сохранен")
                       << QStringLiteral(
                              "Ваш заказ успешно сохранен в базу данных программы.\nНажмите \"Отправить\", "
                              "чтобы отправить заказ на сервер, или \"Позже\" для завершениея работы мастера.")
                       << QStringList{QStringLiteral("Позже"), QStringLiteral("Отправить")};
}

void TestOrderWizard::pagesHaveTheirTextsAndButtons()
{
    QFETCH(int, page);
    QFETCH(QString, headline);
    QFETCH(QString, explanation);
    QFETCH(QStringList, buttonsRightToLeft);
    m_module->addToCart(kit::kRubItem);
    OrderWizard *form = openWizard();
    QCOMPARE(form->windowTitle(), QStringLiteral("Оформление заказа"));
    QCOMPARE(form->size(), QSize(592, 416));
    QCOMPARE(form->minimumSize(), QSize(480, 360));
    QCOMPARE(form->currentPage(), 0);

    // For page index 2 this clicks the Next buttons of pages 1 and 2 in turn.
    for (int i = 0; i < page; ++i)
        kit::child<QPushButton>(form, kNextButtons[i])->click();
    QCOMPARE(form->currentPage(), page);
    // Object names count pages from 1, hence page + 1.
    QCOMPARE(kit::child<QLabel>(form, u"Headline%1"_s.arg(page + 1))->text(), headline);
    QCOMPARE(kit::child<QLabel>(form, u"Explanation%1"_s.arg(page + 1))->text(), explanation);
    QVERIFY(kit::child<QLabel>(form, u"Explanation%1"_s.arg(page + 1))->isVisible());

    // The page's visible buttons, right to left; the bold one is the default.
    QList<QPushButton *> shown;
    // Only buttons on the current stacked page are taken, and of those only the visible ones.
    for (QPushButton *b :
         kit::child<QStackedWidget>(form, u"pages"_s)->currentWidget()->findChildren<QPushButton *>()) {
        if (b->isVisible())
            shown.append(b);
    }
    // Sorting by x descending puts the rightmost button first; on page 2 that yields Cancel, Next,
    // Back.
    std::sort(shown.begin(), shown.end(), [](QPushButton *a, QPushButton *b) { return a->x() > b->x(); });
    QStringList texts;
    for (QPushButton *b : std::as_const(shown)) {
        texts << b->text();
        QCOMPARE(b->size(), QSize(75, 25));
        // Bold font and default status must agree on every visible button.
        QCOMPARE(b->isDefault(), b->font().bold());
    }
    QCOMPARE(texts, buttonsRightToLeft);
    QWidget *row = shown.first()->parentWidget();
    // geometry().right() is x + width - 1, so the extra 1 turns it into the gap: the rightmost
    // button ends 5 px before its row's right edge.
    QCOMPARE(row->width() - shown.first()->geometry().right() - 1, 5);
    // The next button ends 3 px left of the rightmost one.
    QCOMPARE(shown.at(0)->x() - shown.at(1)->geometry().right() - 1, 3);
    // The second from the right is the default: Next on pages 1 to 3, Send on page 4.
    QVERIFY(shown.at(1)->isDefault());
}

void TestOrderWizard::openingShowsCartAndSum_data()
{
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<bool>("note");

    // 200 руб. + 2 × $10 at 30 руб.
    QTest::newRow("priced lines") << QList<int>{kit::kRubItem, kit::kDollarItem, kit::kDollarItem}
                                  << QStringLiteral("800,00 руб.") << false;
    // An item by agreement has no price: it adds nothing to the 200 and turns on the
    // approximate-sum note.
    QTest::newRow("a line by agreement") << QList<int>{kit::kRubItem, kit::kAgreementItem}
                                         << QStringLiteral("200,00 руб.") << true;
}

void TestOrderWizard::openingShowsCartAndSum()
{
    QFETCH(QList<int>, items);
    QFETCH(QString, sum);
    QFETCH(bool, note);
    // Adding an item twice gives one line, so rows equal distinct ids: three adds in the first row
    // give two lines.
    for (int id : items)
        m_module->addToCart(id);
    OrderWizard *form = openWizard();

    QCOMPARE(form->currentPage(), 0);
    QCOMPARE(kit::cartGrid(form)->cartModel()->rowCount(), int(QSet<int>(items.begin(), items.end()).size()));
    QVERIFY(kit::child<QLabel>(form, u"sumCaption"_s)->isVisible());
    QVERIFY(kit::child<QLabel>(form, u"sumLabel"_s)->isVisible());
    QCOMPARE(kit::child<QLabel>(form, u"sumCaption"_s)->text(), QStringLiteral("Сумма заказа:"));
    QCOMPARE(kit::child<QLabel>(form, u"sumLabel"_s)->text(), sum);
    QCOMPARE(kit::child<QLabel>(form, u"sumNote"_s)->isVisible(), note);
    // The note's text is set even when the note is hidden.
    QCOMPARE(kit::child<QLabel>(form, u"sumNote"_s)->text(),
             QStringLiteral("* Сумма расчитана приблизительно и будет уточнена"));
    const QString priceOfRubItem = QStringLiteral("200,00 руб.");
    // Without a discount the discounted subtotal equals the plain one.
    QCOMPARE(cartIndex(kit::kRubItem, OrderWizard::CartSubTotal).data().toString(), priceOfRubItem);
    QCOMPARE(cartIndex(kit::kRubItem, OrderWizard::CartSubTotalDiscount).data().toString(), priceOfRubItem);
    if (note) {
        QCOMPARE(cartIndex(kit::kAgreementItem, OrderWizard::CartSubTotal).data().toString(), QStringLiteral("дог."));
        QCOMPARE(cartIndex(kit::kAgreementItem, OrderWizard::CartSubTotalDiscount).data().toString(),
                 QStringLiteral("дог."));
    }
}

void TestOrderWizard::editorsWriteThroughAtOnce_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("subTotal");
    QTest::addColumn<QString>("withDiscount");

    const QString unchanged = QStringLiteral("200,00 руб.");
    // 3 × 200 = 600, with no discount.
    QTest::newRow("count") << int(OrderWizard::CartCount) << QStringLiteral("3") << QVariant(3)
                           << QStringLiteral("600,00 руб.") << QStringLiteral("600,00 руб.");
    // The count editor tops out at 99 999, so the sixth digit is refused and 12345 stays; 12345 ×
    // 200 = 2 469 000.
    QTest::newRow("count above 99 999 refused")
        << int(OrderWizard::CartCount) << QStringLiteral("123456") << QVariant(12345)
        << QStringLiteral("2469000,00 руб.") << QStringLiteral("2469000,00 руб.");
    // 12.5% off 200 is 25, leaving 175; the subtotal without discount does not move.
    QTest::newRow("discount with a fraction") << int(OrderWizard::CartDiscount) << QStringLiteral("12,5")
                                              << QVariant(12.5) << unchanged << QStringLiteral("175,00 руб.");
    // The third digit would pass 100 and is refused, leaving 15%: 200 − 30 = 170.
    QTest::newRow("discount above 100 refused") << int(OrderWizard::CartDiscount) << QStringLiteral("150")
                                                << QVariant(15.0) << unchanged << QStringLiteral("170,00 руб.");
}

void TestOrderWizard::editorsWriteThroughAtOnce()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, subTotal);
    QFETCH(QString, withDiscount);
    m_module->addToCart(kit::kRubItem);
    OrderWizard *form = openWizard();

    // The editors are index widgets set on the grid, so they can be fetched straight from it
    // without opening an editor.
    auto *editor = qobject_cast<QAbstractSpinBox *>(kit::cartGrid(form)->indexWidget(cartIndex(kit::kRubItem, column)));
    QVERIFY(editor);
    QCOMPARE(editor->buttonSymbols(), QAbstractSpinBox::NoButtons);
    editor->setFocus();
    // Selecting everything first makes the typed text replace the current value instead of joining
    // it.
    editor->selectAll();
    kit::typeText(editor, typed);

    const MemTable &cart = m_module->data->cart().table();
    // Only the count and discount columns are fed by the data rows.
    const QString field = column == OrderWizard::CartCount ? QStringLiteral("Count") : QStringLiteral("Discount");
    // Written while typing, before the editor is left.
    QCOMPARE(cart.valueAt(0, field).toDouble(), stored.toDouble());
    QCOMPARE(cartIndex(kit::kRubItem, OrderWizard::CartSubTotal).data().toString(), subTotal);
    QCOMPARE(cartIndex(kit::kRubItem, OrderWizard::CartSubTotalDiscount).data().toString(), withDiscount);
    // With a single line the order sum equals that line's discounted subtotal.
    QCOMPARE(kit::child<QLabel>(form, u"sumLabel"_s)->text(), withDiscount);
}

void TestOrderWizard::emptyDiscountStaysNull_data()
{
    QTest::addColumn<QVariant>("remembered"); // the item's discount in Discounts; null: none
    QTest::addColumn<QString>("typed"); // typed over the selected text; "<clear>" erases it
    QTest::addColumn<QVariant>("stored"); // Cart.Discount after leaving the cell
    QTest::addColumn<QString>("shown"); // the cell's text after leaving it
    QTest::addColumn<QString>("withDiscount");

    const QString full = QStringLiteral("200,00 руб.");
    // Entering and leaving without typing keeps the discount null and the cell empty.
    QTest::newRow("entered and left") << QVariant() << QString() << QVariant() << QString() << full;
    // 7% off 200 leaves 186.
    QTest::newRow("typed") << QVariant() << QStringLiteral("7") << QVariant(7.0) << QStringLiteral("7,00")
                           << QStringLiteral("186,00 руб.");
    // An explicit 0 is stored as 0, not null, and shows 0,00 while the price stays full.
    QTest::newRow("typed 0") << QVariant() << QStringLiteral("0") << QVariant(0.0) << QStringLiteral("0,00") << full;
    // A remembered 10% is loaded into the cart on opening and kept: 200 − 20 = 180.
    QTest::newRow("remembered, entered and left")
        << QVariant(10.0) << QString() << QVariant(10.0) << QStringLiteral("10,00") << QStringLiteral("180,00 руб.");
    // Erasing a remembered value returns the line to null and the full price.
    QTest::newRow("remembered, cleared") << QVariant(10.0) << QStringLiteral("<clear>") << QVariant() << QString()
                                         << full;
}

void TestOrderWizard::emptyDiscountStaysNull()
{
    // A line without a discount shows an empty cell and keeps it null: merely
    // passing through the cell must not remember a discount of 0.
    QFETCH(QVariant, remembered);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, withDiscount);
    // Only rows with a remembered value put a Discounts record for the rouble item before the
    // wizard opens.
    if (remembered.isValid())
        kit::fill(m_module->data->user().discounts(),
                  {{{QStringLiteral("ID"), kit::kRubItem}, {QStringLiteral("DISCOUNT"), remembered}}});
    m_module->addToCart(kit::kRubItem);
    OrderWizard *form = openWizard();
    // Focus changes only take effect in an active window, so the case waits for activation before
    // moving focus.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *grid = kit::child<GridTableView>(form, u"cartView"_s);
    // The editor is looked up on each call, so the check after the page round trip reads whatever
    // widget the cell holds then.
    auto editorOf = [&](int column) {
        return qobject_cast<QAbstractSpinBox *>(grid->indexWidget(cartIndex(kit::kRubItem, column)));
    };
    QAbstractSpinBox *discount = editorOf(OrderWizard::CartDiscount);
    QVERIFY(discount);
    QCOMPARE(discount->text(), remembered.isValid() ? QStringLiteral("10,00") : QString());

    discount->setFocus();
    QVERIFY(discount->hasFocus());
    discount->selectAll();
    // Backspace on the selected text empties the editor.
    if (typed == u"<clear>")
        QTest::keyClick(discount, Qt::Key_Backspace);
    else
        kit::typeText(discount, typed);
    // Moving focus to the count editor is what leaves the discount cell.
    editorOf(OrderWizard::CartCount)->setFocus();
    QVERIFY(!discount->hasFocus());

    const MemTable &cart = m_module->data->cart().table();
    const QVariant inCart = cart.valueAt(0, u"Discount");
    QCOMPARE(inCart.isValid(), stored.isValid());
    QCOMPARE(inCart.toDouble(), stored.toDouble());
    QCOMPARE(discount->text(), shown);
    QCOMPARE(cartIndex(kit::kRubItem, OrderWizard::CartSubTotalDiscount).data().toString(), withDiscount);

    // Leaving the page remembers exactly that, null included.
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    const MemTable &discounts = m_module->data->user().discounts();
    // One record for the single line, even when its discount is null.
    QCOMPARE(discounts.recordCount(), 1);
    const QVariant kept = discounts.valueAt(0, u"DISCOUNT");
    QCOMPARE(kept.isValid(), stored.isValid());
    QCOMPARE(kept.toDouble(), stored.toDouble());
    // And coming back shows it as it was left.
    kit::child<QPushButton>(form, u"requisitesBackButton"_s)->click();
    QCOMPARE(editorOf(OrderWizard::CartDiscount)->text(), shown);
}

void TestOrderWizard::enterPressesTheBoldButtonAfterBack_data()
{
    QTest::addColumn<int>("page"); // where "< Назад" leads: 0 or 1
    QTest::addColumn<bool>("keypad");
    // Row page 0 returns to the cart from page 2; row page 1 returns to the choices from page 3.
    QTest::newRow("the grid of page 1") << 0 << false;
    QTest::newRow("the grid of page 1, keypad Enter") << 0 << true;
    QTest::newRow("a choice on page 2") << 1 << false;
}

void TestOrderWizard::enterPressesTheBoldButtonAfterBack()
{
    // After "< Назад" had the focus, Enter in a choice or in the grid (no editor open)
    // still presses the bold "Далее >" of the page shown.
    QFETCH(int, page);
    QFETCH(bool, keypad);
    // Two requisites with the first current, so page 2 offers a second choice to pick.
    fillRequisites({QStringLiteral("ООО Альфа"), QStringLiteral("ООО Бета")}, 1);
    m_module->addToCart(kit::kRubItem);
    OrderWizard *form = openWizard();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    if (page == 1)
        kit::child<QPushButton>(form, u"requisitesNextButton"_s)->click();
    QCOMPARE(form->currentPage(), page + 1);
    auto *back = kit::child<QPushButton>(form, page == 0 ? u"requisitesBackButton"_s : u"notesBackButton"_s);
    // Back is focused by Tab and pressed with Space, so a push button held the focus right before
    // the page changed.
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Space);
    QCOMPARE(form->currentPage(), page);

    QWidget *target = nullptr;
    if (page == 0) {
        CartGrid *grid = kit::cartGrid(form);
        // Selecting the name cell leaves no editor open, so the key goes to the grid itself.
        grid->setCurrentIndex(cartIndex(kit::kRubItem, OrderWizard::CartName));
        target = grid;
    } else {
        const QList<QRadioButton *> choices = kit::requisitesChoices(form);
        QCOMPARE(choices.size(), 2);
        // The buyer picks the other choice; the focus goes to it.
        QTRY_VERIFY(choices.last()->isVisible());
        choices.last()->click();
        QVERIFY(choices.last()->isChecked());
        target = choices.last();
    }
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    // Keypad Enter arrives as Key_Enter with KeypadModifier; it must act like Return.
    QTest::keyClick(target, keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(form->currentPage(), page + 1);
    if (page == 1)
        QCOMPARE(form->chosenRequisites(), 2);
}

void TestOrderWizard::deleteCellKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("deletes");

    // Space, Return and Delete on the delete column's cell remove the line; any other key leaves
    // both lines.
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << true;
    QTest::newRow("another key") << int(Qt::Key_A) << false;
}

void TestOrderWizard::deleteCellKeys()
{
    // The keyboard path of the delete buttons: the focused cell's line goes.
    QFETCH(int, key);
    QFETCH(bool, deletes);
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    OrderWizard *form = openWizard();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    CartGrid *grid = kit::cartGrid(form);
    grid->setFocus();
    QVERIFY(grid->hasFocus());
    // The current cell is the delete button's; its accessible text is what a screen reader
    // announces for it.
    grid->setCurrentIndex(cartIndex(kit::kRubItem, OrderWizard::CartDel));
    QCOMPARE(cartIndex(kit::kRubItem, OrderWizard::CartDel).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Удалить из корзины"));

    QTest::keyClick(grid, Qt::Key(key));
    const MemTable &cart = m_module->data->cart().table();
    // Two lines go in, so a deletion leaves one, and the rouble item is no longer found.
    QCOMPARE(cart.recordCount(), deletes ? 1 : 2);
    QCOMPARE(cart.findRow(u"ItemID", kit::kRubItem) < 0, deletes);
    QCOMPARE(form->currentPage(), 0);
    QVERIFY(form->isVisible());
    // The keyboard stays in the cart, on the line left.
    QCOMPARE(QApplication::focusWidget(), grid);
    // After a deletion the current index lands on a remaining line instead of becoming invalid.
    QVERIFY(grid->currentIndex().isValid());
}

void TestOrderWizard::deletingLastLineHidesSumAndStillSaves()
{
    m_module->addToCart(kit::kAgreementItem);
    OrderWizard *form = openWizard();
    QVERIFY(kit::child<QLabel>(form, u"sumNote"_s)->isVisible());

    // The delegate's press is the mouse path to the same deletion; here it must report true.
    QVERIFY(kit::cartGrid(form)->deleteDelegate()->press(cartIndex(kit::kAgreementItem, OrderWizard::CartDel), 0));
    QVERIFY(m_module->data->cart().table().isEmpty());
    QCOMPARE(kit::cartGrid(form)->cartModel()->rowCount(), 0);
    // An empty cart shows this text inside the grid instead of rows.
    QCOMPARE(kit::cartGrid(form)->emptyText(), QStringLiteral("Добавьте товары в корзину"));
    QVERIFY(!kit::child<QLabel>(form, u"sumCaption"_s)->isVisible());
    QVERIFY(!kit::child<QLabel>(form, u"sumLabel"_s)->isVisible());
    QVERIFY(!kit::child<QLabel>(form, u"sumNote"_s)->isVisible());

    // No checks of its own: the wizard goes on and stores an order without lines.
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    kit::child<QPushButton>(form, u"requisitesNextButton"_s)->click();
    kit::child<QPushButton>(form, u"notesNextButton"_s)->click();
    QCOMPARE(form->currentPage(), 3);
    const MemTable &orders = m_module->data->user().orders();
    QCOMPARE(orders.recordCount(), 1);
    // The saved order reflects the empty cart: 0 positions and a price of 0,00 руб.
    QCOMPARE(orders.valueAt(0, u"PosCount").toInt(), 0);
    QCOMPARE(orders.valueAt(0, u"Price").toString(), QStringLiteral("0,00 руб."));
}

void TestOrderWizard::discountsAppliedOnShowAndRememberedOnLeave()
{
    // A remembered 10% for the rouble item is copied into its cart line when the wizard opens: 200
    // − 20 = 180.
    kit::fill(m_module->data->user().discounts(),
              {{{QStringLiteral("ID"), kit::kRubItem}, {QStringLiteral("DISCOUNT"), 10.0}}});
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    OrderWizard *form = openWizard();
    const MemTable &cart = m_module->data->cart().table();
    QCOMPARE(cart.valueAt(0, u"Discount").toDouble(), 10.0);
    QCOMPARE(cartIndex(kit::kRubItem, OrderWizard::CartSubTotalDiscount).data().toString(),
             QStringLiteral("180,00 руб."));

    // Edits made through the model: 20% on the dollar line and 5% replacing the rouble line's 10%.
    QVERIFY(kit::cartGrid(form)->cartModel()->setData(cartIndex(kit::kDollarItem, OrderWizard::CartDiscount), 20.0));
    QVERIFY(kit::cartGrid(form)->cartModel()->setData(cartIndex(kit::kRubItem, OrderWizard::CartDiscount), 5.0));
    const QString userData = m_module->home.dataDir() + QStringLiteral("/user.dat");
    // The edits stay in memory; user.dat is written only when page 1 is left.
    QVERIFY(!QFileInfo::exists(userData));

    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    QCOMPARE(form->currentPage(), 1);
    const MemTable &discounts = m_module->data->user().discounts();
    // Leaving page 1 remembers both lines' discounts, adding a record for the dollar item.
    QCOMPARE(discounts.recordCount(), 2);
    QCOMPARE(discounts.valueAt(discounts.findRow(u"ID", kit::kRubItem), u"DISCOUNT").toDouble(), 5.0);
    QCOMPARE(discounts.valueAt(discounts.findRow(u"ID", kit::kDollarItem), u"DISCOUNT").toDouble(), 20.0);
    QVERIFY(QFileInfo::exists(userData));

    // Back on page 1 the discounts are as they were left.
    kit::child<QPushButton>(form, u"requisitesBackButton"_s)->click();
    QCOMPARE(form->currentPage(), 0);
    QCOMPARE(cart.valueAt(cart.findRow(u"ItemID", kit::kRubItem), u"Discount").toDouble(), 5.0);
    QCOMPARE(cart.valueAt(cart.findRow(u"ItemID", kit::kDollarItem), u"Discount").toDouble(), 20.0);
    QCOMPARE(kit::child<QLabel>(form, u"sumLabel"_s)->text(), QStringLiteral("430,00 руб.")); // 190 + 240
}

void TestOrderWizard::requisitesChoiceRebuiltAtEveryShowing()
{
    // The middle record has no NAME, and the third is current.
    fillRequisites({QStringLiteral("ООО Альфа"), QString(), QStringLiteral("ИП Гамма")}, 3);
    m_module->addToCart(kit::kRubItem);
    OrderWizard *form = openWizard();
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();

    // Returns the captions in order and the 1-based position of the checked choice, or 0 when none
    // is checked.
    auto captionsAndChoice = [form] {
        QStringList captions;
        int checked = 0;
        for (QRadioButton *r : kit::requisitesChoices(form)) {
            captions << r->text();
            if (r->isChecked())
                checked = int(captions.size());
        }
        return std::make_pair(captions, checked);
    };
    const QStringList names{QStringLiteral("ООО Альфа"), QString(), QStringLiteral("ИП Гамма")};
    QCOMPARE(captionsAndChoice(), std::make_pair(names, 3));

    // A choice not yet saved is not carried back from page 3.
    kit::requisitesChoices(form).at(0)->click();
    // Clicking changes the wizard's choice at once but not the requisites table.
    QCOMPARE(form->chosenRequisites(), 1);
    kit::child<QPushButton>(form, u"requisitesNextButton"_s)->click();
    kit::child<QPushButton>(form, u"notesBackButton"_s)->click();
    QCOMPARE(form->currentPage(), 1);
    // Back on page 2 the choices are rebuilt from the table's current record, still 3.
    QCOMPARE(captionsAndChoice(), std::make_pair(names, 3));
    QCOMPARE(m_module->data->user().requisites().recNo(), 3);

    // The choice takes effect when the order is saved.
    kit::requisitesChoices(form).at(0)->click();
    kit::child<QPushButton>(form, u"requisitesNextButton"_s)->click();
    kit::child<QPushButton>(form, u"notesNextButton"_s)->click();
    QCOMPARE(form->currentPage(), 3);
    // Saving on leaving page 3 moves the table to the chosen record and copies its name into the
    // order.
    QCOMPARE(m_module->data->user().requisites().recNo(), 1);
    QCOMPARE(m_module->data->user().orders().valueAt(0, u"NAME").toString(), QStringLiteral("ООО Альфа"));
}

void TestOrderWizard::requisitesNameShownAsTyped_data()
{
    QTest::addColumn<QString>("name");
    // Each name holds an ampersand that a button text would otherwise take as a mnemonic marker or
    // an escape.
    QTest::newRow("ampersand") << QStringLiteral("ООО \"Ветеринар & Ко\"");
    QTest::newRow("double ampersand") << QStringLiteral("А && Б");
    QTest::newRow("trailing ampersand") << QStringLiteral("Ромашка &");
    QTest::newRow("ampersand before a letter") << QStringLiteral("&Альфа");
}

void TestOrderWizard::requisitesNameShownAsTyped()
{
    QFETCH(QString, name);
    fillRequisites({name}, 1);
    m_module->addToCart(kit::kRubItem);
    OrderWizard *form = openWizard();
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();

    // value(0) gives null when there is no choice, which the QVERIFY then reports.
    QRadioButton *choice = kit::requisitesChoices(form).value(0);
    QVERIFY(choice);
    // What a screen reader reads and what is drawn: the name itself, no mnemonic.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(choice);
    QVERIFY(a);
    // An accessible name equal to the raw text shows that no ampersand was stripped or collapsed.
    QCOMPARE(a->text(QAccessible::Name), name);
    // An empty shortcut shows that no ampersand was taken as an Alt mnemonic.
    QVERIFY(choice->shortcut().isEmpty());
}

void TestOrderWizard::pageFourSavesOneOrderThenClosesOrSends_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QString>("message");

    // The failure template; %1 gets the reason the server gave.
    const QString failure = QStringLiteral("Заказ не отправлен!\r\n\r\n%1\r\n\r\nВы можете перейти в окно \"Заказы\", "
                                           "экспортировать Ваш заказ в формате Word и отправить нам по электронной "
                                           "почте или факсу.");
    // Later sends nothing, so the queued close reply is never used and no number is stored.
    QTest::newRow("later") << false << Reply::close() << QVariant() << QString();
    // The server answers OK with order id 57, which becomes the order's NUMBER.
    QTest::newRow("sent")
        << true << Reply::xml(kit::vendorEnvelope("<RESULT status=\"OK\"/>", "<ORDER_ID>57</ORDER_ID>"))
        << QVariant(QStringLiteral("57"))
        << QStringLiteral("Ваш заказ успешно отправлен на сервер. Вы можете сохранить бланк заказа в формате Word в "
                          "окне \"Заказы\"");
    // A refusal: no number is stored, and the failure template is shown with the reason filled in.
    QTest::newRow("refused") << true
                             << Reply::xml(kit::vendorEnvelope(
                                    "<RESULT status=\"ERR\">\xcd\xe5\xe2\xe5\xf0\xed\xfb\xe9 \xc8\xcd\xcd</RESULT>",
                                    ""))
                             << QVariant() << failure.arg(QStringLiteral("Неверный ИНН"));
}

void TestOrderWizard::pageFourSavesOneOrderThenClosesOrSends()
{
    QFETCH(bool, send);
    QFETCH(Reply, reply);
    QFETCH(QVariant, number);
    QFETCH(QString, message);
    // One reply is queued before the wizard runs; the override points the vendor endpoint at this
    // local server's port.
    LoopbackServer server;
    server.enqueue(reply);
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), server.port());
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    OrderWizard *form = openWizard();

    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    kit::child<QPushButton>(form, u"requisitesNextButton"_s)->click();
    kit::typeText(kit::child<QPlainTextEdit>(form, u"notesEdit"_s), QStringLiteral("Доставка"));
    // Return in the notes starts a new line, which the order stores as \r\n.
    QTest::keyClick(kit::child<QPlainTextEdit>(form, u"notesEdit"_s), Qt::Key_Return);
    kit::typeText(kit::child<QPlainTextEdit>(form, u"notesEdit"_s), QStringLiteral("утром"));
    kit::child<QPushButton>(form, u"notesNextButton"_s)->click();

    QCOMPARE(form->currentPage(), 3);
    AppData &data = *m_module->data;
    QCOMPARE(data.user().orders().recordCount(), 1);
    QCOMPARE(data.user().orderDetails().recordCount(), 2);
    // Saving on leaving page 3 moves the cart's two lines into the order details and empties the
    // cart.
    QVERIFY(data.cart().table().isEmpty());
    // The details point back at the saved order's id.
    QCOMPARE(data.user().orders().recId(), data.user().orderDetails().valueAt(0, u"ORDER_ID").toInt());
    QCOMPARE(data.user().orders().valueAt(0, u"NOTES").toString(), QStringLiteral("Доставка\r\nутром"));
    // 200 for the rouble line plus 1 × $10 at 30 = 300.
    QCOMPARE(data.user().orders().valueAt(0, u"Price").toString(), QStringLiteral("500,00 руб."));
    QVERIFY(kit::child<QPushButton>(form, u"sendButton"_s)->isDefault());
    // Page 4 is reached without any prompt.
    QVERIFY(m_script.shown.isEmpty());

    (send ? kit::child<QPushButton>(form, u"sendButton"_s) : kit::child<QPushButton>(form, u"laterButton"_s))->click();
    // Either button closes the wizard, and the order stays a single record.
    QVERIFY(!form->isVisible());
    QCOMPARE(data.user().orders().recordCount(), 1);
    QCOMPARE(data.user().orders().valueAt(0, u"NUMBER"), number);
    QCOMPARE(server.requests().size(), send ? 1 : 0);
    QCOMPARE(m_script.shown.size(), send ? 1 : 0);
    if (send)
        QCOMPARE(m_script.shown.at(0).text, message);
}

void TestOrderWizard::cancelSavesNoOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<int>("discountsRemembered");

    // Passing page 1 with Next remembers one Discounts record for the single line, even with no
    // discount set; cancelling on page 1 itself remembers none.
    QTest::newRow("page 1, Отмена") << 0 << false << 0;
    QTest::newRow("page 2, Отмена") << 1 << false << 1;
    QTest::newRow("page 3, title bar") << 2 << true << 1;
}

void TestOrderWizard::cancelSavesNoOrder()
{
    QFETCH(int, page);
    QFETCH(bool, closeBox);
    QFETCH(int, discountsRemembered);
    // A count of 2 shows that cancelling leaves the cart line exactly as it was.
    m_module->addToCart(kit::kRubItem, 2);
    OrderWizard *form = openWizard();
    for (int i = 0; i < page; ++i)
        kit::child<QPushButton>(form, kNextButtons[i])->click();

    if (closeBox) {
        // close() takes the path of the title bar's close box, which must reject like Cancel.
        form->close();
    } else {
        QPushButton *cancel[] = {kit::child<QPushButton>(form, u"cartCancelButton"_s),
                                 kit::child<QPushButton>(form, u"requisitesCancelButton"_s),
                                 kit::child<QPushButton>(form, u"notesCancelButton"_s)};
        cancel[page]->click();
    }
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    AppData &data = *m_module->data;
    QVERIFY(data.user().orders().isEmpty());
    QCOMPARE(data.cart().table().recordCount(), 1);
    QCOMPARE(data.cart().table().valueAt(0, u"Count").toInt(), 2);
    QCOMPARE(data.user().discounts().recordCount(), discountsRemembered);
}

void TestOrderWizard::handlerErrorKeepsWizardOpen()
{
    m_module->addToCart(kit::kRubItem);
    OrderWizard *form = openWizard();
    // Without its data folder the user data file cannot be written.
    QVERIFY(QDir(m_module->home.dataDir()).removeRecursively());

    // Writing the user data fails, the error is reported once, and the wizard still moves to page
    // 2 with the discount remembered in memory.
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(form->isVisible());
    QCOMPARE(form->currentPage(), 1);
    QCOMPARE(m_module->data->user().discounts().recordCount(), 1);
}

void TestOrderWizard::pageOneShowsTheTrueCountAndWantsOne()
{
    // A count of 0 is allowed on the price page; the wizard shows it as it is and
    // does not go on with it.
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    // The count is set to 0 in the cart table itself, so the wizard opens with 0 already stored.
    MemTable &cart = m_module->data->cart().table();
    cart.setCurrentRow(cart.findRow(u"ItemID", kit::kDollarItem));
    cart.edit();
    cart.setValue(u"Count", 0);
    cart.post();
    OrderWizard *form = openWizard();

    auto *editor =
        qobject_cast<QSpinBox *>(kit::cartGrid(form)->indexWidget(cartIndex(kit::kDollarItem, OrderWizard::CartCount)));
    QVERIFY(editor);
    QCOMPARE(editor->value(), 0);
    QCOMPARE(editor->text(), u"0"_s);
    // The editor's top is 99 999, the same limit the count rows of editorsWriteThroughAtOnce run
    // into.
    QCOMPARE(editor->maximum(), 99999);

    // Next refuses a count under 1: one prompt naming the line, and the cart page stays.
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    QCOMPARE(form->currentPage(), int(OrderWizard::Page1));
    QCOMPARE(m_script.shown.size(), 1);
    QCOMPARE(m_script.shown.last().text, u"Укажите количество не меньше 1: Энрофлоксацин 5%"_s);

    editor->setFocus();
    editor->selectAll();
    // Typing 2 is written through at once, so the next click passes without a new prompt.
    kit::typeText(editor, u"2"_s);
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    QCOMPARE(form->currentPage(), int(OrderWizard::Page2));
    QCOMPARE(m_script.shown.size(), 1);
}

void TestOrderWizard::withdrawnLinesAreMarkedAndAskedAbout_data()
{
    QTest::addColumn<int>("answer"); // Prompts::Answer
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("left");

    // Yes removes the withdrawn dollar line and goes to page 2; No keeps both lines on page 1.
    QTest::newRow("Yes removes them and goes on")
        << int(Prompts::Answer::Yes) << int(OrderWizard::Page2) << QList<int>{kit::kRubItem};
    QTest::newRow("No stays") << int(Prompts::Answer::No) << int(OrderWizard::Page1)
                              << QList<int>{kit::kRubItem, kit::kDollarItem};
}

void TestOrderWizard::withdrawnLinesAreMarkedAndAskedAbout()
{
    QFETCH(int, answer);
    QFETCH(int, page);
    QFETCH(QList<int>, left);
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem, 2);
    // A newer list without the dollar item: its record stays until the program ends.
    PriceSnapshot newer{u"1800000000"_s, {}};
    // The newer list holds only the rouble and agreement items.
    newer.items.insert(kit::kRubItem, PriceEntry{1, 200.0, {}});
    newer.items.insert(kit::kAgreementItem, PriceEntry{1, 0.0, {}});
    m_module->data->price().notePriceList(newer);
    OrderWizard *form = openWizard();

    const QModelIndex name = cartIndex(kit::kDollarItem, OrderWizard::CartName);
    // The withdrawn line is marked in its tooltip, accessible text, colour and shown name.
    QCOMPARE(name.data(Qt::ToolTipRole).toString(), u"снят с продажи"_s);
    QCOMPARE(name.data(Qt::AccessibleTextRole).toString(), u"Энрофлоксацин 5%, снят с продажи"_s);
    QVERIFY(name.data(Qt::ForegroundRole).isValid());
    QCOMPARE(name.data().toString(), u"Энрофлоксацин 5% (снят с продажи)"_s);
    // Its discounted subtotal shows a dash instead of an amount.
    QCOMPARE(cartIndex(kit::kDollarItem, OrderWizard::CartSubTotalDiscount).data().toString(), u"—"_s);
    // Lines still on sale get no foreground colour.
    QVERIFY(!cartIndex(kit::kRubItem, OrderWizard::CartName).data(Qt::ForegroundRole).isValid());
    // The sum counts the rouble line alone.
    QCOMPARE(kit::child<QLabel>(form, u"sumLabel"_s)->text(), u"200,00 руб."_s);

    // The answer to the next prompt is queued before Next is clicked.
    m_script.answers = {Prompts::Answer(answer)};
    kit::child<QPushButton>(form, u"cartNextButton"_s)->click();
    QCOMPARE(m_script.shown.size(), 1);
    QCOMPARE(m_script.shown.first().text, u"Эти товары сняты с продажи: Энрофлоксацин 5%.\nУдалить их из заказа?"_s);
    QCOMPARE(m_script.shown.first().buttons, Prompts::Buttons::YesNo);
    QCOMPARE(form->currentPage(), page);
    QList<int> ids;
    // Collects the remaining item ids in cart order.
    for (const CartLine &line : m_module->data->cart().lines())
        ids.append(line.itemId);
    QCOMPARE(ids, left);
}

QTEST_MAIN(TestOrderWizard)
#include "tst_orderwizard.moc"
