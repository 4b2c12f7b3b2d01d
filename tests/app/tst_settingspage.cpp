/*
 * Checks the settings page's four proxy edits and two buttons against user data: when the settings
 * row is created or edited, which port keys are refused, how a lone sign is rejected, how Escape
 * restores a field, the tab order and the pixel layout. Each test gets a fresh TestDataHome and
 * UserData from init(). showPage() builds the page over that data, and cleanup() tears down the
 * page, then the data, then the home. Error reports and beeps are routed by Application hooks into
 * m_errors and m_beeps, and the tests compare these counts.
 */
#include "ChildWidgets.h"
#include "app/Application.h"
#include "app/SettingsPage.h"
#include "data/UserData.h"
#include "support/data/TestEnv.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// Types any text, Cyrillic included, as key presses (keyClicks takes Latin-1 only).
static void typeText(QWidget *widget, const QString &text)
{
    // Each character goes out as one Click with Key_unknown and the character as its text, so the
    // edit gets a press and a release carrying that text. For example, "Порт" makes four clicks.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The settings page over user data of its own, in an active window so that the
// focus moves as it does for the user.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstChangeCreatesTheRow_data();
    void firstChangeCreatesTheRow();
    void laterChangesEditTheSameRow();
    void openEditIsNotSaved();
    void portKeys_data();
    void portKeys();
    void loneSignIsRefused_data();
    void loneSignIsRefused();
    void escapeRestoresField_data();
    void escapeRestoresField();
    void tabOrder();

    void frameLayout();

private:
    void showPage();
    QLineEdit *hostEdit() const { return child<QLineEdit>(m_page.get(), QStringLiteral("proxyHostEdit")); }
    QLineEdit *portEdit() const { return child<QLineEdit>(m_page.get(), QStringLiteral("proxyPortEdit")); }
    QLineEdit *loginEdit() const { return child<QLineEdit>(m_page.get(), QStringLiteral("proxyLoginEdit")); }
    QLineEdit *passwordEdit() const { return child<QLineEdit>(m_page.get(), QStringLiteral("proxyPasswordEdit")); }
    QPushButton *saveButton() const { return child<QPushButton>(m_page.get(), QStringLiteral("saveButton")); }
    QPushButton *cancelButton() const { return child<QPushButton>(m_page.get(), QStringLiteral("cancelButton")); }

    std::unique_ptr<TestDataHome> m_home;
    std::unique_ptr<UserData> m_data;
    std::unique_ptr<SettingsPage> m_page;
    QStringList m_errors;
    // Counts Application::beepHook calls; portKeys expects one beep for each refused key.
    int m_beeps = 0;
};

void TestSettingsPage::initTestCase()
{
    // The hooks are installed once for the whole run; init() clears what they collect before each
    // test.
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
    Application::beepHook = [this] { ++m_beeps; };
}

void TestSettingsPage::init()
{
    m_home = std::make_unique<TestDataHome>();
    m_data = std::make_unique<UserData>();
    m_data->openTables(UserData::tableNames());
    m_errors.clear();
    m_beeps = 0;
}

void TestSettingsPage::cleanup()
{
    // The page holds a pointer to m_data, so it must be destroyed before the data, and the data
    // before the home it lives in.
    m_page.reset();
    m_data.reset();
    m_home.reset();
}

void TestSettingsPage::showPage()
{
    m_page = std::make_unique<SettingsPage>(m_data.get());
    m_page->resize(500, 200);
    m_page->show();
    QApplication::setActiveWindow(m_page.get());
    // If the window never becomes active, QVERIFY fails the test and returns from showPage only;
    // the calling test then goes on with a page that has no focus.
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
}

void TestSettingsPage::firstChangeCreatesTheRow_data()
{
    QTest::addColumn<QString>("finish");
    QTest::addColumn<int>("rows");
    QTest::addColumn<MemTable::State>("state");
    QTest::addColumn<QString>("shownHost");

    // A row gives how the first change is finished, then the records expected, the table state and
    // the host text left in the edit. Leaving the field keeps the row in Insert without posting
    // it, and "Отмена" discards it and clears the edit.
    QTest::newRow("Сохранить") << QStringLiteral("save") << 1 << MemTable::State::Browse << QStringLiteral("proxy");
    QTest::newRow("Enter") << QStringLiteral("enter") << 1 << MemTable::State::Browse << QStringLiteral("proxy");
    QTest::newRow("Отмена") << QStringLiteral("cancel") << 0 << MemTable::State::Browse << QString();
    QTest::newRow("focus moved on") << QStringLiteral("leave") << 0 << MemTable::State::Insert
                                    << QStringLiteral("proxy");
}

void TestSettingsPage::firstChangeCreatesTheRow()
{
    QFETCH(QString, finish);
    QFETCH(int, rows);
    QFETCH(MemTable::State, state);
    QFETCH(QString, shownHost);
    showPage();
    MemTable &settings = m_data->settings();
    for (QLineEdit *e : {hostEdit(), portEdit(), loginEdit(), passwordEdit()})
        QVERIFY(e->text().isEmpty());

    hostEdit()->setFocus();
    typeText(hostEdit(), QStringLiteral("proxy"));
    // The page starts with no settings row, so the first typed character already puts the table
    // into Insert.
    QCOMPARE(settings.state(), MemTable::State::Insert);

    if (finish == u"save")
        QTest::mouseClick(saveButton(), Qt::LeftButton);
    else if (finish == u"enter")
        QTest::keyClick(hostEdit(), Qt::Key_Return);
    else if (finish == u"cancel")
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
    else
        loginEdit()->setFocus();
    // Lets the click, key or focus change take full effect before the table is checked.
    QCoreApplication::processEvents();

    QCOMPARE(settings.recordCount(), rows);
    QCOMPARE(settings.state(), state);
    QCOMPARE(hostEdit()->text(), shownHost);
    // With no record, valueAt(0) has no row to read, so the stored host is checked only when one
    // was posted.
    if (rows)
        QCOMPARE(settings.valueAt(0, u"HOST").toString(), shownHost);
    QVERIFY(m_errors.isEmpty());
}

void TestSettingsPage::laterChangesEditTheSameRow()
{
    showPage();
    MemTable &settings = m_data->settings();
    typeText(hostEdit(), QStringLiteral("proxy"));
    saveButton()->click();

    typeText(portEdit(), QStringLiteral("3128"));
    // The first save has already created the row, so the next change edits that row instead of
    // inserting a second one, and recordCount stays 1.
    QCOMPARE(settings.state(), MemTable::State::Edit);
    typeText(loginEdit(), QStringLiteral("user"));
    typeText(passwordEdit(), QStringLiteral("p@ss word"));
    saveButton()->click();

    QCOMPARE(settings.recordCount(), 1);
    QCOMPARE(settings.valueAt(0, u"HOST").toString(), QStringLiteral("proxy"));
    // The port is stored as the integer 3128, not as the typed text.
    QCOMPARE(settings.valueAt(0, u"PORT"), QVariant(3128));
    QCOMPARE(settings.valueAt(0, u"LOGIN").toString(), QStringLiteral("user"));
    // Shown masked, stored as typed.
    QCOMPARE(settings.valueAt(0, u"PASS").toString(), QStringLiteral("p@ss word"));
    QVERIFY(m_errors.isEmpty());
}

void TestSettingsPage::openEditIsNotSaved()
{
    // One stored row (host, port), so the page opens over an existing record in Browse.
    m_data->settings().replaceRecords({{QStringLiteral("old.proxy"), 8080}});
    showPage();
    QCOMPARE(hostEdit()->text(), QStringLiteral("old.proxy"));

    hostEdit()->setFocus();
    QTest::keyClick(hostEdit(), Qt::Key_End);
    typeText(hostEdit(), QStringLiteral(".new"));
    loginEdit()->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(m_data->settings().state(), MemTable::State::Edit);
    // Moving focus writes the text into the row's field, but the row stays in Edit and is not
    // posted.
    QCOMPARE(m_data->settings().value(u"HOST").toString(), QStringLiteral("old.proxy.new"));

    // save() writes the tables, and a fresh UserData loads them back. The unposted "old.proxy.new"
    // is missing from disk, and only the posted "old.proxy" is there.
    m_data->save();
    UserData reloaded;
    reloaded.openTables(UserData::tableNames());
    reloaded.load();
    QCOMPARE(reloaded.settings().recordCount(), 1);
    QCOMPARE(reloaded.settings().value(u"HOST").toString(), QStringLiteral("old.proxy"));
}

void TestSettingsPage::portKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");

    QTest::newRow("digits") << QStringLiteral("8080") << QStringLiteral("8080") << 0;
    QTest::newRow("signs") << QStringLiteral("+-1") << QStringLiteral("+-1") << 0;
    // One beep for each refused key: 'a' and 'x' give 2, blank, point and comma give 3, and the
    // four Cyrillic letters give 4 and leave the edit empty.
    QTest::newRow("letters between digits") << QStringLiteral("80a8x0") << QStringLiteral("8080") << 2;
    QTest::newRow("blank, point, comma") << QStringLiteral("3 1.2,8") << QStringLiteral("3128") << 3;
    QTest::newRow("cyrillic only") << QStringLiteral("Порт") << QString() << 4;
}

void TestSettingsPage::portKeys()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, beeps);
    showPage();

    typeText(portEdit(), typed);
    QCOMPARE(portEdit()->text(), shown);
    QCOMPARE(m_beeps, beeps);
    // A refused key changes nothing, so it does not start the settings row either.
    QCOMPARE(m_data->settings().isEditing(), !shown.isEmpty());
}

void TestSettingsPage::loneSignIsRefused_data()
{
    QTest::addColumn<QString>("sign");
    QTest::addColumn<bool>("bySave");

    QTest::newRow("+, edit left") << QStringLiteral("+") << false;
    QTest::newRow("-, edit left") << QStringLiteral("-") << false;
    QTest::newRow("+, Сохранить") << QStringLiteral("+") << true;
    QTest::newRow("-, Enter") << QStringLiteral("-") << true;
}

// A lone "+" or "-" is refused on leaving or saving: one error is reported, focus goes back to the
// port edit with the sign selected, and nothing is posted.
void TestSettingsPage::loneSignIsRefused()
{
    QFETCH(QString, sign);
    QFETCH(bool, bySave);
    showPage();
    QLineEdit *port = portEdit();

    port->setFocus();
    typeText(port, sign);
    // Both bySave rows save, "+" through the button and "-" through Enter in the port edit.
    if (bySave && sign == u"+")
        saveButton()->click();
    else if (bySave)
        QTest::keyClick(port, Qt::Key_Return);
    else
        hostEdit()->setFocus();
    QCoreApplication::processEvents();

    QCOMPARE(m_errors, QStringList{QStringLiteral("'%1' is not a valid integer value").arg(sign)});
    QCOMPARE(QApplication::focusWidget(), port);
    QCOMPARE(port->selectedText(), sign);
    QCOMPARE(m_data->settings().state(), MemTable::State::Insert);
    QCOMPARE(m_data->settings().recordCount(), 0);

    // Once the sign has a number the row can be saved.
    QTest::keyClick(port, Qt::Key_End);
    typeText(port, QStringLiteral("1"));
    saveButton()->click();
    // Still one error: "+1" and "-1" parse, so the save reports nothing new and stores 1 or -1.
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_data->settings().valueAt(0, u"PORT"), QVariant(sign == u"-" ? -1 : 1));
}

void TestSettingsPage::escapeRestoresField_data()
{
    QTest::addColumn<int>("editIndex");
    QTest::addColumn<QString>("stored");

    QTest::newRow("host") << 0 << QStringLiteral("old.proxy");
    QTest::newRow("port") << 1 << QStringLiteral("8080");
}

// Escape restores only the edit it is pressed in. For example, host "old.proxy77" goes back to
// "old.proxy", fully selected, while the port keeps its typed "80809" and the row stays in Edit.
void TestSettingsPage::escapeRestoresField()
{
    QFETCH(int, editIndex);
    QFETCH(QString, stored);
    m_data->settings().replaceRecords({{QStringLiteral("old.proxy"), 8080}});
    showPage();
    QLineEdit *edit = editIndex == 0 ? hostEdit() : portEdit();
    QLineEdit *other = editIndex == 0 ? portEdit() : hostEdit();

    // A change already made in the other edit is not touched.
    other->setFocus();
    typeText(other, QStringLiteral("9"));
    edit->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_End);
    typeText(edit, QStringLiteral("77"));
    QTest::keyClick(edit, Qt::Key_Escape);

    QCOMPARE(edit->text(), stored);
    QCOMPARE(edit->selectedText(), stored);
    QCOMPARE(other->text(), (editIndex == 0 ? QStringLiteral("8080") : QStringLiteral("old.proxy")) + u'9');
    QCOMPARE(m_data->settings().state(), MemTable::State::Edit);
}

// Starting from the host edit, five Tabs must visit login, then password, then port, then the
// buttons. Password is the right-hand edit of the second row, so the right column is walked
// bottom-up.
void TestSettingsPage::tabOrder()
{
    showPage();
    const QList<QWidget *> expected{hostEdit(), loginEdit(), passwordEdit(), portEdit(), cancelButton(), saveButton()};
    hostEdit()->setFocus();
    QList<QWidget *> visited{QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    QCOMPARE(visited, expected);
}

// Sizes are exact. Positions that depend on font metrics are only bounded from below.
void TestSettingsPage::frameLayout()
{
    showPage();
    auto *frame = child<QGroupBox>(m_page.get(), QStringLiteral("proxyBox"));
    QCOMPARE(frame->pos(), QPoint(8, 8));
    QVERIFY(frame->width() >= 409);
    QVERIFY(frame->height() >= 127);

    // Two rows of edits 27 pixels apart; the right column's edits share one left edge.
    QCOMPARE(hostEdit()->size(), QSize(140, 21));
    QCOMPARE(portEdit()->size(), QSize(53, 21));
    QCOMPARE(loginEdit()->size(), QSize(140, 21));
    QCOMPARE(passwordEdit()->size(), QSize(140, 21));
    QCOMPARE(loginEdit()->y() - hostEdit()->y(), 27);
    QCOMPARE(portEdit()->y(), hostEdit()->y());
    QCOMPARE(passwordEdit()->y(), loginEdit()->y());
    QCOMPARE(loginEdit()->x(), hostEdit()->x());
    QCOMPARE(passwordEdit()->x(), portEdit()->x());
    QVERIFY(hostEdit()->x() >= 56);
    QVERIFY(portEdit()->x() >= 259);
    QVERIFY(passwordEdit()->geometry().right() < frame->width() - 8);

    // Each label ends 6 pixels left of its edit and shows its whole text.
    const struct
    {
        const char *label;
        QLineEdit *edit;
    } pairs[] = {{"hostLabel", hostEdit()},
                 {"portLabel", portEdit()},
                 {"loginLabel", loginEdit()},
                 {"passwordLabel", passwordEdit()}};
    for (const auto &p : pairs) {
        auto *label = child<QLabel>(frame, QLatin1String(p.label));
        // right() is the last pixel of the label, so right()+1 is the first pixel past it, and 6
        // more must land on the edit. For example, a label over x 10..49 puts its edit at x 56.
        QCOMPARE(label->geometry().right() + 1 + 6, p.edit->x());
        QCOMPARE(label->y(), p.edit->y());
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), p.label);
    }

    // The wrapped text is shown whole, above the first row.
    auto *text = child<QLabel>(frame, QStringLiteral("proxyHint"));
    QCOMPARE(text->x(), 8);
    QCOMPARE(text->width(), frame->width() - 16);
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
    QVERIFY(text->geometry().bottom() < hostEdit()->y());
    // The first row sits 4 pixels below the hint's full wrapped height, but never above y 40. For
    // example, a hint at y 20 needing 30 pixels puts the host edit at max(40, 54) = 54.
    QCOMPARE(hostEdit()->y(), std::max(40, text->y() + text->heightForWidth(text->width()) + 4));

    // The buttons 8 pixels in from the frame's bottom right corner, 6 apart.
    QCOMPARE(cancelButton()->size(), QSize(75, 25));
    QCOMPARE(saveButton()->size(), QSize(75, 25));
    QCOMPARE(cancelButton()->geometry().right(), frame->width() - 1 - 8);
    QCOMPARE(cancelButton()->geometry().bottom(), frame->height() - 1 - 8);
    QCOMPARE(cancelButton()->x() - saveButton()->geometry().right() - 1, 6);
    QCOMPARE(saveButton()->y(), cancelButton()->y());
    QVERIFY(saveButton()->y() >= loginEdit()->geometry().bottom() + 1 + 6);

    // Widening the page moves nothing.
    const QRect before = frame->geometry();
    // A larger page must not stretch or move the frame, so its geometry is compared with the one
    // taken at 500x200.
    m_page->resize(900, 600);
    QCoreApplication::processEvents();
    QCOMPARE(frame->geometry(), before);
}

QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
