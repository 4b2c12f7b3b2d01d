/*
 * Tests the requisites page and its dialog through real widgets. Each test builds a
 * RequisitesFixture, which puts rows straight into the user's requisites table, gives AppData
 * scripted prompts and shows a RequisitesPage. Dialogs are handled in one of two ways. Either the
 * script's requisites callback answers them, getting the table row to edit and returning whether
 * to save, or RequisitesDialog::editCurrentRow opens them for real and kit::whenModal drives them.
 * Assertions then read the table, the view's model and the script's list of shown prompts, so each
 * test checks both what the user saw and what was stored.
 */
#include "ChildWidgets.h"
#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/CardDelegate.h"
#include "app/CardListView.h"
#include "app/RequisitesDialog.h"
#include "app/RequisitesPage.h"
#include "app/TableModel.h"
#include "data/AppData.h"
#include "support/data/ScriptedPrompts.h"
#include "support/data/TestEnv.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Members are destroyed in reverse order, so the page goes first, then the data it was built on,
// and the script outlives the prompts that hold a pointer to it.
class RequisitesFixture
{
public:
    // Each name becomes one three-value row: a null first column, the name (or a null value for a
    // null QString) and a fixed city. An empty list leaves the table as it is instead of replacing
    // its records with nothing.
    explicit RequisitesFixture(const QStringList &names = {})
    {
        data = std::make_unique<AppData>();
        // The prompts point at the fixture's own script, so tests set script.requisites or
        // script.answers after construction and read script.shown afterwards.
        data->setPrompts(std::make_unique<ScriptedPrompts>(&script));
        // Rows as the user data file brings them: no dialog.
        std::vector<std::vector<QVariant>> rows;
        for (const QString &name : names)
            rows.push_back({QVariant(), name.isNull() ? QVariant() : QVariant(name), QStringLiteral("Москва")});
        if (!rows.empty())
            data->user().requisites().replaceRecords(std::move(rows));
        // The page has no parent; the 700x500 size is the one emptyPage checks its layout against.
        page = std::make_unique<RequisitesPage>(*data, nullptr);
        page->resize(700, 500);
    }

    // The lookups go by object name on every call, so they follow the page's current children.
    CardListView *view() const { return child<CardListView>(page.get(), QStringLiteral("cardView")); }
    QPushButton *addButton() const { return child<QPushButton>(page.get(), QStringLiteral("addButton")); }
    QAbstractItemModel *model() const { return view()->model(); }
    // qobject_cast gives null if the view's delegate is not a CardDelegate.
    CardDelegate *cards() const { return qobject_cast<CardDelegate *>(view()->itemDelegate()); }

    bool show()
    {
        page->show();
        return QTest::qWaitForWindowExposed(page.get());
    }
    // Clicks button `button` of card `row` where the delegate itself places it. It builds an
    // option from the view with the card's visual rect, asks placedButtons for each button index
    // and rectangle, and clicks that rectangle's centre. If the delegate places no such button,
    // the test fails.
    void clickCardButton(int row, int button)
    {
        CardListView *view = this->view();
        const QModelIndex idx = model()->index(row, 0);
        // Scrolling first keeps visualRect inside the viewport, so the click reaches the card.
        view->scrollTo(idx);
        QStyleOptionViewItem opt;
        opt.initFrom(view);
        opt.rect = view->visualRect(idx);
        const ButtonRow::Placed placed = cards()->placedButtons(opt, idx);
        for (const auto &[i, r] : placed) {
            if (i == button) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
                return;
            }
        }
        QFAIL("button not shown");
    }
    // Gives NAME of every record in table order; a record without NAME gives an empty string,
    // which compares equal to QString() in the expected lists.
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < data->user().requisites().recordCount(); ++r)
            out << data->user().requisites().valueAt(r, u"NAME").toString();
        return out;
    }

    TestDataHome home;
    ScriptedPrompts::Script script;
    std::unique_ptr<AppData> data;
    std::unique_ptr<RequisitesPage> page;
};

class TestRequisitesPage : public QObject
{
    Q_OBJECT

private slots:
    void emptyPage();
    void addThroughDialog_data();
    void addThroughDialog();
    void editThroughDialog_data();
    void editThroughDialog();
    void deleteAsks_data();
    void deleteAsks();
    void cardsShowTheRows();
    void errorOfAButtonIsReportedThere();
    void dialogChecksButNeverRefuses_data();
    void dialogChecksButNeverRefuses();
    void storedCardMarkedButUnchanged();
};

// Pins the layout: the add button at (3,3) and the view from y=45 filling the rest. For example,
// 700x500 gives a 700x455 view, and after resizing to 600x300 the view is 600x255.
void TestRequisitesPage::emptyPage()
{
    RequisitesFixture f;
    QVERIFY(f.show());
    QCOMPARE(f.view()->emptyText(), QStringLiteral("У Вас еще нет реквизитов"));
    QCOMPARE(f.view()->model()->rowCount(), 0);
    QCOMPARE(f.addButton()->text(), QStringLiteral("Добавить реквизиты"));
    QCOMPARE(f.addButton()->size(), QSize(171, 25));
    QVERIFY(f.addButton()->isDefault());
    QCOMPARE(f.addButton()->pos(), QPoint(3, 3));
    QCOMPARE(f.view()->geometry(), QRect(0, 45, 700, 500 - 45));
    // The cards follow the page's size.
    f.page->resize(600, 300);
    // Lets the resize reach the layout before the geometries are read.
    QCoreApplication::processEvents();
    QCOMPARE(f.view()->geometry(), QRect(0, 45, 600, 300 - 45));
    QCOMPARE(f.addButton()->pos(), QPoint(3, 3));
}

// Every row starts from one stored card; "after" is the NAME list expected once the dialog closes.
void TestRequisitesPage::addThroughDialog_data()
{
    QTest::addColumn<QString>("typed"); // null: nothing typed
    QTest::addColumn<bool>("save");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("saved") << QStringLiteral("ООО Ромашка") << true
                           << QStringList{QStringLiteral("ООО Старт"), QStringLiteral("ООО Ромашка")};
    QTest::newRow("cancelled adds nothing")
        << QStringLiteral("ООО Ромашка") << false << QStringList{QStringLiteral("ООО Старт")};
    QTest::newRow("empty row saved as it is")
        << QString() << true << QStringList{QStringLiteral("ООО Старт"), QString()};
}

void TestRequisitesPage::addThroughDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(QStringList, after);

    RequisitesFixture f({QStringLiteral("ООО Старт")});
    // Any inconsistent model signal while a row is added or dropped becomes a test failure.
    QAbstractItemModelTester tester(f.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(f.show());
    // The callback refuses any call that isn't a fresh insert with an empty NAME, so the test also
    // proves the page opens the dialog on a newly inserted row. A null `typed` leaves NAME unset.
    f.script.requisites = [&](MemTable &row) {
        if (row.state() != MemTable::State::Insert || !row.isNull(u"NAME"))
            return false;
        if (!typed.isNull())
            row.setValue(u"NAME", typed);
        return save;
    };
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    // Exactly one prompt was shown, and it was the requisites dialog.
    QCOMPARE(f.script.shown.size(), 1);
    QCOMPARE(f.script.shown.at(0).kind, QStringLiteral("requisites"));
    QCOMPARE(f.names(), after);
    QCOMPARE(f.model()->rowCount(), after.size());
    // Saved or cancelled, the table must end in Browse, so the insert was either posted or
    // dropped.
    QCOMPARE(f.data->user().requisites().state(), MemTable::State::Browse);
    if (save) // the row added is empty but for the name: the id stays null
        QVERIFY(f.data->user().requisites().valueAt(1, u"ID").isNull());
}

void TestRequisitesPage::editThroughDialog_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("saved") << 1 << true << QStringList{QStringLiteral("Первые"), QStringLiteral("Новое имя")};
    QTest::newRow("cancelled keeps the old name")
        << 1 << false << QStringList{QStringLiteral("Первые"), QStringLiteral("Вторые")};
    QTest::newRow("first card") << 0 << true << QStringList{QStringLiteral("Новое имя"), QStringLiteral("Вторые")};
}

void TestRequisitesPage::editThroughDialog()
{
    QFETCH(int, card);
    QFETCH(bool, save);
    QFETCH(QStringList, after);

    RequisitesFixture f({QStringLiteral("Первые"), QStringLiteral("Вторые")});
    QVERIFY(f.show());
    f.data->user().requisites().setCurrentRow(1 - card); // the other card is current before the click
    QString nameInDialog;
    // Only an Edit-state call is served. It records the NAME it was handed, so the comparison
    // below proves that the clicked card was edited, not the one that was current before.
    f.script.requisites = [&](MemTable &row) {
        if (row.state() != MemTable::State::Edit)
            return false;
        nameInDialog = row.asString(u"NAME");
        row.setValue(u"NAME", QStringLiteral("Новое имя"));
        return save;
    };
    f.clickCardButton(card, RequisitesPage::EditButton);
    // The dialog edited the clicked card's row.
    QCOMPARE(nameInDialog, card == 0 ? QStringLiteral("Первые") : QStringLiteral("Вторые"));
    QCOMPARE(f.names(), after);
    QCOMPARE(f.model()->index(card, 0).data().toString(), after.at(card));
    // The click also makes the clicked card current.
    QCOMPARE(f.data->user().requisites().currentRow(), card);
    QCOMPARE(f.data->user().requisites().state(), MemTable::State::Browse);
}

// "left" is the record count after answering. The null-name row expects a question with nothing
// between its words and the question mark.
void TestRequisitesPage::deleteAsks_data()
{
    QTest::addColumn<QString>("name"); // null: NAME has no value
    QTest::addColumn<QString>("how"); // "mouse" or "key"
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("left");

    const int yes = int(Prompts::Answer::Yes);
    const int no = int(Prompts::Answer::No);
    QTest::newRow("yes deletes") << QStringLiteral("ООО Ромашка") << "mouse" << yes
                                 << QStringLiteral("Удалить реквизиты ООО Ромашка?") << 1;
    QTest::newRow("no keeps the card") << QStringLiteral("ООО Ромашка") << "mouse" << no
                                       << QStringLiteral("Удалить реквизиты ООО Ромашка?") << 2;
    QTest::newRow("no name") << QString() << "mouse" << yes << QStringLiteral("Удалить реквизиты ?") << 1;
    QTest::newRow("delete key on the focused card")
        << QStringLiteral("ИП Петров") << "key" << yes << QStringLiteral("Удалить реквизиты ИП Петров?") << 1;
}

void TestRequisitesPage::deleteAsks()
{
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(int, left);

    // The card to delete is always the second one, while first() makes the first current. Deletion
    // must therefore act on the clicked or focused card, and the first name must survive.
    RequisitesFixture f({QStringLiteral("Остаются"), name});
    QVERIFY(f.show());
    f.data->user().requisites().first();
    // The single scripted answer goes to the confirmation; the script records its text, caption,
    // icon and buttons.
    f.script.answers = {Prompts::Answer(answer)};
    if (how == u"mouse") {
        f.clickCardButton(1, RequisitesPage::DeleteButton);
    } else {
        // Keyboard path: focus and current index on the second card, then Delete.
        CardListView *view = f.view();
        view->setFocus();
        view->setCurrentIndex(f.model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Delete);
    }
    QCOMPARE(f.script.shown.size(), 1);
    const ScriptedPrompts::Shown &asked = f.script.shown.at(0);
    QCOMPARE(asked.kind, QStringLiteral("message"));
    QCOMPARE(asked.text, question);
    QCOMPARE(asked.caption, QString());
    QCOMPARE(asked.icon, Prompts::Icon::Question);
    QCOMPARE(asked.buttons, Prompts::Buttons::YesNo);
    QCOMPARE(f.data->user().requisites().recordCount(), left);
    QCOMPARE(f.names().first(), QStringLiteral("Остаются"));
    QCOMPARE(f.model()->rowCount(), left);
}

// Checks the delegate's captions and button texts, the card geometry and the accessible text that
// joins a caption to its value.
void TestRequisitesPage::cardsShowTheRows()
{
    RequisitesFixture f({QStringLiteral("Первые"), QStringLiteral("Вторые")});
    QVERIFY(f.show());
    CardDelegate *cards = f.cards();
    QStringList captions;
    for (const CardDelegate::Row &r : cards->rows())
        captions << r.caption;
    QCOMPARE(captions,
             (QStringList{QStringLiteral("Наименование юр. лица"), QStringLiteral("Юридический адрес"),
                          QStringLiteral("Почтовый адрес"), QStringLiteral("ИНН"), QStringLiteral("КПП"),
                          QStringLiteral("Телефон"), QStringLiteral("E-mail")}));
    QCOMPARE(cards->buttons().buttons.at(0).text, QStringLiteral("Изменить"));
    QCOMPARE(cards->buttons().buttons.at(1).text, QStringLiteral("Удалить"));
    // Cards are 550 wide, one under another, 10 pixels apart.
    CardListView *view = f.view();
    const QRect first = cards->cardRect(view->visualRect(f.model()->index(0, 0)));
    const QRect second = cards->cardRect(view->visualRect(f.model()->index(1, 0)));
    QCOMPARE(first.width(), 550);
    QCOMPARE(second.left(), first.left());
    // QRect::bottom() is top + height - 1, so the gap is second.top - first.bottom - 1. For
    // example, bottom 99 and top 110 give 10 free pixels.
    QCOMPARE(second.top() - first.bottom() - 1, 10);
    QVERIFY(f.model()->index(0, 0).data(Qt::AccessibleTextRole).toString().contains(u"Наименование юр. лица: Первые"));
}

void TestRequisitesPage::errorOfAButtonIsReportedThere()
{
    // A closed table refuses the append; the report comes from the page's handler,
    // not from an exception unwinding through the event loop.
    RequisitesFixture f;
    QVERIFY(f.show());
    QStringList reports;
    // The hook is a static that collects reports. It is reset before any assertion, because a
    // failing QCOMPARE returns at once and would leave it pointing at this stack frame.
    Application::errorReportHook = [&reports](const QString &text) { reports.append(text); };
    f.data->user().requisites().close();
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    Application::errorReportHook = nullptr;
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.at(0).contains(u"closed dataset"), qPrintable(reports.at(0)));
    // The append failed before any dialog, so no prompt was shown.
    QCOMPARE(f.script.shown.size(), 0);
}

// What the dialog shows of a checked field: its warning sign, its note, and the reason
// as tooltip and accessible description. Empty when the field is not marked.
static QString markOf(RequisitesDialog *dialog, const QString &field)
{
    auto *edit = child<QLineEdit>(dialog, QStringLiteral("edit_") + field);
    auto *mark = child<QAction>(dialog, QStringLiteral("mark_") + field);
    auto *note = child<QLabel>(dialog, QStringLiteral("note_") + field);
    // Neither part visible means unmarked. Any disagreement between sign, note, field tooltip,
    // accessible description and mark tooltip gives "<shown in part>", so a half-applied mark
    // never equals a reason.
    if (!mark->isVisible() && !note->isVisible())
        return QString();
    if (!mark->isVisible() || !note->isVisible() || note->text().isEmpty() || edit->toolTip() != note->text() ||
        edit->accessibleDescription() != note->text() || mark->toolTip() != note->text())
        return QStringLiteral("<shown in part>");
    return note->text();
}

// Wrong values stay savable. Each marked case has a Yes variant that posts, and some have an Enter
// variant where the default No keeps the dialog open and posts nothing.
void TestRequisitesPage::dialogChecksButNeverRefuses_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason"); // the mark; empty: none
    QTest::addColumn<QString>("answer"); // to "Сохранить с ошибками?": "yes", "enter" (the default); empty: not asked
    QTest::addColumn<bool>("posted");

    const QString innDigits = QStringLiteral("ИНН состоит из 10 или 12 цифр");
    const QString innCheck = QStringLiteral("Неверные контрольные цифры ИНН");
    const QString kpp =
        QStringLiteral("КПП состоит из 9 цифр (5-й и 6-й знаки могут быть заглавными латинскими буквами)");
    const QString email = QStringLiteral("Адрес почты пишется как имя@домен, например info@example.ru");
    QTest::newRow("right ИНН: saved without a question")
        << u"INN"_s << u"7707083893"_s << QString() << QString() << true;
    QTest::newRow("right 12-digit ИНН") << u"INN"_s << u"500100732259"_s << QString() << QString() << true;
    QTest::newRow("ИНН check digit wrong, Yes saves it as typed")
        << u"INN"_s << u"7707083894"_s << innCheck << u"yes"_s << true;
    QTest::newRow("ИНН check digit wrong, Enter answers No: back to the dialog")
        << u"INN"_s << u"7707083894"_s << innCheck << u"enter"_s << false;
    QTest::newRow("ИНН of 11 digits, Yes") << u"INN"_s << u"77070838931"_s << innDigits << u"yes"_s << true;
    QTest::newRow("КПП with letters: no question") << u"KPP"_s << u"7736AB001"_s << QString() << QString() << true;
    QTest::newRow("КПП of 8 digits, Yes") << u"KPP"_s << u"77360100"_s << kpp << u"yes"_s << true;
    QTest::newRow("КПП of 8 digits, No") << u"KPP"_s << u"77360100"_s << kpp << u"enter"_s << false;
    QTest::newRow("e-mail: no question") << u"EMAIL"_s << u"vet@example.ru"_s << QString() << QString() << true;
    QTest::newRow("e-mail without @, Yes") << u"EMAIL"_s << u"vet.example.ru"_s << email << u"yes"_s << true;
    QTest::newRow("nothing typed: no question") << u"INN"_s << QString() << QString() << QString() << true;
}

void TestRequisitesPage::dialogChecksButNeverRefuses()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(QString, answer);
    QFETCH(bool, posted);

    RequisitesFixture f;
    QVERIFY(f.show());
    RequisitesDialog dialog(&f.data->user(), f.page.get());
    // The script hands over to the real dialog; editCurrentRow shows it modally, and the whenModal
    // handler below drives it.
    f.script.requisites = [&dialog](MemTable &) { return dialog.editCurrentRow(); };

    bool dialogSeen = false;
    bool asked = false;
    QString markAfterTyping;
    QString markAfterNo = QStringLiteral("<not seen>");
    QString question;
    bool noByDefault = false;
    kit::whenModal<RequisitesDialog>(this, &dialogSeen, [&](RequisitesDialog *d) {
        auto *edit = child<QLineEdit>(d, QStringLiteral("edit_") + field);
        kit::typeText(child<QLineEdit>(d, QStringLiteral("edit_NAME")), QStringLiteral("ООО Проверка"));
        d->activateWindow();
        // Typing needs the dialog active. If it never becomes so, rejecting closes it instead of
        // blocking, and the comparisons below then fail.
        if (!QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }))
            return d->reject();
        edit->setFocus();
        kit::typeText(edit, typed);
        // Marked once the field is left.
        QTest::keyClick(edit, Qt::Key_Tab);
        markAfterTyping = markOf(d, field);
        if (!markAfterTyping.isEmpty() && field == u"INN") {
            // A picture is saved only when the environment variable names a folder.
            if (const QString shots = qEnvironmentVariable("DRAVOLIN_SCREENSHOTS"); !shots.isEmpty())
                d->grab().save(shots + QStringLiteral("/inn-marked.png"));
        }
        // This handler is registered before the save click, because the question box is modal and
        // opens inside that click.
        kit::whenModal<QMessageBox>(this, &asked, [&](QMessageBox *box) {
            question = box->text();
            // Records whether Enter will pick No, which the test requires to be the default.
            noByDefault = box->defaultButton() == box->button(QMessageBox::No);
            if (answer == u"yes")
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, Qt::Key_Return);
        });
        child<QPushButton>(d, QStringLiteral("saveButton"))->click();
        // A dialog still visible after saving means the question was answered No; the mark is read
        // then, and cancel closes the dialog.
        if (d->isVisible()) {
            // Still there after No, the field still marked and its text as typed.
            markAfterNo = edit->text() == typed ? markOf(d, field) : QStringLiteral("<text changed>");
            child<QPushButton>(d, QStringLiteral("cancelButton"))->click();
        }
    });
    QTest::mouseClick(f.addButton(), Qt::LeftButton);

    QVERIFY(dialogSeen);
    QCOMPARE(markAfterTyping, reason);
    QCOMPARE(asked, !answer.isEmpty());
    if (asked) {
        QCOMPARE(question, QStringLiteral("Сохранить с ошибками?"));
        QVERIFY(noByDefault);
    }
    if (!posted)
        QCOMPARE(markAfterNo, reason);
    MemTable &requisites = f.data->user().requisites();
    QCOMPARE(requisites.state(), MemTable::State::Browse);
    // The table started empty, so a run that never posted leaves no record.
    QCOMPARE(requisites.recordCount(), posted ? 1 : 0);
    if (posted) {
        // Saved exactly as typed.
        QCOMPARE(requisites.valueAt(0, u"NAME").toString(), QStringLiteral("ООО Проверка"));
        // The value is stored exactly as typed, with nothing normalised. A null `typed` reads back
        // as an empty string.
        QCOMPARE(requisites.valueAt(0, field).toString(), typed);
    }
}

void TestRequisitesPage::storedCardMarkedButUnchanged()
{
    // A card stored with a wrong ИНН and a short КПП shows both at fault when opened;
    // cancelling leaves it exactly as it was.
    RequisitesFixture f({QStringLiteral("ООО Старое")});
    MemTable &requisites = f.data->user().requisites();
    // The values are written straight into the table, past the dialog's checks, so the card holds
    // values the dialog will mark when opened.
    requisites.edit();
    requisites.setValue(u"INN", QStringLiteral("5406123456"));
    requisites.setValue(u"KPP", QStringLiteral("5406"));
    requisites.setValue(u"EMAIL", QStringLiteral("vet@example.ru"));
    requisites.post();
    QVERIFY(f.show());
    RequisitesDialog dialog(&f.data->user(), f.page.get());
    f.script.requisites = [&dialog](MemTable &) { return dialog.editCurrentRow(); };

    bool seen = false;
    QStringList marks;
    kit::whenModal<RequisitesDialog>(this, &seen, [&](RequisitesDialog *d) {
        for (const QString &field : {QStringLiteral("INN"), QStringLiteral("KPP"), QStringLiteral("EMAIL")})
            marks << markOf(d, field);
        child<QPushButton>(d, QStringLiteral("cancelButton"))->click();
    });
    // The first card is edited through the page's own button, and the real dialog opens on it.
    f.clickCardButton(0, RequisitesPage::EditButton);

    QVERIFY(seen);
    QCOMPARE(marks,
             (QStringList{QStringLiteral("Неверные контрольные цифры ИНН"),
                          QStringLiteral("КПП состоит из 9 цифр (5-й и 6-й знаки могут быть заглавными "
                                         "латинскими буквами)"),
                          QString()}));
    // Cancelling must not rewrite the stored values, even though the dialog marks them.
    QCOMPARE(requisites.valueAt(0, u"INN").toString(), QStringLiteral("5406123456"));
    QCOMPARE(requisites.valueAt(0, u"KPP").toString(), QStringLiteral("5406"));
    QCOMPARE(requisites.state(), MemTable::State::Browse);
}

// QTEST_MAIN creates the application object and runs every private slot in order; the moc include
// supplies the Q_OBJECT code for this class, which is declared only in this source file.
QTEST_MAIN(TestRequisitesPage)
#include "tst_requisitespage.moc"
