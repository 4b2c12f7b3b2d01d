/*
 * Tests deleteOrder: the two questions it asks before removing the current order, which rows of
 * the orders and order-lines tables it removes, and where the order cursor lands afterwards. A
 * further case checks that lines stay with their orders after saving, deleting and reloading the
 * user data file. Each case builds a fresh fixture World, queues answers in its script, calls
 * deleteOrder, and then reads the recorded prompts and the tables.
 */
#include "OrderFixture.h"
#include "orders/OrderOps.h"

#include <QFileInfo>
#include <QTest>

using fixture::Rub;

using Answer = Prompts::Answer;

class TestDeleteOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixture::useRussianLocale(); }
    void asksTwiceAndDeletesOnlyOnYesYes_data();
    void asksTwiceAndDeletesOnlyOnYesYes();
    void removesExactlyTheOrdersLines_data();
    void removesExactlyTheOrdersLines();
    void linksSurviveDeleteAndReload();
};

void TestDeleteOrder::asksTwiceAndDeletesOnlyOnYesYes_data()
{
    // Each row gives the order's number and time stamp, the queued answers, the expected question
    // text, how many prompts must be shown and whether the order goes.
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QVariant>("stamp");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("deleted");

    const QVariant march5 = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    // A null number shows as three underscores; a null stamp, in a later case, shows as a
    // __.__.____ date.
    const QString neverSent = QStringLiteral("Удалить заказ No.___ от 05.03.2024?");
    QTest::newRow("never sent, yes yes") << QVariant() << march5 << QList<Answer>{Answer::Yes, Answer::Yes} << neverSent
                                         << 2 << true;
    // A No to the first question ends the dialog, with one prompt shown and nothing removed.
    QTest::newRow("no at the first") << QVariant() << march5 << QList<Answer>{Answer::No} << neverSent << 1 << false;
    QTest::newRow("yes then no") << QVariant() << march5 << QList<Answer>{Answer::Yes, Answer::No} << neverSent << 2
                                 << false;
    QTest::newRow("sent, without date") << QVariant(QStringLiteral("A-17")) << QVariant()
                                        << QList<Answer>{Answer::Yes, Answer::Yes}
                                        << QStringLiteral("Удалить заказ No.A-17 от __.__.____?") << 2 << true;
    // The number must appear unchanged, so building the question must not treat %1%2 in it as
    // argument placeholders.
    QTest::newRow("percent in the number is literal")
        << QVariant(QStringLiteral("%1%2")) << march5 << QList<Answer>{Answer::No}
        << QStringLiteral("Удалить заказ No.%1%2 от 05.03.2024?") << 1 << false;
}

void TestDeleteOrder::asksTwiceAndDeletesOnlyOnYesYes()
{
    QFETCH(QVariant, number);
    QFETCH(QVariant, stamp);
    QFETCH(QList<Answer>, answers);
    QFETCH(QString, question);
    QFETCH(int, asked);
    QFETCH(bool, deleted);

    fixture::World w;
    const int id = w.addOrder(number, stamp);
    // One line tied to the order, so that a deletion can be seen in both tables.
    w.addDetail(id, QStringLiteral("Бинт"), 10.0, Rub, 1, 0.0, QStringLiteral("10,00 руб."));
    w.script.answers = answers;

    deleteOrder(w.data.user(), w.data.prompts());

    // The first prompt is a confirm; the second, shown only after a Yes, is a message box with the
    // same text, its own caption, an information icon and Yes/No buttons.
    QCOMPARE(w.script.shown.size(), asked);
    QCOMPARE(w.script.shown.at(0).kind, QStringLiteral("confirm"));
    QCOMPARE(w.script.shown.at(0).text, question);
    if (asked > 1) {
        const auto &second = w.script.shown.at(1);
        QCOMPARE(second.kind, QStringLiteral("message"));
        QCOMPARE(second.text, question);
        QCOMPARE(second.caption, QStringLiteral("Внимание!"));
        QCOMPARE(second.icon, Prompts::Icon::Information);
        QCOMPARE(second.buttons, Prompts::Buttons::YesNo);
    }
    // Both tables lose their rows together or not at all. The file check below also needs the file
    // to be absent before the call, since a refused deletion must leave it missing.
    QCOMPARE(w.data.user().orders().recordCount(), deleted ? 0 : 1);
    QCOMPARE(w.data.user().orderDetails().recordCount(), deleted ? 0 : 1);
    // Only a deletion rewrites the user data file.
    QCOMPARE(QFileInfo::exists(UserData::userDataFileName()), deleted);
}

void TestDeleteOrder::removesExactlyTheOrdersLines_data()
{
    QTest::addColumn<int>("orders");
    QTest::addColumn<QList<int>>("lineOwners"); // order position (1-based) of each line, in table order
    QTest::addColumn<int>("victim");
    QTest::addColumn<QList<int>>("remaining");
    QTest::addColumn<int>("currentAfter"); // RecId of the order current afterwards, 0 for none

    // Example: three orders whose lines are owned 1,2,1,2,3,2,3. Deleting order 2 leaves 1,1,3,3
    // in their old order and makes order 3, the next one, current. Deleting the last order moves
    // to the one before, and deleting the only order leaves no current order, read as 0.
    QTest::newRow("lines between other orders' lines")
        << 3 << QList<int>{1, 2, 1, 2, 3, 2, 3} << 2 << QList<int>{1, 1, 3, 3} << 3;
    QTest::newRow("latest order, lines last") << 3 << QList<int>{1, 2, 3, 3, 3, 3} << 3 << QList<int>{1, 2} << 2;
    QTest::newRow("first order") << 3 << QList<int>{1, 1, 2, 3} << 1 << QList<int>{2, 3} << 2;
    QTest::newRow("order without lines") << 3 << QList<int>{1, 3} << 2 << QList<int>{1, 3} << 3;
    QTest::newRow("only order, lines only") << 1 << QList<int>{1, 1, 1} << 1 << QList<int>{} << 0;
}

void TestDeleteOrder::removesExactlyTheOrdersLines()
{
    QFETCH(int, orders);
    QFETCH(QList<int>, lineOwners);
    QFETCH(int, victim);
    QFETCH(QList<int>, remaining);
    QFETCH(int, currentAfter);

    fixture::World w;
    // Orders get record IDs 1 to orders in turn, so lineOwners values can be used directly as
    // ORDER_ID.
    for (int i = 1; i <= orders; ++i)
        w.addOrder(QString::number(i), QDateTime(QDate(2024, 1, i), QTime(10, 0)));
    for (int i = 0; i < lineOwners.size(); ++i)
        w.addDetail(lineOwners.at(i), QStringLiteral("строка %1").arg(i), 1.0, Rub, 1, 0.0, QString());
    MemTable &details = w.data.user().orderDetails();
    // The lines cursor is put on the first line, which need not belong to the victim, so deletion
    // cannot depend on where that cursor stood.
    details.setRecNo(1);
    // setRecNo takes the 1-based position that victim holds.
    w.data.user().orders().setRecNo(victim);
    w.script.answers = {Answer::Yes, Answer::Yes};

    deleteOrder(w.data.user(), w.data.prompts());

    QCOMPARE(w.messages().size(), 1); // the second question only
    QCOMPARE(w.data.user().orders().recordCount(), orders - 1);
    QList<int> owners;
    for (int row = 0; row < details.recordCount(); ++row)
        owners.append(details.valueAt(row, u"ORDER_ID").toInt());
    QCOMPARE(owners, remaining);
    // After the deletion, the lines table's controls must be enabled again.
    QVERIFY(!details.controlsDisabled());
    QCOMPARE(w.data.user().orders().recId(), currentAfter);
}

// Order lines stay with their orders when an earlier order is deleted, another
// saved, and the user data file read back into fresh user data.
void TestDeleteOrder::linksSurviveDeleteAndReload()
{
    fixture::World w;
    AppData &d = w.data;
    const QStringList names{QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий"),
                            QStringLiteral("Четвёртый")};
    // Each call adds the given number of cart lines named after the order, for example Второй1 and
    // Второй2 for index 1 with two lines. It then saves them as an order whose NOTES is that name.
    auto saveOrderOf = [&](int index, int lines) {
        for (int i = 0; i < lines; ++i)
            w.addToCart(fixture::CartLine{200 + i, names.at(index) + QString::number(i + 1), 10.0, Rub, 1, QVariant()});
        saveOrder(d.user(), d.price(), d.cart(), d.prompts(), 1, names.at(index));
    };
    saveOrderOf(0, 1);
    saveOrderOf(1, 2);
    saveOrderOf(2, 3);
    // Makes the first saved order current, so the one-line order is deleted before the fourth
    // order is saved.
    d.user().orders().setRecNo(1);
    w.script.answers = {Answer::Yes, Answer::Yes};
    deleteOrder(d.user(), d.prompts());
    saveOrderOf(3, 1);
    // The delete's second question should be the only message; on failure the last message's text
    // is printed.
    QVERIFY2(w.messages().size() == 1, qPrintable(w.messages().last().text));

    // A fresh AppData reads back the file written by the saves and the delete, and gets a single
    // main-currency row.
    AppData reloaded;
    reloaded.user().openTables(UserData::tableNames());
    reloaded.user().load();
    std::vector<std::vector<QVariant>> currencies{
        {fixture::Rub, true, QVariant(), QStringLiteral("руб."), 1.0, QVariant()}};
    reloaded.price().currencies().replaceRecords(std::move(currencies));

    QCOMPARE(reloaded.user().orders().recordCount(), 3);
    // The three remaining orders, in table order, hold 2, 3 and 1 lines.
    const QList<int> expectedLines{2, 3, 1};
    for (int i = 0; i < 3; ++i) {
        reloaded.user().orders().setRecNo(i + 1);
        const QString owner = names.at(i + 1);
        QCOMPARE(reloaded.user().orders().value(u"NOTES").toString(), owner);
        const QStringList doc = buildOrderRtf(reloaded.user(), reloaded.price());
        // The document has 26 lines, then 13 per order line, then 3; two lines give 26 + 26 + 3 =
        // 55. The line at offset 7 of each 13-line block is the cell with the item name, so every
        // name there must carry this order's own name.
        QCOMPARE(doc.size(), 26 + 13 * expectedLines.at(i) + 3);
        for (int line = 0; line < expectedLines.at(i); ++line)
            QCOMPARE(doc.at(26 + 13 * line + 7),
                     QStringLiteral("\\cell\\pard\\intbl ") + owner + QString::number(line + 1));
    }
}

QTEST_GUILESS_MAIN(TestDeleteOrder)
#include "tst_deleteorder.moc"
