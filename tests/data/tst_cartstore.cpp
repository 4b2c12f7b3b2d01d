/*
 * Tests CartStore, which keeps the cart's lines in a JSON file in the data folder and reads them
 * back at start. Each test gets a fresh data folder and an AppData holding one currency and items
 * 7 and 9. Two price lists are noted, and the later one no longer lists item 11. restoreAtStart
 * feeds hand-written files through restore and checks the cart as text, the names reported gone
 * and the single Restored signal. followsTheCartAndOutlivesIt checks the order the store needs:
 * nothing is written before restore, writing follows the cart after startSaving, and a new AppData
 * restores the same lines.
 */
#include "data/AppData.h"
#include "data/CartStore.h"
#include "data/MemTable.h"
#include "support/data/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The cart's own file: written after each change, read at start at today's names and
// prices, never a reason for the program to stop.
class TestCartStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restoreAtStart_data();
    void restoreAtStart();
    void followsTheCartAndOutlivesIt();

private:
    // Made anew by init for every test and data row. CartStore::fileName() lies in its dataDir, as
    // restoreAtStart checks.
    std::unique_ptr<TestDataHome> m_home;
    std::unique_ptr<AppData> m_data;
};

namespace {

// Two lists seen: the earlier one had item 11, the one in use (items 7 and 9) has
// not. Its record is gone from Items, as after a restart.
void loadToday(AppData &d)
{
    MemTable &currencies = d.price().currencies();
    currencies.open();
    currencies.append();
    currencies.setValue(u"ID", 1);
    currencies.setValue(u"IS_MAIN", true);
    currencies.setValue(u"RATE", 1.0);
    currencies.post();
    MemTable &items = d.price().items();
    items.open();
    for (const auto &[id, name, price] : {std::tuple{7, u"Вакцина"_s, 10.0}, std::tuple{9, u"Капли"_s, 2.5}}) {
        items.append();
        items.setValue(u"ID", id);
        items.setValue(u"NAME", name);
        items.setValue(u"PRICE", price);
        items.setValue(u"CURRENCY_ID", 1);
        items.post();
    }
    // Item 11 appears only in the earlier list and has a name there, so a stored line for it
    // counts as withdrawn rather than unknown. Today's entries carry no names.
    PriceSnapshot earlier{u"100"_s, {}};
    earlier.items.insert(7, PriceEntry{1, 9.0, u"Вакцина"_s});
    earlier.items.insert(9, PriceEntry{1, 2.5, u"Капли"_s});
    earlier.items.insert(11, PriceEntry{1, 4.0, u"Сыворотка"_s});
    d.price().notePriceList(earlier);
    PriceSnapshot today{u"200"_s, {}};
    // Item 7's price moves from 9 to 10, and a restored line must take up the new price.
    today.items.insert(7, PriceEntry{1, 10.0, {}});
    today.items.insert(9, PriceEntry{1, 2.5, {}});
    d.price().notePriceList(today);
}

// Fields are filled in by plain text substitution, so names must not contain quotes. The discount
// is inserted as it is, so the default "null" writes a JSON null and "5" writes a number.
QByteArray lineJson(int id, const QString &name, double price, int count, const QString &discount = u"null"_s)
{
    return u"{\"id\": %1, \"name\": \"%2\", \"price\": %3, \"currency\": 1, \"count\": %4, \"discount\": %5}"_s.arg(id)
        .arg(name)
        .arg(price)
        .arg(count)
        .arg(discount)
        .toUtf8();
}

// Wraps the lines in the top-level object with the format name and version 1 that a good file
// carries. An empty list gives an empty "lines" array.
QByteArray cartJson(const QList<QByteArray> &lines)
{
    QByteArray joined;
    for (const QByteArray &l : lines)
        joined += (joined.isEmpty() ? "" : ", ") + l;
    return R"({"format": "Dravolin cart", "version": 1, "lines": [)" + joined + "]}";
}

// "id:name:price:count:discount" per line; a withdrawn line ends in "!".
QString cartText(const Cart &cart)
{
    QStringList out;
    const QList<CartLine> lines = cart.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const CartLine &l = lines[i];
        // A null price prints as 0 and a missing discount as an empty field, which is why expected
        // lines without a discount end in ":".
        out << u"%1:%2:%3:%4:%5%6"_s.arg(l.itemId)
                   .arg(l.name)
                   .arg(l.price.toDouble())
                   .arg(l.count)
                   .arg(l.discount.isValid() ? QString::number(l.discount.toDouble()) : QString())
                   .arg(cart.isWithdrawnRow(int(i)) ? u"!"_s : QString());
    }
    return out.join(u' ');
}

// Truncate makes a shorter file fully replace an earlier one, and success requires every byte to
// be written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

void TestCartStore::init()
{
    m_home = std::make_unique<TestDataHome>();
    m_data = std::make_unique<AppData>();
    m_data->user().openTables(UserData::tableNames());
    loadToday(*m_data);
}

void TestCartStore::cleanup()
{
    // AppData is released before the data folder it used.
    m_data.reset();
    m_home.reset();
}

void TestCartStore::restoreAtStart_data()
{
    QTest::addColumn<bool>("present"); // whether there is a file at all
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("damaged"); // a warning in the log, an empty cart
    QTest::addColumn<QString>("restored");
    QTest::addColumn<QStringList>("gone");

    // Item 7's stored name and price of 9 are older than today's list. Restoring must take today's
    // name and price of 10 but keep the count of 3 and the discount of 5.
    const QByteArray good =
        cartJson({lineJson(7, u"Вакцина (старое имя)"_s, 9.0, 3, u"5"_s), lineJson(9, u"Капли"_s, 2.5, 2)});
    QTest::newRow("good: today's names and prices, counts and discounts kept")
        << true << good << false << u"7:Вакцина:10:3:5 9:Капли:2.5:2:"_s << QStringList();
    QTest::newRow("missing") << false << QByteArray() << false << QString() << QStringList();
    QTest::newRow("empty cart") << true << cartJson({}) << false << QString() << QStringList();
    // Half of a good file ends the JSON partway through a line.
    QTest::newRow("truncated") << true << good.left(good.size() / 2) << true << QString() << QStringList();
    QTest::newRow("garbage") << true << QByteArray("\x78\x9c\x00\xff binary", 13) << true << QString() << QStringList();
    QTest::newRow("another program's JSON")
        << true << QByteArray(R"({"lines": "none"})") << true << QString() << QStringList();
    QTest::newRow("a count that is no number")
        << true << cartJson({R"({"id": 7, "name": "x", "price": 1, "currency": 1, "count": "many"})"}) << true
        << QString() << QStringList();
    // Item 12 is in neither list, so its line is dropped and its stored name reported, while item
    // 9 still restores.
    QTest::newRow("item gone from the list")
        << true << cartJson({lineJson(12, u"Пропавший"_s, 3.0, 1), lineJson(9, u"Капли"_s, 2.5, 2)}) << false
        << u"9:Капли:2.5:2:"_s << QStringList{u"Пропавший"_s};
    // Item 11 was in an earlier list, so its line stays with the name and price stored in the file
    // and is marked withdrawn.
    QTest::newRow("item withdrawn: kept as stored, marked")
        << true << cartJson({lineJson(11, u"Сыворотка"_s, 4.0, 2), lineJson(7, u"Вакцина"_s, 10.0, 1)}) << false
        << u"11:Сыворотка:4:2:! 7:Вакцина:10:1:"_s << QStringList();
    // A stored count is capped at the same 99999 as an added one.
    QTest::newRow("count beyond the most a line holds") << true << cartJson({lineJson(9, u"Капли"_s, 2.5, 999999999)})
                                                        << false << u"9:Капли:2.5:99999:"_s << QStringList();
}

void TestCartStore::restoreAtStart()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, file);
    QFETCH(bool, damaged);
    QFETCH(QString, restored);
    QFETCH(QStringList, gone);

    const QString path = CartStore::fileName();
    // Separators are normalised so the path check holds on Windows too.
    QCOMPARE(QDir::fromNativeSeparators(path), QDir::fromNativeSeparators(m_home->dataDir() + u"/cart.json"_s));
    if (present)
        QVERIFY(writeFile(path, file));
    if (damaged)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^cart file .*cart\\.json unusable"_s));
    Cart &cart = m_data->cart();
    cart.addItem(9); // what a restore replaces
    QSignalSpy changes(&cart, &Cart::changed);

    QCOMPARE(m_data->cartStore().restore(), gone);
    QCOMPARE(cartText(cart), restored);
    // Exactly one Restored signal is expected in every case, including a missing or damaged file
    // that leaves the cart empty.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().value<CartChange>(), CartChange::Restored);
    // A damaged file stays until the cart is next written; a gone item is reported once:
    // the file no longer names it.
    if (!gone.isEmpty()) {
        QCOMPARE(m_data->cartStore().restore(), QStringList());
        QCOMPARE(cartText(cart), restored);
    }
    // A withdrawn line counts nothing in the sums.
    if (restored.contains(u'!'))
        QCOMPARE(cart.totalsFor(u"ItemSubTotal").sumText, m_data->price().formatAmount(1, 10.0));
}

void TestCartStore::followsTheCartAndOutlivesIt()
{
    const QString path = CartStore::fileName();
    CartStore &store = m_data->cartStore();
    Cart &cart = m_data->cart();
    cart.addItem(7, 2);
    // Nothing is written before the cart was restored: the file is still the last run's.
    QVERIFY(store.saveNow());
    QVERIFY(!QFile::exists(path));

    QCOMPARE(store.restore(), QStringList());
    // After startSaving, each cart change must reach the file without an explicit save. The check
    // below uses QTRY_VERIFY, which runs the event loop and retries until the file loads as the
    // current lines, and a failed load gives an empty list that does not match.
    store.startSaving();
    cart.addItem(7, 2);
    cart.addItem(9);
    cart.table().setCurrentRow(1);
    cart.table().edit();
    cart.table().setValue(u"Discount", 7.5);
    cart.table().post();
    const QString expected = u"7:Вакцина:10:2: 9:Капли:2.5:1:7.5"_s;
    QCOMPARE(cartText(cart), expected);
    // Written a moment after the changes, without a close.
    QTRY_VERIFY(CartStore::load(path).value_or(QList<CartLine>()) == cart.lines());
#ifndef Q_OS_WIN
    // On systems other than Windows, the file must be neither readable nor writable by group or
    // others.
    const QFile::Permissions mode = QFile::permissions(path);
    QCOMPARE(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
#endif

    // The next run: the same lines.
    m_data = std::make_unique<AppData>();
    // The replacement AppData gets the same user tables and price lists that init gave, and it
    // restores from the file the previous one wrote.
    m_data->user().openTables(UserData::tableNames());
    loadToday(*m_data);
    QCOMPARE(m_data->cartStore().restore(), QStringList());
    QCOMPARE(cartText(m_data->cart()), expected);
}

QTEST_GUILESS_MAIN(TestCartStore)
#include "tst_cartstore.moc"
