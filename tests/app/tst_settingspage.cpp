#include "ChildWidgets.h"
#include "app/Application.h"
#include "app/SettingsPage.h"
#include "data/dmData.h"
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
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The settings page over a data module of its own, in an active window so that the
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
    QLineEdit *DBEdit1() const { return child<QLineEdit>(m_page.get(), QStringLiteral("DBEdit1")); }
    QLineEdit *DBEdit2() const { return child<QLineEdit>(m_page.get(), QStringLiteral("DBEdit2")); }
    QLineEdit *DBEdit3() const { return child<QLineEdit>(m_page.get(), QStringLiteral("DBEdit3")); }
    QLineEdit *DBEdit4() const { return child<QLineEdit>(m_page.get(), QStringLiteral("DBEdit4")); }
    QPushButton *Button3() const { return child<QPushButton>(m_page.get(), QStringLiteral("Button3")); }
    QPushButton *Button4() const { return child<QPushButton>(m_page.get(), QStringLiteral("Button4")); }

    std::unique_ptr<TestDataHome> m_home;
    std::unique_ptr<TmData> m_data;
    std::unique_ptr<SettingsPage> m_page;
    QStringList m_errors;
    int m_beeps = 0;
};

void TestSettingsPage::initTestCase()
{
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
    Application::beepHook = [this] { ++m_beeps; };
}

void TestSettingsPage::init()
{
    m_home = std::make_unique<TestDataHome>();
    m_data = std::make_unique<TmData>();
    m_data->OpenTables(TmData::UserTables());
    m_errors.clear();
    m_beeps = 0;
}

void TestSettingsPage::cleanup()
{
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
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
}

void TestSettingsPage::firstChangeCreatesTheRow_data()
{
    QTest::addColumn<QString>("finish");
    QTest::addColumn<int>("rows");
    QTest::addColumn<MemTable::State>("state");
    QTest::addColumn<QString>("shownHost");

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
    MemTable &settings = *m_data->Settings;
    for (QLineEdit *e : {DBEdit1(), DBEdit2(), DBEdit3(), DBEdit4()})
        QVERIFY(e->text().isEmpty());

    DBEdit1()->setFocus();
    typeText(DBEdit1(), QStringLiteral("proxy"));
    QCOMPARE(settings.state(), MemTable::State::Insert);

    if (finish == u"save")
        QTest::mouseClick(Button3(), Qt::LeftButton);
    else if (finish == u"enter")
        QTest::keyClick(DBEdit1(), Qt::Key_Return);
    else if (finish == u"cancel")
        QTest::mouseClick(Button4(), Qt::LeftButton);
    else
        DBEdit3()->setFocus();
    QCoreApplication::processEvents();

    QCOMPARE(settings.recordCount(), rows);
    QCOMPARE(settings.state(), state);
    QCOMPARE(DBEdit1()->text(), shownHost);
    if (rows)
        QCOMPARE(settings.valueAt(0, u"HOST").toString(), shownHost);
    QVERIFY(m_errors.isEmpty());
}

void TestSettingsPage::laterChangesEditTheSameRow()
{
    showPage();
    MemTable &settings = *m_data->Settings;
    typeText(DBEdit1(), QStringLiteral("proxy"));
    Button3()->click();

    typeText(DBEdit2(), QStringLiteral("3128"));
    QCOMPARE(settings.state(), MemTable::State::Edit);
    typeText(DBEdit3(), QStringLiteral("user"));
    typeText(DBEdit4(), QStringLiteral("p@ss word"));
    Button3()->click();

    QCOMPARE(settings.recordCount(), 1);
    QCOMPARE(settings.valueAt(0, u"HOST").toString(), QStringLiteral("proxy"));
    QCOMPARE(settings.valueAt(0, u"PORT"), QVariant(3128));
    QCOMPARE(settings.valueAt(0, u"LOGIN").toString(), QStringLiteral("user"));
    // Shown masked, stored as typed.
    QCOMPARE(settings.valueAt(0, u"PASS").toString(), QStringLiteral("p@ss word"));
    QVERIFY(m_errors.isEmpty());
}

void TestSettingsPage::openEditIsNotSaved()
{
    m_data->Settings->replaceRecords({{QStringLiteral("old.proxy"), 8080}});
    showPage();
    QCOMPARE(DBEdit1()->text(), QStringLiteral("old.proxy"));

    DBEdit1()->setFocus();
    QTest::keyClick(DBEdit1(), Qt::Key_End);
    typeText(DBEdit1(), QStringLiteral(".new"));
    DBEdit3()->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(m_data->Settings->state(), MemTable::State::Edit);
    QCOMPARE(m_data->Settings->value(u"HOST").toString(), QStringLiteral("old.proxy.new"));

    m_data->SaveUserData();
    TmData reloaded;
    reloaded.OpenTables(TmData::UserTables());
    reloaded.LoadUserData();
    QCOMPARE(reloaded.Settings->recordCount(), 1);
    QCOMPARE(reloaded.Settings->value(u"HOST").toString(), QStringLiteral("old.proxy"));
}

void TestSettingsPage::portKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");

    QTest::newRow("digits") << QStringLiteral("8080") << QStringLiteral("8080") << 0;
    QTest::newRow("signs") << QStringLiteral("+-1") << QStringLiteral("+-1") << 0;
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

    typeText(DBEdit2(), typed);
    QCOMPARE(DBEdit2()->text(), shown);
    QCOMPARE(m_beeps, beeps);
    // A refused key changes nothing, so it does not start the settings row either.
    QCOMPARE(m_data->Settings->isEditing(), !shown.isEmpty());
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

void TestSettingsPage::loneSignIsRefused()
{
    QFETCH(QString, sign);
    QFETCH(bool, bySave);
    showPage();
    QLineEdit *port = DBEdit2();

    port->setFocus();
    typeText(port, sign);
    if (bySave && sign == u"+")
        Button3()->click();
    else if (bySave)
        QTest::keyClick(port, Qt::Key_Return);
    else
        DBEdit1()->setFocus();
    QCoreApplication::processEvents();

    QCOMPARE(m_errors, QStringList{QStringLiteral("'%1' is not a valid integer value").arg(sign)});
    QCOMPARE(QApplication::focusWidget(), port);
    QCOMPARE(port->selectedText(), sign);
    QCOMPARE(m_data->Settings->state(), MemTable::State::Insert);
    QCOMPARE(m_data->Settings->recordCount(), 0);

    // Once the sign has a number the row can be saved.
    QTest::keyClick(port, Qt::Key_End);
    typeText(port, QStringLiteral("1"));
    Button3()->click();
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_data->Settings->valueAt(0, u"PORT"), QVariant(sign == u"-" ? -1 : 1));
}

void TestSettingsPage::escapeRestoresField_data()
{
    QTest::addColumn<int>("editIndex");
    QTest::addColumn<QString>("stored");

    QTest::newRow("host") << 0 << QStringLiteral("old.proxy");
    QTest::newRow("port") << 1 << QStringLiteral("8080");
}

void TestSettingsPage::escapeRestoresField()
{
    QFETCH(int, editIndex);
    QFETCH(QString, stored);
    m_data->Settings->replaceRecords({{QStringLiteral("old.proxy"), 8080}});
    showPage();
    QLineEdit *edit = editIndex == 0 ? DBEdit1() : DBEdit2();
    QLineEdit *other = editIndex == 0 ? DBEdit2() : DBEdit1();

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
    QCOMPARE(m_data->Settings->state(), MemTable::State::Edit);
}

void TestSettingsPage::tabOrder()
{
    showPage();
    const QList<QWidget *> expected{DBEdit1(), DBEdit3(), DBEdit4(), DBEdit2(), Button4(), Button3()};
    DBEdit1()->setFocus();
    QList<QWidget *> visited{QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    QCOMPARE(visited, expected);
}

void TestSettingsPage::frameLayout()
{
    showPage();
    auto *frame = child<QGroupBox>(m_page.get(), QStringLiteral("GroupBox3"));
    QCOMPARE(frame->pos(), QPoint(8, 8));
    QVERIFY(frame->width() >= 409);
    QVERIFY(frame->height() >= 127);

    // Two rows of edits 27 pixels apart; the right column's edits share one left edge.
    QCOMPARE(DBEdit1()->size(), QSize(140, 21));
    QCOMPARE(DBEdit2()->size(), QSize(53, 21));
    QCOMPARE(DBEdit3()->size(), QSize(140, 21));
    QCOMPARE(DBEdit4()->size(), QSize(140, 21));
    QCOMPARE(DBEdit3()->y() - DBEdit1()->y(), 27);
    QCOMPARE(DBEdit2()->y(), DBEdit1()->y());
    QCOMPARE(DBEdit4()->y(), DBEdit3()->y());
    QCOMPARE(DBEdit3()->x(), DBEdit1()->x());
    QCOMPARE(DBEdit4()->x(), DBEdit2()->x());
    QVERIFY(DBEdit1()->x() >= 56);
    QVERIFY(DBEdit2()->x() >= 259);
    QVERIFY(DBEdit4()->geometry().right() < frame->width() - 8);

    // Each label ends 6 pixels left of its edit and shows its whole text.
    const struct
    {
        const char *label;
        QLineEdit *edit;
    } pairs[] = {{"Label1", DBEdit1()}, {"Label2", DBEdit2()}, {"Label3", DBEdit3()}, {"Label4", DBEdit4()}};
    for (const auto &p : pairs) {
        auto *label = child<QLabel>(frame, QLatin1String(p.label));
        QCOMPARE(label->geometry().right() + 1 + 6, p.edit->x());
        QCOMPARE(label->y(), p.edit->y());
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), p.label);
    }

    // The wrapped text is shown whole, above the first row.
    auto *text = child<QLabel>(frame, QStringLiteral("Label7"));
    QCOMPARE(text->x(), 8);
    QCOMPARE(text->width(), frame->width() - 16);
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
    QVERIFY(text->geometry().bottom() < DBEdit1()->y());
    QCOMPARE(DBEdit1()->y(), std::max(40, text->y() + text->heightForWidth(text->width()) + 4));

    // The buttons 8 pixels in from the frame's bottom right corner, 6 apart.
    QCOMPARE(Button4()->size(), QSize(75, 25));
    QCOMPARE(Button3()->size(), QSize(75, 25));
    QCOMPARE(Button4()->geometry().right(), frame->width() - 1 - 8);
    QCOMPARE(Button4()->geometry().bottom(), frame->height() - 1 - 8);
    QCOMPARE(Button4()->x() - Button3()->geometry().right() - 1, 6);
    QCOMPARE(Button3()->y(), Button4()->y());
    QVERIFY(Button3()->y() >= DBEdit3()->geometry().bottom() + 1 + 6);

    // Widening the page moves nothing.
    const QRect before = frame->geometry();
    m_page->resize(900, 600);
    QCoreApplication::processEvents();
    QCOMPARE(frame->geometry(), before);
}

QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
