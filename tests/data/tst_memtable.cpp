#include "data/AppError.h"
#include "data/MemTable.h"
#include "data/TableWalk.h"
#include "data/dmData.h"

#include <QSignalSpy>
#include <QTest>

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
    t->setValue(u"id", id);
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
    QCOMPARE(t->recIdAt(0), 1);
    QCOMPARE(t->recIdAt(2), 3);
    t->last();
    t->remove();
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
    QVERIFY(t->locate(u"ID", 7));
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("b"));
    QVERIFY(!t->locate(u"ID", 99));
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("b"));
    QVERIFY(t->locate(u"NAME", QStringLiteral("c")));
    QCOMPARE(t->recNo(), 3);
    // The index follows edits of the key.
    t->first();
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
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("Привет, ми"));
    add(t, 2, QStringLiteral("日本"));
    QCOMPARE(t->asString(u"NAME"), QStringLiteral("??"));
    add(t, 3, QString(u""_qs));
    QVERIFY(!t->isNull(u"NAME"));
    // A float far beyond any integer is refused, not converted.
    QVERIFY_THROWS_EXCEPTION(AppError, MemTable::coerce(t->field(0), 3.17e59));
    QCOMPARE(MemTable::coerce(t->field(0), -2147483648.0), QVariant(std::numeric_limits<int>::min()));
}

void TestMemTable::lookupFieldsFollowTheirTables()
{
    TmData data;
    data.Categories->open();
    data.Items->open();
    data.Categories->append();
    data.Categories->setValue(u"ID", 1);
    data.Categories->setValue(u"NAME", QStringLiteral("Вакцины"));
    data.Categories->post();
    data.Items->append();
    data.Items->setValue(u"ID", 7);
    data.Items->setValue(u"CATEGORY_ID", 1);
    data.Items->post();
    data.Items->append();
    data.Items->setValue(u"ID", 8);
    data.Items->setValue(u"CATEGORY_ID", 2);
    data.Items->post();
    QCOMPARE(data.Items->valueAt(0, u"CATEGORY_NAME").toString(), QStringLiteral("Вакцины"));
    QVERIFY(!data.Items->valueAt(1, u"CATEGORY_NAME").isValid());
    QVERIFY(!data.Items->valueAt(0, u"DISCOUNT").isValid());
    data.Discounts->append();
    data.Discounts->setValue(u"ID", 7);
    data.Discounts->setValue(u"DISCOUNT", 5.0);
    data.Discounts->post();
    QCOMPARE(data.Items->valueAt(0, u"DISCOUNT").toDouble(), 5.0);
}

void TestMemTable::suspendedViewsHearOneResetAtTheEnd()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    QSignalSpy resets(t, &MemTable::modelReset);
    QSignalSpy inserts(t, &MemTable::rowInserted);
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

void TestMemTable::walkReturnsToRememberedRecordAfterError()
{
    QObject owner;
    MemTable *t = simpleTable(&owner);
    for (int i = 1; i <= 3; ++i)
        add(t, i);
    t->setRecNo(2);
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
    TmData data;
    QVERIFY(!data.Orders->isOpen());
    data.OpenTables({QStringLiteral("Nope"), QStringLiteral("orders"), QStringLiteral("OrderDetails")});
    QVERIFY(data.Orders->isOpen());
    QVERIFY(data.OrderDetails->isOpen());
    QVERIFY(!data.Items->isOpen());
}

QTEST_GUILESS_MAIN(TestMemTable)
#include "tst_memtable.moc"
