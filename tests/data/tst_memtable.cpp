/*
 * Tests MemTable, an in-memory table with a current record, append/edit/post/cancel editing,
 * indexes and row signals for views, together with the helpers that stream a table, walk it and
 * suspend its views. simpleTable builds an open table of an integer ID with an index and a
 * ten-character NAME, and add appends one record and posts it. Each slot gives its tables a local
 * QObject parent, so Qt deletes them when the slot ends. Two slots use AppData, to check lookup
 * fields between price and user tables and opening user tables by name.
 */
#include "data/AppData.h"
#include "data/AppError.h"
#include "data/MemTable.h"
#include "data/TableStream.h"
#include "data/TableWalk.h"
#include "data/ViewsSuspended.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestMemTable : public QObject
{
    Q_OBJECT

private slots:
    void recIdsFollowTheCounter();
    void deleteMovesToNextOrLast();
    void locateFindsFirstExactMatch();
    void stringsAreCutAndKeptInCodePage();
    void lookupFieldsFollowTheirTables();
    void suspendedViewsHearOneResetAtTheEnd();
    void changesAreAnnouncedBeforeTheyAreMade_data();
    void changesAreAnnouncedBeforeTheyAreMade();
    void walkReturnsToRememberedRecordAfterError();
    void moveByReportsActualMoves();
    void openTablesSkipsUnknownNames();
};

static MemTable *simpleTable(QObject *parent)
{
    auto *t = new MemTable(QStringLiteral("T"), parent);
    t->addField(FieldDef::data(QStringLiteral("ID"), FieldType::Integer));
    t->addField(FieldDef::data(QStringLiteral("NAME"), FieldType::String, 10));
    t->addIndex(u"ID");
    t->open();
    return t;
}

static void add(MemTable *t, int id, const QString &name = QString())
{
    t->append();
    // Field names are given as id and Name while the fields are ID and NAME. Later reads by ID
    // return these values, so the tests rely on name lookup ignoring case.
    t->setValue(u"id", id);
    // A null name leaves NAME untouched, while an empty but non-null one is written;
    // stringsAreCutAndKeptInCodePage relies on that difference.
    if (!name.isNull())
        t->setValue(u"Name", name);
    t->post();
}

void TestMemTable::recIdsFollowTheCounter()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    add(t, 10);
    add(t, 20);
    add(t, 30);
    // Record IDs come from a counter starting at 1, and recIdAt takes a zero-based row.
    QCOMPARE(t->recIdAt(0), 1);
    QCOMPARE(t->recIdAt(2), 3);
    t->last();
    t->remove();
    // Removing record 3 does not free its ID: the next record gets 4. Closing and reopening
    // restarts the counter at 1.
    add(t, 40);
    QCOMPARE(t->recId(), 4);
    t->close();
    t->open();
    add(t, 50);
    QCOMPARE(t->recId(), 1);
}

void TestMemTable::deleteMovesToNextOrLast()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    for (int i = 1; i <= 3; ++i)
        add(t, i);
    // Removing the first record moves to the next one (ID 2); removing the last moves to the new
    // last, which is again ID 2.
    t->first();
    t->remove();
    QCOMPARE(t->asInteger(u"ID"), 2);
    t->last();
    t->remove();
    QCOMPARE(t->asInteger(u"ID"), 2);
    QCOMPARE(t->recordCount(), 1);
}

void TestMemTable::locateFindsFirstExactMatch()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    add(t, 5, QStringLiteral("a"));
    add(t, 7, QStringLiteral("b"));
    add(t, 7, QStringLiteral("c"));
    t->first();
    // With two records of ID 7, locate stops on the first, b. A failed locate leaves the current
    // record where it was.
    QVERIFY(t->locate(u"ID", 7));
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("b"));
    QVERIFY(!t->locate(u"ID", 99));
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("b"));
    QVERIFY(t->locate(u"NAME", QStringLiteral("c")));
    // recNo counts from 1, so c, the third record, is 3.
    QCOMPARE(t->recNo(), 3);
    // The index follows edits of the key.
    t->first();
    // Changing the first record's ID to 7 must reach the ID index, so that locate now finds row 1
    // ahead of the older 7s.
    t->edit();
    t->setValue(u"ID", 7);
    t->post();
    QVERIFY(t->locate(u"ID", 7));
    QCOMPARE(t->recNo(), 1);
}

void TestMemTable::stringsAreCutAndKeptInCodePage()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    add(t, 1, QStringLiteral("Привет, мир! 12345"));
    // NAME holds 10 characters, so the text is cut to Привет, ми (ten characters including the
    // comma and space).
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("Привет, ми"));
    add(t, 2, QStringLiteral("日本"));
    // Characters the table's code page cannot hold come back as question marks, one per character.
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("??"));
    add(t, 3, QString(u""_qs));
    QVERIFY(!t->isNull(u"NAME"));
    // A float far beyond any integer is refused, not converted.
    QVERIFY_THROWS_EXCEPTION(AppError, MemTable::coerce(t->field(0), 3.17e59));
    // INT_MIN given as a double converts exactly rather than being refused.
    QCOMPARE(MemTable::coerce(t->field(0), -2147483648.0), QVariant(std::numeric_limits<int>::min()));
}

void TestMemTable::lookupFieldsFollowTheirTables()
{
    AppData data;
    data.price().categories().open();
    data.price().items().open();
    data.price().categories().append();
    data.price().categories().setValue(u"ID", 1);
    data.price().categories().setValue(u"NAME", QStringLiteral("Вакцины"));
    data.price().categories().post();
    data.price().items().append();
    data.price().items().setValue(u"ID", 7);
    data.price().items().setValue(u"CATEGORY_ID", 1);
    data.price().items().post();
    data.price().items().append();
    data.price().items().setValue(u"ID", 8);
    data.price().items().setValue(u"CATEGORY_ID", 2);
    data.price().items().post();
    // CATEGORY_NAME is looked up through CATEGORY_ID in the categories table. Item 8 points to
    // category 2, which does not exist, so its value is invalid.
    QCOMPARE(data.price().items().valueAt(0, u"CATEGORY_NAME").toString(), QStringLiteral("Вакцины"));
    QVERIFY(!data.price().items().valueAt(1, u"CATEGORY_NAME").isValid());
    QVERIFY(!data.price().items().valueAt(0, u"DISCOUNT").isValid());
    data.user().discounts().append();
    data.user().discounts().setValue(u"ID", 7);
    data.user().discounts().setValue(u"DISCOUNT", 5.0);
    data.user().discounts().post();
    // DISCOUNT is looked up from the user's discounts by item ID when read, so a row added after
    // the item shows up without touching items.
    QCOMPARE(data.price().items().valueAt(0, u"DISCOUNT").toDouble(), 5.0);
}

void TestMemTable::suspendedViewsHearOneResetAtTheEnd()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    QSignalSpy resets(t, &MemTable::modelReset);
    QSignalSpy inserts(t, &MemTable::rowInserted);
    // Suspension is counted: two disables need two enables, and only the last enable sends a
    // single modelReset. Appends made in between send no rowInserted.
    t->disableControls();
    t->disableControls();
    add(t, 1);
    add(t, 2);
    t->enableControls();
    QCOMPARE(resets.count(), 0);
    t->enableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    add(t, 3);
    QCOMPARE(inserts.count(), 1);
}

void TestMemTable::changesAreAnnouncedBeforeTheyAreMade_data()
{
    QTest::addColumn<QString>("operation");
    // Example: append logs about-insert 3 n=3 with no name, since row 3 does not exist yet, then
    // inserted 3 n=4 d. A reset logs row 0's name, if any.
    QTest::addColumn<QStringList>("heard"); // signal, row, record count then, name in the row

    QTest::newRow("append") << "append" << QStringList{u"about-insert 3 n=3"_s, u"inserted 3 n=4 d"_s};
    QTest::newRow("delete middle") << "deleteMiddle" << QStringList{u"about-remove 1 n=3 b"_s, u"removed 1 n=2 c"_s};
    QTest::newRow("delete last") << "deleteLast" << QStringList{u"about-remove 2 n=3 c"_s, u"removed 2 n=2"_s};
    // An append that is cancelled, or removed before it is posted, must send no signals at all.
    QTest::newRow("insert cancelled") << "appendCancel" << QStringList{};
    QTest::newRow("delete while inserting") << "appendDelete" << QStringList{};
    QTest::newRow("edit posted") << "editPost" << QStringList{u"changed 1 n=3 x"_s};
    QTest::newRow("close") << "close" << QStringList{u"about-reset n=3 a"_s, u"reset n=0"_s};
    QTest::newRow("open") << "open" << QStringList{u"about-reset n=0"_s, u"reset n=0"_s};
    QTest::newRow("load from a stream") << "load" << QStringList{u"about-reset n=3 a"_s, u"reset n=1 z"_s};
    QTest::newRow("emptied by a broken stream") << "loadBroken" << QStringList{u"about-reset n=3 a"_s, u"reset n=0"_s};
    // Suspended views hear of the first change before it is made, and of all of
    // them once they resume.
    QTest::newRow("suspended") << "suspended" << QStringList{u"about-reset n=3 a"_s, u"reset n=3 b"_s};
    QTest::newRow("suspended, nothing changed") << "suspendedMoves" << QStringList{};
}

void TestMemTable::changesAreAnnouncedBeforeTheyAreMade()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, heard);
    QObject owner;
    MemTable *t = simpleTable(&owner);
    add(t, 1, u"a"_s);
    add(t, 2, u"b"_s);
    add(t, 3, u"c"_s);
    QByteArray stream;
    {
        auto *other = simpleTable(&owner);
        add(other, 9, u"z"_s);
        // The stream holds a one-record table (9, z); the other table stays under owner until the
        // slot ends.
        stream = writeTableStream(*other);
    }
    // For the open case the table is closed before the signals are connected, so only the
    // reopening is logged.
    if (operation == u"open")
        t->close();

    QStringList log;
    // Each note records the record count at the moment of the signal, which shows whether the
    // change was announced before or after it was made.
    auto note = [&](const QString &what, int row) {
        QString line = row >= 0 ? u"%1 %2 n=%3"_s.arg(what).arg(row).arg(t->recordCount())
                                : u"%1 n=%2"_s.arg(what).arg(t->recordCount());
        const int shown = row >= 0 ? row : 0;
        if (shown < t->recordCount())
            line += u' ' + t->valueAt(shown, u"NAME").toString();
        log << line;
    };
    connect(t, &MemTable::rowAboutToBeInserted, &owner, [&](int row) { note(u"about-insert"_s, row); });
    connect(t, &MemTable::rowInserted, &owner, [&](int row) { note(u"inserted"_s, row); });
    connect(t, &MemTable::rowAboutToBeRemoved, &owner, [&](int row) { note(u"about-remove"_s, row); });
    connect(t, &MemTable::rowRemoved, &owner, [&](int row) { note(u"removed"_s, row); });
    connect(t, &MemTable::rowChanged, &owner, [&](int row) { note(u"changed"_s, row); });
    connect(t, &MemTable::modelAboutToBeReset, &owner, [&] { note(u"about-reset"_s, -1); });
    connect(t, &MemTable::modelReset, &owner, [&] { note(u"reset"_s, -1); });

    if (operation == u"append") {
        add(t, 4, u"d"_s);
    } else if (operation == u"deleteMiddle" || operation == u"deleteLast") {
        t->setCurrentRow(operation == u"deleteLast" ? 2 : 1);
        t->remove();
    } else if (operation == u"appendCancel" || operation == u"appendDelete") {
        t->append();
        t->setValue(u"NAME", u"new"_s);
        operation == u"appendCancel" ? t->cancel() : t->remove();
    } else if (operation == u"editPost") {
        t->setCurrentRow(1);
        t->edit();
        t->setValue(u"NAME", u"x"_s);
        t->post();
    } else if (operation == u"close") {
        t->close();
    } else if (operation == u"open") {
        t->open();
    } else if (operation == u"load") {
        readTableStream(*t, stream);
    } else if (operation == u"loadBroken") {
        QByteArray broken = stream;
        broken[21] = broken[22] = char(0xFF); // the first field's name length, far too long
        QVERIFY_THROWS_EXCEPTION(AppError, readTableStream(*t, broken));
    } else if (operation == u"suspended" || operation == u"suspendedMoves") {
        // Views are suspended for this scope and hear the outcome when it ends. Moves alone
        // produce nothing; the suspended case ends with b c d, hence reset n=3 b.
        ViewsSuspended suspended(*t);
        t->last();
        if (operation == u"suspended") {
            add(t, 4, u"d"_s);
            t->first();
            t->remove();
        }
        t->first();
    } else {
        QFAIL("unknown operation");
    }
    QCOMPARE(log, heard);
}

void TestMemTable::walkReturnsToRememberedRecordAfterError()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    for (int i = 1; i <= 3; ++i)
        add(t, i);
    t->setRecNo(2);
    // TableWalk remembers record 2 and, when destroyed during the unwind from the throw, must
    // return there and leave controls enabled.
    try {
        TableWalk walk(*t);
        t->first();
        t->moveBy(2);
        throw AppError(QStringLiteral("boom"));
    } catch (const AppError &) {
    }
    QCOMPARE(t->recNo(), 2);
    QVERIFY(!t->controlsDisabled());
}

void TestMemTable::moveByReportsActualMoves()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    // moveBy returns the rows actually moved. An empty table moves 0; from the first of two
    // records, a move of 5 stops after 1, and at the last a further move of 1 gives 0.
    QCOMPARE(t->moveBy(1), 0);
    add(t, 1);
    add(t, 2);
    t->first();
    QCOMPARE(t->moveBy(5), 1);
    QCOMPARE(t->moveBy(1), 0);
    QCOMPARE(t->moveBy(-1), 1);
}

void TestMemTable::openTablesSkipsUnknownNames()
{
    AppData data;
    QVERIFY(!data.user().orders().isOpen());
    // Nope is skipped without stopping the rest, and the names are not given in the case of the
    // accessor names. Price tables are left closed.
    data.user().openTables({QStringLiteral("Nope"), QStringLiteral("orders"), QStringLiteral("OrderDetails")});
    QVERIFY(data.user().orders().isOpen());
    QVERIFY(data.user().orderDetails().isOpen());
    QVERIFY(!data.price().items().isOpen());
}

QTEST_GUILESS_MAIN(TestMemTable)
#include "tst_memtable.moc"
