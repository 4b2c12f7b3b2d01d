/*
 * Checks that a TableModel over MemTable records, and the PriceTreeModel grouping built on top of
 * it, show every table change to views as correctly paired model signals. It also checks roles,
 * edits and error reports, the link between a view's current index and the table's current row,
 * and how the button and text delegates dispatch clicks and paint. Fixture builds a Groups table
 * and a People table whose GROUP_NAME is looked up in Groups, and returns a three-column model
 * over People. ModelLog records each insert, remove and reset together with what a view could read
 * at that moment. Most tests wrap every model in a fatal QAbstractItemModelTester, so an
 * inconsistent signal sequence fails at once.
 */
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/CellDelegate.h"
#include "app/GridTableView.h"
#include "app/PriceTreeModel.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/AppData.h"
#include "data/AppError.h"
#include "data/MemTable.h"
#include "data/PriceList.h"
#include "data/TableStream.h"
#include "data/TableWalk.h"
#include "data/ViewsSuspended.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

// A small table of people with a looked-up group name, like Items and Categories.
class Fixture
{
public:
    // Groups is built and opened first because People's lookup field is given a pointer to it.
    // Groups gets an index on ID, the key field that the lookup uses.
    Fixture()
    {
        groups = std::make_unique<MemTable>(QStringLiteral("Groups"));
        groups->addField(FieldDef::data(QStringLiteral("ID"), FieldType::Integer));
        groups->addField(FieldDef::data(QStringLiteral("NAME"), FieldType::String, 50));
        groups->addIndex(u"ID");
        groups->open();

        people = std::make_unique<MemTable>(QStringLiteral("People"));
        people->addField(FieldDef::data(QStringLiteral("ID"), FieldType::Integer));
        people->addField(FieldDef::data(QStringLiteral("GROUP_ID"), FieldType::Integer));
        people->addField(FieldDef::data(QStringLiteral("NAME"), FieldType::String, 50));
        people->addField(FieldDef::data(QStringLiteral("AGE"), FieldType::Integer));
        // GROUP_NAME is a lookup field, not stored data. Its arguments name the Groups table, the
        // local key GROUP_ID, the key ID in Groups and the NAME it yields. A person whose GROUP_ID
        // has no match (99 or null in groupsByLookedUpValue) ends up in the group with an empty
        // name.
        people->addField(FieldDef::lookup(QStringLiteral("GROUP_NAME"), FieldType::String, 50, groups.get(),
                                          QStringLiteral("GROUP_ID"), QStringLiteral("ID"), QStringLiteral("NAME")));
        people->open();
    }

    // Appends and posts a whole row, so a listener sees one finished record rather than a
    // half-filled one.
    void group(int id, const QString &name)
    {
        groups->append();
        groups->setValue(u"ID", id);
        groups->setValue(u"NAME", name);
        groups->post();
    }
    // group is a QVariant so a person can be given a null group id, as "Без группы" is. Every call
    // posts, so the table reports one appended row per person.
    void person(int id, QVariant group, const QString &name, int age)
    {
        people->append();
        people->setValue(u"ID", id);
        people->setValue(u"GROUP_ID", group);
        people->setValue(u"NAME", name);
        people->setValue(u"AGE", age);
        people->post();
    }

    // Returns a new model that the caller owns, with three columns: NAME at index 0 (read-only),
    // AGE at index 1 (editable, width 40) and a button column at index 2 (width 60). The tests
    // address cells by these indexes.
    std::unique_ptr<TableModel> model()
    {
        auto name = TableModel::Column::ofField(QStringLiteral("NAME"), QStringLiteral("Имя"));
        auto age = TableModel::Column::ofField(QStringLiteral("AGE"), QStringLiteral("Возраст"), 40);
        age.editable = true;
        // A null AGE shows as empty text, while a value of 30 shows as "30 лет". The raw value is
        // still available through RawValueRole.
        age.displayText = [](int, const QVariant &v) { return v.isValid() ? v.toString() + u" лет" : QString(); };
        auto buttons = TableModel::Column::ofButtons(60);
        // Odd ids hide the first button, so only the second one shows.
        buttons.buttonMask = [this](int row) {
            // The mask reads ID from the given table row each time it is asked, so it follows the
            // record and not a fixed row. For example, ID 2 gives 2 % 2 == 0 and so the mask 0b11,
            // while ID 1 gives 0b10.
            return people->valueAt(row, u"ID").toInt() % 2 ? quint32(0b10) : quint32(0b11);
        };
        // rolesAndWriteThrough reads this text back through Qt::AccessibleTextRole on column 2.
        buttons.accessibleText = [](int) { return QStringLiteral("Действия"); };
        return std::make_unique<TableModel>(people.get(), QList<TableModel::Column>{name, age, buttons});
    }

    // groups is declared before people, so people is destroyed first and never outlives the table
    // its lookup field points to.
    std::unique_ptr<MemTable> groups;
    std::unique_ptr<MemTable> people;
};

// Lists the display text of column 0 for each row under parent. With the default parent it gives
// the top-level rows, which are the group captions of a tree. With a group index it gives that
// group's items.
static QStringList names(const QAbstractItemModel &m, const QModelIndex &parent = {})
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r)
        out << m.index(r, 0, parent).data().toString();
    return out;
}

// Reads NAME straight from the table in record order. This is the order the flat model must
// reproduce.
static QStringList tableNames(const MemTable &t)
{
    QStringList out;
    for (int r = 0; r < t.recordCount(); ++r)
        out << t.valueAt(r, u"NAME").toString();
    return out;
}

class TestTableModel : public QObject
{
    Q_OBJECT

private slots:
    void followsTableChanges_data();
    void followsTableChanges();
    void changesArePairedWhileRowsCanBeRead_data();
    void changesArePairedWhileRowsCanBeRead();
    void priceImportIsOneReset();
    void failedWriteIsReportedAndModelStaysInStep_data();
    void failedWriteIsReportedAndModelStaysInStep();
    void rolesAndWriteThrough();
    void cursorFollowsBothWays();
    void cursorThroughSortProxy();
    void focusSkipsUnfocusableCells();
    void groupsByLookedUpValue();
    void groupsFollowTables();
    void sortingInsideGroups();
    void buttonCellsDispatchByIndex_data();
    void buttonCellsDispatchByIndex();
    void failingClickIsReported_data();
    void failingClickIsReported();
    void cellTextLooksLikeQtText_data();
    void cellTextLooksLikeQtText();
};

// Each row names one table operation. The test then only requires that the model's rows match the
// table afterwards, while the tester checks every signal along the way.
void TestTableModel::followsTableChanges_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("append") << "append";
    QTest::newRow("delete first") << "deleteFirst";
    QTest::newRow("delete middle") << "deleteMiddle";
    QTest::newRow("delete last") << "deleteLast";
    QTest::newRow("edit and post") << "editPost";
    QTest::newRow("edit and cancel") << "editCancel";
    QTest::newRow("append and cancel") << "appendCancel";
    QTest::newRow("close") << "close";
    QTest::newRow("changes while suspended") << "suspended";
}

void TestTableModel::followsTableChanges()
{
    QFETCH(QString, operation);
    // Three people in one group, so deletes at the first, middle and last row are all possible.
    Fixture f;
    f.person(1, 1, QStringLiteral("Анна"), 30);
    f.person(2, 1, QStringLiteral("Борис"), 40);
    f.person(3, 1, QStringLiteral("Вера"), 50);
    auto model = f.model();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    MemTable &t = *f.people;
    if (operation == u"append") {
        f.person(4, 1, QStringLiteral("Глеб"), 20);
    } else if (operation == u"deleteFirst") {
        t.first();
        t.remove();
    } else if (operation == u"deleteMiddle") {
        t.setCurrentRow(1);
        t.remove();
    } else if (operation == u"deleteLast") {
        t.last();
        t.remove();
    } else if (operation == u"editPost" || operation == u"editCancel") {
        t.setCurrentRow(1);
        t.edit();
        t.setValue(u"NAME", QStringLiteral("Богдан"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Богдан")); // the buffer shows while editing
        // After a cancel the row must show "Борис" again, which proves that the edit buffer did
        // not leak into the stored value.
        operation == u"editPost" ? t.post() : t.cancel();
    } else if (operation == u"appendCancel") {
        t.append();
        t.setValue(u"NAME", QStringLiteral("Гость"));
        // A record that is appended but not yet posted is not a model row yet: the count stays at
        // 3 until post or cancel.
        QCOMPARE(model->rowCount(), 3);
        t.cancel();
    } else if (operation == u"close") {
        t.close();
    } else if (operation == u"suspended") {
        // Both the added and the removed row happen while notifications are off. The model must
        // still match the table once enableControls runs.
        t.disableControls();
        f.person(4, 1, QStringLiteral("Глеб"), 20);
        t.first();
        t.remove();
        t.enableControls();
    }
    QCOMPARE(names(*model), tableNames(t));
}

// Writes down what a model tells its views, with what a view could read then: the
// row count and, for the rows concerned (the first row for resets), their names.
class ModelLog
{
public:
    // Every connection uses owner as its context, so all of them go away when owner is destroyed.
    // The before-insert and after-remove signals pass read=false because the rows concerned do not
    // exist at that moment.
    ModelLog(const QAbstractItemModel *model, QObject *owner) : m_model(model)
    {
        using M = QAbstractItemModel;
        // Builds one slot per signal, which notes the signal's label and whether the rows it names
        // may be read.
        auto rows = [this](const char *what, bool read) {
            return [this, what, read](const QModelIndex &parent, int first, int last) {
                note(what, parent, first, last, read);
            };
        };
        QObject::connect(model, &M::rowsAboutToBeInserted, owner, rows("about-insert", false));
        QObject::connect(model, &M::rowsInserted, owner, rows("insert", true));
        QObject::connect(model, &M::rowsAboutToBeRemoved, owner, rows("about-remove", true));
        QObject::connect(model, &M::rowsRemoved, owner, rows("remove", false));
        // A reset has no row range: it is noted with row 0 and read=true, so the line carries the
        // first row's name if there is one.
        QObject::connect(model, &M::modelAboutToBeReset, owner, [this] { note("about-reset", {}, 0, 0, true); });
        QObject::connect(model, &M::modelReset, owner, [this] { note("reset", {}, 0, 0, true); });
    }
    QStringList lines;

private:
    // Turns one signal into one line. Example: rowsInserted under the group "Собаки" at row 2,
    // with three items then present, gives "insert Собаки:2 n=3 Глеб". A top-level insert at row 3
    // gives "insert 3 n=4 Глеб".
    void note(const char *what, const QModelIndex &parent, int first, int last, bool read)
    {
        QString line = QString::fromLatin1(what);
        if (parent.isValid())
            line += u' ' + parent.data().toString() + u':';
        else
            line += u' ';
        // Reset lines drop the parent and range part and keep only the label, so they read like
        // "about-reset n=3 Анна".
        if (line.contains(u"reset"))
            line = QString::fromLatin1(what);
        else
            line += first == last ? QString::number(first) : u"%1-%2"_s.arg(first).arg(last);
        // n is the row count under parent when the signal arrives. This count is what tells the
        // before and after signals apart.
        line += u" n=%1"_s.arg(m_model->rowCount(parent));
        // The name is added only when the rows may be read and the row exists. After "remove 0" on
        // a three-row table the line is "remove 0 n=2", with no name.
        if (read && m_model->rowCount(parent) > first)
            line += u' ' + m_model->index(first, 0, parent).data().toString();
        lines << line;
    }
    // Not owned: the model must outlive the log, or at least stop emitting before the log goes
    // away.
    const QAbstractItemModel *m_model;
};

void TestTableModel::changesArePairedWhileRowsCanBeRead_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("model");
    QTest::addColumn<QStringList>("tree");

    // The people are Анна and Борис (dogs) and Вера (a cat); the cats' group shows first.
    const QStringList reset{u"about-reset n=3 Анна"_s, u"reset n=0"_s};
    // The tree's top level holds groups, not people, so a reset reports two groups with Кошки
    // first.
    const QStringList treeReset{u"about-reset n=2 Кошки"_s, u"reset n=0"_s};
    // Глеб joins group 1. The flat model inserts at row 3, while the tree inserts under Собаки at
    // row 2, after Анна and Борис.
    QTest::newRow("append to a group") << "append" << QStringList{u"about-insert 3 n=3"_s, u"insert 3 n=4 Глеб"_s}
                                       << QStringList{u"about-insert Собаки:2 n=2"_s, u"insert Собаки:2 n=3 Глеб"_s};
    // Глеб's group 3 (Птицы) has no group row yet, so the tree resets instead of inserting. It
    // ends with three groups, Кошки still first.
    QTest::newRow("append making a group")
        << "appendNewGroup" << QStringList{u"about-insert 3 n=3"_s, u"insert 3 n=4 Глеб"_s}
        << QStringList{u"about-reset n=2 Кошки"_s, u"reset n=3 Кошки"_s};
    QTest::newRow("delete from a group") << "deleteFirst"
                                         << QStringList{u"about-remove 0 n=3 Анна"_s, u"remove 0 n=2"_s}
                                         << QStringList{u"about-remove Собаки:0 n=2 Анна"_s, u"remove Собаки:0 n=1"_s};
    // Removing Вера empties Кошки. The tree resets to the single group Собаки rather than removing
    // one item and one group.
    QTest::newRow("delete the last of a group")
        << "deleteLast" << QStringList{u"about-remove 2 n=3 Вера"_s, u"remove 2 n=2"_s}
        << QStringList{u"about-reset n=2 Кошки"_s, u"reset n=1 Собаки"_s};
    // A row that was never posted was never announced, so cancelling it or deleting it while
    // inserting must emit nothing.
    QTest::newRow("insert cancelled") << "appendCancel" << QStringList{} << QStringList{};
    QTest::newRow("delete while inserting") << "appendDelete" << QStringList{} << QStringList{};
    // An edit that was posted changes no row count, so none of the logged signals fire.
    QTest::newRow("edit posted") << "editPost" << QStringList{} << QStringList{};
    QTest::newRow("close") << "close" << reset << treeReset;
    // The table is closed before the model exists. Opening it announces a reset that finds no rows
    // on either side, because closing dropped the fixture's records.
    QTest::newRow("open") << "open" << QStringList{u"about-reset n=0"_s, u"reset n=0"_s}
                          << QStringList{u"about-reset n=0"_s, u"reset n=0"_s};
    // The three old rows can still be read at about-reset. After the reset only Зоя is left, and
    // her GROUP_ID 1 puts her under Собаки.
    QTest::newRow("load from a stream") << "load" << QStringList{u"about-reset n=3 Анна"_s, u"reset n=1 Зоя"_s}
                                        << QStringList{u"about-reset n=2 Кошки"_s, u"reset n=1 Собаки"_s};
    // The broken stream throws, yet the table is left empty, and that change still reaches the
    // views as a reset.
    QTest::newRow("emptied by a broken stream") << "loadBroken" << reset << treeReset;
    // The suspended insert and delete arrive as one reset. Анна is gone, so Борис is first, and
    // the new Птицы group makes three groups.
    QTest::newRow("changes while suspended")
        << "suspended" << QStringList{u"about-reset n=3 Анна"_s, u"reset n=3 Борис"_s}
        << QStringList{u"about-reset n=2 Кошки"_s, u"reset n=3 Кошки"_s};
}

// QVERIFY and QFAIL here return only from this function, which is why the caller checks
// QTest::currentTestFailed before comparing the logs.
static void runOperation(Fixture &f, const QString &operation)
{
    MemTable &t = *f.people;
    if (operation == u"append") {
        f.person(4, 1, u"Глеб"_s, 20);
    } else if (operation == u"appendNewGroup") {
        f.person(4, 3, u"Глеб"_s, 20);
    } else if (operation == u"deleteFirst" || operation == u"deleteLast") {
        operation == u"deleteFirst" ? t.first() : t.last();
        t.remove();
    } else if (operation == u"appendCancel" || operation == u"appendDelete") {
        t.append();
        t.setValue(u"NAME", u"Гость"_s);
        operation == u"appendCancel" ? t.cancel() : t.remove();
    } else if (operation == u"editPost") {
        t.setCurrentRow(1);
        t.edit();
        t.setValue(u"AGE", 41);
        t.post();
    } else if (operation == u"close") {
        t.close();
    } else if (operation == u"open") {
        t.open();
    } else if (operation == u"load" || operation == u"loadBroken") {
        // Copies People's field definitions so that the written stream fits People's layout when
        // it is read back.
        MemTable other(u"Other"_s);
        for (const FieldDef &def : t.fields())
            other.addField(def);
        other.open();
        other.append();
        other.setValue(u"ID", 9);
        other.setValue(u"GROUP_ID", 1);
        other.setValue(u"NAME", u"Зоя"_s);
        other.post();
        // The stream holds only Зоя. Reading it replaces People's records, which produces the
        // reset that the "load" row expects.
        QByteArray stream = writeTableStream(other);
        if (operation == u"load") {
            readTableStream(t, stream);
        } else {
            stream[21] = stream[22] = char(0xFF); // the first field's name length, far too long
            // Reading must throw AppError. The expected logs show that the table is left empty
            // afterwards.
            QVERIFY_THROWS_EXCEPTION(AppError, readTableStream(t, stream));
        }
    } else if (operation == u"suspended") {
        // Views stay suspended until this object leaves scope at the end of the branch. Only then
        // do they receive the single reset.
        ViewsSuspended suspended(t);
        f.person(4, 3, u"Глеб"_s, 20);
        t.first();
        t.remove();
    } else {
        QFAIL("unknown operation");
    }
}

void TestTableModel::changesArePairedWhileRowsCanBeRead()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, model);
    QFETCH(QStringList, tree);
    Fixture f;
    f.group(1, u"Собаки"_s);
    f.group(2, u"Кошки"_s);
    f.group(3, u"Птицы"_s);
    f.person(1, 1, u"Анна"_s, 30);
    f.person(2, 1, u"Борис"_s, 40);
    f.person(3, 2, u"Вера"_s, 50);
    // For the "open" row the model is built over a closed table, so the log starts from zero rows.
    if (operation == u"open")
        f.people->close();
    auto table = f.model();
    // Groups the flat model's rows by the looked-up GROUP_NAME text. The tree reads through the
    // TableModel, not through MemTable directly.
    PriceTreeModel grouped(table.get(), u"GROUP_NAME"_s);
    QAbstractItemModelTester tableTester(table.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester treeTester(&grouped, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Holds every ModelLog connection. It is declared after both models, so it is destroyed before
    // them.
    QObject owner;
    ModelLog tableLog(table.get(), &owner);
    ModelLog treeLog(&grouped, &owner);

    runOperation(f, operation);
    // Stops here if runOperation failed a check, so its failure is not buried under log
    // mismatches.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tableLog.lines, model);
    QCOMPARE(treeLog.lines, tree);
    QCOMPARE(names(*table), tableNames(*f.people));
    // The grouping shows every record once, under its own group.
    int items = 0;
    for (int g = 0; g < grouped.rowCount(); ++g) {
        const QModelIndex group = grouped.index(g, 0);
        for (int r = 0; r < grouped.rowCount(group); ++r) {
            // Maps each tree item back to its table row. The comparisons below require that the
            // item shows the same data, sits under its own GROUP_NAME, and maps back to the same
            // index through indexOfTableRow.
            const int row = grouped.tableRowOf(grouped.index(r, 0, group));
            QCOMPARE(grouped.index(r, 0, group).data(), table->index(row, 0).data());
            QCOMPARE(group.data().toString(), f.people->valueAt(row, u"GROUP_NAME").toString());
            QCOMPARE(grouped.indexOfTableRow(row), grouped.index(r, 0, group));
            ++items;
        }
    }
    // Equal counts, together with the checks above, mean that no record is missing and none
    // appears twice.
    QCOMPARE(items, f.people->recordCount());
}

void TestTableModel::priceImportIsOneReset()
{
    // The import suspends the price grid: one reset, announced while the old
    // items can still be read, whatever it does to the records.
    AppData data;
    // The first import creates category 1 and item 5 before any model exists, so the logs start
    // from one item.
    PriceList::import(data.price(),
                      "<p><categories><category id='1'>Вакцины</category></categories><items>"
                      "<item id='5' categoryId='1'><name>Старое</name><price>1</price></item>"
                      "</items></p>"_ba);
    auto name = TableModel::Column::ofField(u"NAME"_s, u"Наименование"_s);
    TableModel items(&data.price().items(), {name});
    PriceTreeModel grouped(&items, u"CATEGORY_NAME"_s);
    QAbstractItemModelTester itemsTester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester treeTester(&grouped, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QObject owner;
    ModelLog itemsLog(&items, &owner);
    ModelLog treeLog(&grouped, &owner);

    // This second import names no categories and only item 6. The expected logs show item 5 kept
    // (n goes from 1 to 2) and the single group Вакцины kept, inside one reset pair.
    PriceList::import(data.price(),
                      "<p><items><item id='6' categoryId='1'><name>Второе</name><price>2</price></item>"
                      "</items></p>"_ba);
    QCOMPARE(itemsLog.lines, (QStringList{u"about-reset n=1 Старое"_s, u"reset n=2 Старое"_s}));
    QCOMPARE(treeLog.lines, (QStringList{u"about-reset n=1 Вакцины"_s, u"reset n=1 Вакцины"_s}));
    QCOMPARE(names(grouped, grouped.index(0, 0)), (QStringList{u"Старое"_s, u"Второе"_s}));
}

void TestTableModel::failedWriteIsReportedAndModelStaysInStep_data()
{
    // Each row gives the value written into Борис's AGE cell, whether the post itself throws, the
    // one expected report and the AGE finally stored.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("postFails");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("value refused") << QVariant(u"много"_s) << false << u"'много' is not a valid integer value"_s
                                   << QVariant(40);
    // The record is written; whoever follows the table fails afterwards.
    QTest::newRow("post fails") << QVariant(41) << true << u"Нет связи"_s << QVariant(41);
}

// Whichever way the write fails, the error must be reported exactly once, the table must return to
// Browse, and the model must still match the table.
void TestTableModel::failedWriteIsReportedAndModelStaysInStep()
{
    QFETCH(QVariant, value);
    QFETCH(bool, postFails);
    QFETCH(QString, report);
    QFETCH(QVariant, stored);
    Fixture f;
    f.person(1, 1, u"Анна"_s, 30);
    f.person(2, 1, u"Борис"_s, 40);
    auto model = f.model();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    if (postFails) {
        // The throwing slot runs after the record is written, so the "post fails" row expects 41
        // to be stored even though setData returns false. Using the model as context removes the
        // connection when the model is destroyed.
        QObject::connect(f.people.get(), &MemTable::rowChanged, model.get(), [] { throw AppError(u"Нет связи"_s); });
    }
    QStringList reports;
    // Collects reports instead of showing them. The scope guard below clears the hook again on
    // every exit, including a failed check.
    Application::errorReportHook = [&reports](const QString &text) { reports << text; };
    auto unhook = qScopeGuard([] { Application::errorReportHook = nullptr; });

    const bool written = model->setData(model->index(1, 1), value);
    QVERIFY(!written);
    QCOMPARE(reports, QStringList{report});
    QCOMPARE(f.people->state(), MemTable::State::Browse);
    QCOMPARE(f.people->valueAt(1, u"AGE"), stored);
    QCOMPARE(model->index(1, 1).data(TableModel::RawValueRole), stored);
    QCOMPARE(model->rowCount(), f.people->recordCount());
    QCOMPARE(names(*model), tableNames(*f.people));
}

void TestTableModel::rolesAndWriteThrough()
{
    Fixture f;
    f.person(1, 1, QStringLiteral("Анна"), 30);
    // QVariant().toInt() is 0. The edit that follows makes Борис's AGE truly null, which is what
    // the check for an invalid raw value needs.
    f.person(2, 1, QStringLiteral("Борис"), QVariant().toInt());
    f.people->setCurrentRow(1);
    f.people->edit();
    f.people->setNull(u"AGE");
    f.people->post();
    auto model = f.model();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Display text goes through the column's displayText, while RawValueRole gives the stored
    // value.
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("30 лет"));
    QCOMPARE(model->index(0, 1).data(TableModel::RawValueRole), QVariant(30));
    QVERIFY(!model->index(1, 1).data(TableModel::RawValueRole).isValid());
    // TableRowRole carries the table record number, here 1 for the second row.
    QCOMPARE(model->index(1, 0).data(TableModel::TableRowRole), QVariant(1));
    QCOMPARE(model->index(0, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Действия"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Возраст"));

    // Only the editable column takes edits; an edit posts at once and leaves its row current.
    QVERIFY(!model->setData(model->index(1, 0), QStringLiteral("Кто-то")));
    // Only the AGE column was marked editable, so NAME cells lack Qt::ItemIsEditable.
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // The current row is moved to 0 first, so the check below shows that setData on row 1 moves
    // the cursor there and leaves it there.
    f.people->first();
    QVERIFY(model->setData(model->index(1, 1), 41));
    QCOMPARE(f.people->state(), MemTable::State::Browse);
    QCOMPARE(f.people->currentRow(), 1);
    QCOMPARE(f.people->valueAt(1, u"AGE"), QVariant(41));
    // A write through the model must emit dataChanged, so views repaint the cell.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("41 лет"));
}

void TestTableModel::cursorFollowsBothWays()
{
    Fixture f;
    for (int i = 1; i <= 5; ++i)
        f.person(i, 1, QStringLiteral("P%1").arg(i), 20 + i);
    auto model = f.model();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(model.get());
    // Links the view's current index and the table's current row in both directions. It must stay
    // alive for the whole test, hence the named local.
    TableCursorLink link(&view, model.get());
    Q_UNUSED(link);

    f.people->setCurrentRow(3);
    QCOMPARE(view.currentIndex().row(), 3);
    view.setCurrentIndex(model->index(1, 1));
    QCOMPARE(f.people->currentRow(), 1);

    // Deleting the current record leaves the view on the table's new current record.
    f.people->remove();
    // Deleting record 1 of 5 leaves the current row at 1, which now holds the record that
    // followed. The view must move with it.
    QCOMPARE(f.people->currentRow(), 1);
    QCOMPARE(view.currentIndex().row(), 1);
    // Deleting the last record moves the table to the new last row. The view must follow wherever
    // the table ends up.
    f.people->last();
    f.people->remove();
    QCOMPARE(view.currentIndex().row(), f.people->currentRow());

    // Moving the view posts an edit in progress, as leaving a record does.
    f.people->first();
    // Leaving a record that is being edited posts the edit: the table is back in Browse with
    // "Первый" stored and row 2 current.
    f.people->edit();
    f.people->setValue(u"NAME", QStringLiteral("Первый"));
    view.setCurrentIndex(model->index(2, 0));
    QCOMPARE(f.people->state(), MemTable::State::Browse);
    QCOMPARE(f.people->valueAt(0, u"NAME").toString(), QStringLiteral("Первый"));
    QCOMPARE(f.people->currentRow(), 2);
}

void TestTableModel::cursorThroughSortProxy()
{
    Fixture f;
    f.person(1, 1, QStringLiteral("Вера"), 50);
    f.person(2, 1, QStringLiteral("Анна"), 30);
    f.person(3, 1, QStringLiteral("Борис"), 40);
    auto model = f.model();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    // Sorting by the raw value compares the ages 50, 40 and 30 as numbers and not as their "… лет"
    // text, giving Вера, Борис, Анна.
    proxy.setSortRole(TableModel::RawValueRole);
    proxy.sort(1, Qt::DescendingOrder);
    QTableView view;
    view.setModel(&proxy);
    // The link is given the source model while the view shows the proxy. It has to map rows
    // through the proxy in both directions.
    TableCursorLink link(&view, model.get());
    Q_UNUSED(link);

    QCOMPARE(names(proxy), (QStringList{QStringLiteral("Вера"), QStringLiteral("Борис"), QStringLiteral("Анна")}));
    f.people->setCurrentRow(1); // Анна, shown last
    QCOMPARE(view.currentIndex().row(), 2);
    view.setCurrentIndex(proxy.index(1, 0)); // Борис
    QCOMPARE(f.people->value(u"NAME").toString(), QStringLiteral("Борис"));
}

void TestTableModel::focusSkipsUnfocusableCells()
{
    Fixture f;
    f.person(1, 1, QStringLiteral("Анна"), 30);
    f.person(2, 1, QStringLiteral("Борис"), 40);
    auto name = TableModel::Column::ofField(QStringLiteral("NAME"), QStringLiteral("Имя"));
    // Marking NAME unfocusable makes GridTableView send focus to the AGE cell of the same row,
    // both on a mouse click and on setCurrentIndex.
    name.focusable = false;
    auto age = TableModel::Column::ofField(QStringLiteral("AGE"), QStringLiteral("Возраст"));
    TableModel model(f.people.get(), {name, age});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    GridTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(1, 0)).center());
    QCOMPARE(view.currentIndex(), model.index(1, 1));
    view.setCurrentIndex(model.index(0, 0));
    QCOMPARE(view.currentIndex(), model.index(0, 1));
}

void TestTableModel::groupsByLookedUpValue()
{
    Fixture f;
    f.group(1, QStringLiteral("Собаки"));
    f.group(2, QStringLiteral("Кошки"));
    // Grouping goes by the looked-up text, so groups 1 and 3 both land in the single "Собаки"
    // group.
    f.group(3, QStringLiteral("Собаки")); // same name, other id
    f.person(1, 1, QStringLiteral("Рекс"), 5);
    f.person(2, 2, QStringLiteral("Мурка"), 3);
    f.person(3, 99, QStringLiteral("Ничей"), 1); // no such group
    f.person(4, 3, QStringLiteral("Бобик"), 2);
    f.person(5, QVariant(), QStringLiteral("Без группы"), 4);
    f.person(6, 1, QStringLiteral("Акбар"), 7);
    auto table = f.model();
    // The field is named here in lower case, yet grouping still uses GROUP_NAME.
    PriceTreeModel tree(table.get(), QStringLiteral("group_name"));
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Ничей (no such group) and Без группы (null group) both get an empty name. That empty group
    // sorts first, ahead of Кошки and Собаки.
    QCOMPARE(names(tree), (QStringList{QString(), QStringLiteral("Кошки"), QStringLiteral("Собаки")}));
    QCOMPARE(names(tree, tree.index(0, 0)), (QStringList{QStringLiteral("Ничей"), QStringLiteral("Без группы")}));
    // Items keep the table order inside their group.
    QCOMPARE(names(tree, tree.index(2, 0)),
             (QStringList{QStringLiteral("Рекс"), QStringLiteral("Бобик"), QStringLiteral("Акбар")}));
    // Group rows are not table rows: they carry no TableRowRole, which is how a caller tells them
    // apart from items.
    QVERIFY(tree.isGroup(tree.index(1, 0)));
    QVERIFY(!tree.index(1, 0).data(TableModel::TableRowRole).isValid());

    for (int row = 0; row < f.people->recordCount(); ++row) {
        // Asks for column 1, so the index must point at the AGE cell of that record and show the
        // same text as the flat model.
        const QModelIndex idx = tree.indexOfTableRow(row, 1);
        QCOMPARE(tree.tableRowOf(idx), row);
        QCOMPARE(idx.data(TableModel::TableRowRole), QVariant(row));
        QCOMPARE(idx.data(), table->index(row, 1).data());
    }
}

void TestTableModel::groupsFollowTables()
{
    Fixture f;
    f.group(1, QStringLiteral("Б"));
    f.person(1, 1, QStringLiteral("x"), 1);
    auto table = f.model();
    PriceTreeModel tree(table.get(), QStringLiteral("GROUP_NAME"));
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Group 2 does not exist yet, so y falls into the empty-name group, which sorts before Б.
    f.person(2, 2, QStringLiteral("y"), 2);
    QCOMPARE(names(tree), (QStringList{QString(), QStringLiteral("Б")}));
    // A group that appears later takes its items once its table has settled.
    f.group(2, QStringLiteral("А"));
    // The regrouping is deferred, hence the retrying compare. Once it runs, y moves from the empty
    // group into А.
    QTRY_COMPARE(names(tree), (QStringList{QStringLiteral("А"), QStringLiteral("Б")}));
    f.people->first();
    // x was the only item in Б, so removing it removes the Б group as well. Closing the table then
    // leaves no groups at all.
    f.people->remove();
    QCOMPARE(names(tree), QStringList{QStringLiteral("А")});
    f.people->close();
    QCOMPARE(tree.rowCount(), 0);
}

void TestTableModel::sortingInsideGroups()
{
    Fixture f;
    f.group(1, QStringLiteral("А"));
    f.group(2, QStringLiteral("Б"));
    f.person(1, 2, QStringLiteral("в"), 3);
    f.person(2, 1, QStringLiteral("б"), 1);
    f.person(3, 2, QStringLiteral("а"), 2);
    f.person(4, 1, QStringLiteral("г"), 4);
    auto table = f.model();
    PriceTreeModel tree(table.get(), QStringLiteral("GROUP_NAME"));
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Points at "в", which is table row 0 and sits in group Б. It must keep pointing at "в"
    // through every sort.
    const QPersistentModelIndex held = tree.indexOfTableRow(0, 0); // "в"

    // Sorting moves items only within their groups: the groups stay А and Б, and Б's items "в" and
    // "а" become "а", "в".
    tree.sort(0, Qt::AscendingOrder);
    QCOMPARE(names(tree), (QStringList{QStringLiteral("А"), QStringLiteral("Б")}));
    QCOMPARE(names(tree, tree.index(1, 0)), (QStringList{QStringLiteral("а"), QStringLiteral("в")}));
    QCOMPARE(held.data().toString(), QStringLiteral("в"));
    // Descending by AGE: group А holds "б" (1) and "г" (4), so "г" comes first.
    tree.sort(1, Qt::DescendingOrder);
    QCOMPARE(names(tree, tree.index(0, 0)), (QStringList{QStringLiteral("г"), QStringLiteral("б")}));
    // Column -1 returns each group to table order, so "в" is back at row 0 of Б, and the held
    // index follows it.
    tree.sort(-1);
    QCOMPARE(names(tree, tree.index(1, 0)), (QStringList{QStringLiteral("в"), QStringLiteral("а")}));
    QCOMPARE(held.row(), 0);
}

// expected is the button's index in the delegate's list (0 is X, 1 is O), not its position on
// screen.
void TestTableModel::buttonCellsDispatchByIndex_data()
{
    QTest::addColumn<int>("personId");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected"); // -1: nothing

    // Even ids show buttons 0 and 1; odd ids only 1, which then sits first.
    QTest::newRow("first button") << 2 << "mouse@0" << 0;
    QTest::newRow("second button") << 2 << "mouse@1" << 1;
    QTest::newRow("hidden button keeps its index") << 1 << "mouse@0" << 1;
    QTest::newRow("outside the buttons") << 2 << "mouse@far" << -1;
    // The default button is O (index 1), so both Space and Enter press it.
    QTest::newRow("space presses the default") << 2 << "key:space" << 1;
    QTest::newRow("enter presses the default") << 2 << "key:enter" << 1;
    QTest::newRow("own key") << 2 << "key:delete" << 0;
    // Delete belongs to X, which an odd row hides, so the key does nothing there.
    QTest::newRow("own key of a hidden button") << 1 << "key:delete" << -1;
}

void TestTableModel::buttonCellsDispatchByIndex()
{
    QFETCH(int, personId);
    QFETCH(QString, how);
    QFETCH(int, expected);

    Fixture f;
    f.person(1, 1, QStringLiteral("Нечёт"), 1);
    f.person(2, 1, QStringLiteral("Чёт"), 2);
    auto model = f.model();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setModel(model.get());
    // Widens the button column to 120 so both 40-pixel buttons fit beside each other.
    view.horizontalHeader()->resizeSection(2, 120);
    CellButton del = CellButton::caption(QStringLiteral("X"), 40);
    del.key = Qt::Key_Delete;
    CellButton open = CellButton::caption(QStringLiteral("O"), 40);
    open.isDefault = true;
    ButtonDelegate delegate({del, open});
    delegate.attach(&view);
    view.setItemDelegateForColumn(2, &delegate);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&delegate, &ButtonDelegate::buttonClicked);

    // Person ids start at 1 and were added in order, so id n is model row n-1.
    const QModelIndex cell = model->index(personId - 1, 2);
    if (how.startsWith(u"mouse@")) {
        QStyleOptionViewItem opt;
        opt.initFrom(&view);
        opt.rect = view.visualRect(cell);
        // placed lists only the buttons the row shows, each with its rectangle in .second. On an
        // odd row placed.at(0) is therefore button 1, which is why "hidden button keeps its index"
        // expects 1.
        const ButtonRow::Placed placed = delegate.placedButtons(opt, cell);
        const QString at = how.mid(6);
        // The default point is 2 pixels inside the cell's bottom-right corner, which the
        // "mouse@far" row expects to hit no button.
        QPoint pos = opt.rect.bottomRight() - QPoint(2, 2);
        if (at != u"far")
            pos = placed.at(at.toInt()).second.center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pos);
        // The press made the row current first.
        QCOMPARE(view.currentIndex().row(), personId - 1);
    } else {
        view.setFocus();
        view.setCurrentIndex(cell);
        const int key = how == u"key:space" ? Qt::Key_Space : how == u"key:enter" ? Qt::Key_Return : Qt::Key_Delete;
        QTest::keyClick(&view, Qt::Key(key));
    }
    if (expected < 0) {
        QCOMPARE(clicked.count(), 0);
    } else {
        QCOMPARE(clicked.count(), 1);
        // The signal carries the clicked cell's index first and the button's list index second.
        QCOMPARE(clicked.at(0).at(0).value<QModelIndex>(), cell);
        QCOMPARE(clicked.at(0).at(1).toInt(), expected);
    }
}

void TestTableModel::failingClickIsReported_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("mouse") << false;
    QTest::newRow("space") << true;
}

void TestTableModel::failingClickIsReported()
{
    // The click's handler fails: the error is reported once and the view goes on.
    QFETCH(bool, byKey);
    Fixture f;
    f.person(2, 1, u"Чёт"_s, 2);
    auto model = f.model();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setModel(model.get());
    view.horizontalHeader()->resizeSection(2, 120);
    ButtonDelegate delegate({CellButton::caption(u"X"_s, 40)});
    delegate.attach(&view);
    view.setItemDelegateForColumn(2, &delegate);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int clicks = 0;
    // The handler throws on every click. The test requires one call and one report per press, and
    // no crash of the view.
    connect(&delegate, &ButtonDelegate::buttonClicked, this, [&clicks] {
        ++clicks;
        throw AppError(u"Заказ не отправлен"_s);
    });
    QStringList reports;
    Application::errorReportHook = [&reports](const QString &text) { reports << text; };
    auto unhook = qScopeGuard([] { Application::errorReportHook = nullptr; });

    const QModelIndex cell = model->index(0, 2);
    if (byKey) {
        view.setFocus();
        view.setCurrentIndex(cell);
        QTest::keyClick(&view, Qt::Key_Space);
    } else {
        QStyleOptionViewItem opt;
        opt.initFrom(&view);
        opt.rect = view.visualRect(cell);
        // Clicks the centre of the only button, the first one placed.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, delegate.placedButtons(opt, cell).at(0).second.center());
    }
    QCOMPARE(clicks, 1);
    QCOMPARE(reports, QStringList{u"Заказ не отправлен"_s});
    // Nothing stays pressed.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model->index(0, 0)).center());
    // A later click on the NAME cell must not fire the button again, which shows that no button
    // was left pressed.
    QCOMPARE(clicks, 1);
}

// The widths cover text that fits, text cut at word and letter points, a width that holds only the
// ellipsis (15) and one that holds nothing (5). The right flag checks right alignment.
void TestTableModel::cellTextLooksLikeQtText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("right");

    const QString longText = u"Бактериальные инфекции дыхательных путей, ЖКТ, мочеполовой системы"_s;
    QTest::newRow("fits") << u"Раствор для инъекций 15 мг"_s << 400 << false;
    QTest::newRow("kerned pairs and digits") << u"AVATAR Tea, Wave 1234567890 To."_s << 400 << false;
    QTest::newRow("price, right") << u"15475,87 руб."_s << 120 << true;
    QTest::newRow("price cut, right") << u"15475,87 руб."_s << 60 << true;
    QTest::newRow("cut inside a word") << longText << 400 << false;
    QTest::newRow("cut after a few letters") << longText << 60 << false;
    QTest::newRow("only the ellipsis fits") << longText << 15 << false;
    QTest::newRow("nothing fits") << longText << 5 << false;
    QTest::newRow("runs of spaces") << u"  two  spaces "_s << 400 << true;
}

void TestTableModel::cellTextLooksLikeQtText()
{
    // A plain text cell is cut and placed by the delegate itself; its pixels must be
    // those of Qt's own cut text at the edge of the text area.
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, right);
    MemTable t(u"T"_s);
    t.addField(FieldDef::data(u"NAME"_s, FieldType::String, 100));
    t.open();
    t.append();
    t.setValue(u"NAME", text);
    t.post();
    auto column = TableModel::Column::ofField(u"NAME"_s, QString());
    if (right)
        column.alignment = Qt::AlignRight | Qt::AlignVCenter;
    TableModel model(&t, {column});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const QFont font = QApplication::font();
    const QFontMetricsF fm(font);
    // The delegate narrows its rectangle by this margin on each side. Starting the rectangle at 3
    // - margin and widening it by 2 * margin therefore gives a text area from x = 3 that is
    // exactly width wide, the same as room below.
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    QStyleOptionViewItem opt;
    opt.rect = QRect(3 - margin, 0, width + 2 * margin, 30);
    opt.font = font;
    opt.fontMetrics = QFontMetrics(font);
    opt.state = QStyle::State_Enabled | QStyle::State_Active;
    opt.palette.setColor(QPalette::Text, Qt::black);
    // The 420-pixel image holds a 400-pixel text area that starts at x = 3.
    QImage cell(420, 30, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    // The reference starts as the same white image. Painting into either one detaches it, since
    // QImage copies are implicitly shared.
    QImage qt = cell;
    {
        CellDelegate delegate;
        QPainter p(&cell);
        delegate.paint(&p, opt, model.index(0, 0));
    }
    {
        QPainter p(&qt);
        p.setPen(Qt::black);
        p.setFont(font);
        const QRectF room(3, 0, width, 30);
        const QString shown = fm.elidedText(text, Qt::ElideRight, width);
        // Centres the line in the 30-pixel cell and then moves down to the baseline. For example,
        // a font 16 pixels high gives 7 + ascent.
        const qreal y = (30 - fm.height()) / 2 + fm.ascent();
        // Right-aligned text starts at the area's right edge minus the width of the cut text.
        p.drawText(QPointF(right ? room.right() - fm.horizontalAdvance(shown) : room.left(), y), shown);
    }
    // The delegate's pixels must match Qt's own elided drawing exactly, including kerning and runs
    // of spaces.
    QCOMPARE(cell, qt);
    // isTextClipped must be true exactly when the full text is wider than the area. For example,
    // the long text at width 60 is clipped, while "Раствор для инъекций 15 мг" at 400 is not.
    QCOMPARE(CellDelegate::isTextClipped(opt, model.index(0, 0)), fm.horizontalAdvance(text) > width);
}

QTEST_MAIN(TestTableModel)
#include "tst_tablemodel.moc"
