/*
 * Tests how UserData saves the five user tables to one file and loads them back. The file is a
 * zlib stream holding, for each table in UserData::tableNames() order, an 8-byte little-endian
 * length followed by that table's stream. Each test sets up a TestDataHome whose data directory
 * holds user.dat and any files set aside next to it. The zlib helpers build expected files
 * independently of the code under test, and rows come from TableSamples. The tests cover round
 * trips, damaged and truncated files with what remains in memory and on disk afterwards, failed
 * writes, and the renumbering that keeps order lines attached to their orders.
 */
#include "data/AppError.h"
#include "data/TableStream.h"
#include "data/UserData.h"
#include "support/data/TestEnv.h"

#include "TableSamples.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

class TestUserData : public QObject
{
    Q_OBJECT

private slots:
    void emptyTablesMakeFiveHeaderOnlyEntries();
    void everyUserTableRoundTrips();
    void damagedFilesFail_data();
    void damagedFilesFail();
    void missingFileLoadsNothing();
    void namesThatAreNoTablesAreSkipped();
    void cannotCreateFile();
    void interruptedSaveKeepsPreviousFile();
    void damagedFileIsKeptAsideBeforeNextSave();
    void orderLinesStayWithTheirOrders();
    void positionalOrderIdsStillLoad();
    void sameTablesGiveTheSameBytes();
};

// ---- helpers ---------------------------------------------------------------

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

static void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

static QByteArray inflateAll(const QByteArray &in)
{
    z_stream z{};
    inflateInit(&z);
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    int rc = Z_OK;
    // Input is inflated in 4 KB steps for as long as zlib returns Z_OK.
    while (rc == Z_OK) {
        char buf[4096];
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    }
    inflateEnd(&z);
    // Only a stream that reaches its end marker is returned, so truncated or damaged input gives
    // an empty array.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// A zlib stream of the pieces, fully flushed after each, so a test knows where
// each piece ends in the compressed bytes (`ends`).
static QByteArray deflatePieces(const QList<QByteArray> &pieces, QList<qsizetype> *ends = nullptr)
{
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    QByteArray out;
    auto run = [&](const QByteArray &piece, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        z.avail_in = uInt(piece.size());
        do {
            char buf[4096];
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            // Z_FULL_FLUSH emits all output for the piece on a byte boundary and resets the
            // dictionary, so out.left(ends[i]) inflates to exactly pieces 0..i, though without a
            // stream end.
            deflate(&z, flush);
            out.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (const QByteArray &piece : pieces) {
        run(piece, Z_FULL_FLUSH);
        if (ends)
            ends->append(out.size());
    }
    // Z_FINISH with no input writes the end of the stream.
    run(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

static QByteArray entry(const QByteArray &stream)
{
    char length[8];
    // The prefix is the stream's length, so the 126-byte empty Requisites stream is preceded by 8
    // bytes holding 126.
    qToLittleEndian<qint64>(stream.size(), length);
    return QByteArray(length, 8) + stream;
}

static void fillUserTables(UserData &data, std::initializer_list<SampleKind> kinds)
{
    // All tables are opened first, and each then gets one row per kind, in the order given.
    data.openTables(UserData::tableNames());
    for (const QString &name : UserData::tableNames()) {
        MemTable &t = *data.table(name);
        for (SampleKind kind : kinds) {
            QVariantList row = sampleRow(t, kind);
            if (&t == &data.orderDetails() && kind != Null)
                row[0] = 1; // ORDER_ID of an existing order
            appendRow(t, row);
        }
    }
}

// Order name <- line name, for every line; lines whose ORDER_ID names no order
// show that ORDER_ID instead.
static QStringList orderLinks(const UserData &data)
{
    QStringList out;
    const MemTable &lines = data.orderDetails();
    for (int l = 0; l < lines.recordCount(); ++l) {
        const QVariant orderId = lines.valueAt(l, u"ORDER_ID");
        // Lines refer to orders by record id, not by row, so the id is looked up to find the
        // order's row.
        const int row = orderId.isValid() ? data.orders().rowOfRecId(orderId.toInt()) : -1;
        const QString order =
            row >= 0 ? data.orders().valueAt(row, u"NAME").toString() : u"no order ("_s + render(orderId) + u')';
        out.append(order + u" <- "_s + lines.valueAt(l, u"NAME").toString());
    }
    // Sorting makes the list independent of row order, which loading may change.
    out.sort();
    return out;
}

static void addOrder(UserData &data, const QString &name, const QStringList &lines)
{
    appendRow(data.orders(), {QVariant(), name});
    // recId() read right after appendRow is the new order's id, which its lines then carry as
    // ORDER_ID.
    const int recId = data.orders().recId();
    for (const QString &line : lines)
        appendRow(data.orderDetails(), {recId, QVariant(), line});
}

static void removeLinesOf(UserData &data, int orderRecId)
{
    MemTable &lines = data.orderDetails();
    // Walking backwards keeps each removal from shifting rows not yet visited.
    for (int row = lines.recordCount() - 1; row >= 0; --row) {
        if (lines.valueAt(row, u"ORDER_ID") == QVariant(orderRecId)) {
            lines.setCurrentRow(row);
            lines.remove();
        }
    }
}

// ---- tests -----------------------------------------------------------------

void TestUserData::emptyTablesMakeFiveHeaderOnlyEntries()
{
    TestDataHome home;
    UserData data;
    data.openTables(UserData::tableNames());
    data.save();

    const QByteArray file = readFile(UserData::userDataFileName());
    QVERIFY(file.startsWith("\x78\x9C"));
    QByteArray expected;
    for (const QString &name : UserData::tableNames())
        expected += entry(writeTableStream(*data.table(name)));
    // Inflated, the file must equal the five entries built here from the same tables, in
    // tableNames() order.
    QCOMPARE(inflateAll(file), expected);
    const qint64 discountsLength = qFromLittleEndian<qint64>(expected.constData());
    // Skipping the first entry's 8-byte prefix and its stream reaches the second entry, whose
    // length must be that of the empty Requisites stream.
    QCOMPARE(qFromLittleEndian<qint64>(expected.constData() + 8 + discountsLength), 126); // Requisites

    UserData fresh;
    fillUserTables(fresh, {Rich});
    // Tables filled beforehand end up empty, so loading replaces rows instead of adding to them.
    fresh.load();
    for (const QString &name : UserData::tableNames()) {
        QVERIFY(fresh.table(name)->isOpen());
        QCOMPARE(fresh.table(name)->recordCount(), 0);
    }
}

void TestUserData::everyUserTableRoundTrips()
{
    TestDataHome home;
    UserData data;
    fillUserTables(data, {Rich, Null, Plain});
    data.save();

    UserData fresh;
    fresh.openTables(UserData::tableNames());
    fresh.load();
    for (const QString &name : UserData::tableNames()) {
        QCOMPARE(renderTable(*fresh.table(name)), renderTable(*data.table(name)));
        // After loading, each table's current row is its first.
        QCOMPARE(fresh.table(name)->currentRow(), 0);
    }
    // The 123 milliseconds of DATETIME survive the file.
    QCOMPARE(fresh.orders().valueAt(0, u"DATETIME").toDateTime(), QDateTime(QDate(2010, 6, 17), QTime(12, 0, 0, 123)));
}

void TestUserData::damagedFilesFail_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<ErrorKind>("kind");
    // Per user table: "file" (loaded from the file), "kept" (what it held before), "empty".
    QTest::addColumn<QStringList>("states");

    UserData source;
    fillUserTables(source, {Plain});
    QList<QByteArray> e;
    for (const QString &name : UserData::tableNames())
        e.append(entry(writeTableStream(*source.table(name))));
    const QString readError = u"Stream read error"_s;
    const QStringList allKept{u"kept"_s, u"kept"_s, u"kept"_s, u"kept"_s, u"kept"_s};
    // "kept" against "file" tells whether loading stopped before or after a table; the positions
    // follow tableNames().
    const QStringList twoLoaded{u"file"_s, u"file"_s, u"kept"_s, u"kept"_s, u"kept"_s};

    // The stream ends cleanly after two entries; those two tables load and the rest keep their
    // rows.
    QTest::newRow("only the first two entries")
        << deflatePieces({e[0], e[1]}) << readError << ErrorKind::ReadError << twoLoaded;
    // Nothing is loaded, and zlib's own message becomes the error text.
    QTest::newRow("not a zlib stream") << readFile(testDataPath(u"userdata/not_zlib.dat"_s)) << u"data error"_s
                                       << ErrorKind::ZDecompressionError << allKept;
    QByteArray tooLong = e[0];
    qToLittleEndian<qint64>(e[0].size(), tooLong.data()); // 8 more than the stream holds
    QTest::newRow("first length beyond the data")
        << deflatePieces({tooLong}) << readError << ErrorKind::ReadError << allKept;
    QByteArray negative = e[0];
    qToLittleEndian<qint64>(-1, negative.data());
    // A negative first length stops the load even though four good entries follow, so no table
    // changes.
    QTest::newRow("negative length") << deflatePieces({negative, e[1], e[2], e[3], e[4]}) << readError
                                     << ErrorKind::ReadError << allKept;

    QList<qsizetype> ends;
    const QByteArray whole = deflatePieces({e[0], e[1], e[2], e[3], e[4]}, &ends);
    // Cutting 4 bytes past the second flush point leaves two whole entries readable and the third
    // incomplete.
    QTest::newRow("compressed data cut in the third entry")
        << whole.left(ends[1] + 4) << readError << ErrorKind::ReadError << twoLoaded;
    QTest::newRow("invalid deflate block after two entries")
        << whole.left(ends[1]) + QByteArray::fromHex("07FFFFFFFF") << u"data error"_s << ErrorKind::ZDecompressionError
        << twoLoaded;
    // This stream's only descriptor carries a name length above 255.
    QByteArray badName =
        "Ver" + QByteArray::fromHex("8FC2F5285C8FFE3F 01000000 04000000 0300 0001") + QByteArray(256, 'N');
    QTest::newRow("name longer than 255 in the third entry")
        << deflatePieces({e[0], e[1], entry(badName), e[3], e[4]}) << u"The data is incorrect"_s
        << ErrorKind::DatabaseError << QStringList{u"file"_s, u"file"_s, u"empty"_s, u"kept"_s, u"kept"_s};
}

void TestUserData::damagedFilesFail()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(ErrorKind, kind);
    QFETCH(QStringList, states);

    TestDataHome home;
    writeFile(UserData::userDataFileName(), file);
    UserData source, target;
    fillUserTables(source, {Plain});
    // Rich and Null rows differ from the Plain rows in the file, so "kept" and "file" can be told
    // apart.
    fillUserTables(target, {Rich, Null});
    QStringList kept;
    for (const QString &name : UserData::tableNames())
        kept.append(renderTable(*target.table(name)).join(u'\n'));

    // Setting the file aside is logged, with the reason.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^user data file .*user\\.dat damaged \\(") +
                                            QRegularExpression::escape(errorKindName(kind) + u": "_s + error) +
                                            QStringLiteral("\\); set aside as .*user\\.dat\\.damaged$")));
    try {
        target.load();
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), error);
        QCOMPARE(e.kind(), kind);
    }
    for (int i = 0; i < states.size(); ++i) {
        const MemTable &t = *target.table(UserData::tableNames().at(i));
        const QString now = renderTable(t).join(u'\n');
        if (states[i] == u"file")
            QCOMPARE(now, renderTable(*source.table(t.name())).join(u'\n'));
        else if (states[i] == u"kept")
            QCOMPARE(now, kept[i]);
        else
            QCOMPARE(t.recordCount(), 0);
    }
    // The damaged file is kept aside before anything can overwrite it.
    QVERIFY(!QFile::exists(UserData::userDataFileName()));
    // The file is renamed with a ".damaged" suffix, and its bytes are unchanged.
    QCOMPARE(readFile(UserData::userDataFileName() + u".damaged"_s), file);
}

void TestUserData::missingFileLoadsNothing()
{
    TestDataHome home;
    UserData data;
    fillUserTables(data, {Plain});
    // Without a file, loading keeps the rows already there.
    data.load();
    QCOMPARE(data.settings().recordCount(), 1);
    // Loading without a file creates no file.
    QCOMPARE(QDir(home.dataDir()).entryList(QDir::Files), QStringList());
}

void TestUserData::namesThatAreNoTablesAreSkipped()
{
    TestDataHome home;
    UserData data;
    fillUserTables(data, {Rich});
    const QString path = home.dataDir() + u"/some.dat"_s;
    // Names match regardless of case and unknown names are skipped, so exactly two entries are
    // written, in list order.
    data.saveTablesToFile(path, {u"settings"_s, u"Nothing"_s, u"Discounts"_s});
    QCOMPARE(inflateAll(readFile(path)),
             entry(writeTableStream(data.settings())) + entry(writeTableStream(data.discounts())));

    UserData fresh;
    // Reading skips the unknown name the same way.
    fresh.loadTablesFromFile(path, {u"Nothing"_s, u"Settings"_s, u"Discounts"_s});
    QCOMPARE(renderTable(fresh.settings()), renderTable(data.settings()));
    QCOMPARE(renderTable(fresh.discounts()), renderTable(data.discounts()));
}

void TestUserData::cannotCreateFile()
{
    TestDataHome home;
    // With the data directory gone, saving has nowhere to create the file.
    QVERIFY(QDir(home.dataDir()).removeRecursively());
    UserData data;
    data.openTables(UserData::tableNames());
    try {
        data.save();
        QFAIL("no error");
    } catch (const AppError &e) {
        const QString path = QDir::toNativeSeparators(UserData::userDataFileName());
        const QString head = u"Cannot create file \""_s + path + u"\". "_s;
#ifdef Q_OS_WIN
        // The reason is the system's own text, in the system's language.
        QVERIFY2(e.message().startsWith(head) && e.message().size() > head.size(), qPrintable(e.message()));
#else
        // The message carries the native path and the system's reason.
        QCOMPARE(e.message(), head + u"No such file or directory"_s);
#endif
    }
    // A failed save does not create the directory.
    QVERIFY(!QFileInfo::exists(home.dataDir()));
}

void TestUserData::interruptedSaveKeepsPreviousFile()
{
#ifdef Q_OS_LINUX
    TestDataHome home;
    UserData data;
    fillUserTables(data, {Rich});
    data.save();
    const QByteArray before = readFile(UserData::userDataFileName());
    const QStringList saved = renderTable(data.orders());
    appendRow(data.orders(), sampleRow(data.orders(), Plain));

    // The system refuses to let the process write more than a few bytes into any
    // file: the save breaks off in the middle of writing.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 16;
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    try {
        data.save();
    } catch (const AppError &e) {
        error = e.message();
    }
    // Limit and handler are restored before any comparison, because a failing QCOMPARE returns
    // from the test at once.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(error, u"Stream write error"_s);
    // The earlier file is byte-identical, and no other file remains, hidden ones included.
    QCOMPARE(readFile(UserData::userDataFileName()), before);
    QCOMPARE(QDir(home.dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{u"user.dat"_s});
    UserData fresh;
    fresh.openTables(UserData::tableNames());
    fresh.load();
    // The earlier contents still load, without the row appended after that save.
    QCOMPARE(renderTable(fresh.orders()), saved);
#else
    QSKIP("needs a per-process file size limit");
#endif
}

void TestUserData::damagedFileIsKeptAsideBeforeNextSave()
{
    TestDataHome home;
    const QString path = UserData::userDataFileName();
    const QByteArray first = readFile(testDataPath(u"userdata/not_zlib.dat"_s));
    UserData data;
    fillUserTables(data, {Rich});
    const QByteArray second = deflatePieces({entry(writeTableStream(data.discounts()))}); // entries missing

    // In each round the failed load sets the damaged file aside, and the save that follows writes
    // a good file.
    for (const QByteArray &damaged : {first, second}) {
        writeFile(path, damaged);
        UserData loading;
        loading.openTables(UserData::tableNames());
        QVERIFY_THROWS_EXCEPTION(AppError, loading.load());
        data.save();
    }
    QCOMPARE(readFile(path + u".damaged"_s), first);
    // The second damaged file gets a numbered name instead of replacing the first.
    QCOMPARE(readFile(path + u".damaged.1"_s), second);
    UserData fresh;
    fresh.openTables(UserData::tableNames());
    fresh.load();
    // The file written by the last save loads.
    QCOMPARE(renderTable(fresh.requisites()), renderTable(data.requisites()));
}

void TestUserData::orderLinesStayWithTheirOrders()
{
    TestDataHome home;
    UserData data;
    data.openTables(UserData::tableNames());
    addOrder(data, u"Заказ А"_s, {u"А1"_s, u"А2"_s});
    addOrder(data, u"Заказ Б"_s, {u"Б1"_s});
    addOrder(data, u"Заказ В"_s, {u"В1"_s, u"В2"_s});
    data.orders().first();
    data.orders().remove();
    // Order 1 and its lines are deleted, so the orphan added next refers to an id that no longer
    // exists.
    removeLinesOf(data, 1);
    appendRow(data.orderDetails(), {1, QVariant(), u"осталась от А"_s}); // its order is gone
    appendRow(data.orderDetails(), {QVariant(), QVariant(), u"без заказа"_s});
    addOrder(data, u"Заказ Г"_s, {u"Г1"_s, u"Г2"_s});
    // Ids are not reused: after deleting the first order, the fourth order still gets 4.
    QCOMPARE(data.orders().recId(), 4);
    const QStringList before = orderLinks(data);

    data.save();
    QCOMPARE(orderLinks(data), before); // the tables in memory keep their ids

    UserData fresh;
    fresh.openTables(UserData::tableNames());
    fresh.load();
    // Lines are saved with their order's position, so after loading Б, В and Г are orders 1, 2 and
    // 3 and their lines follow them. The orphan line that pointed at the deleted order now holds
    // 0, and a null ORDER_ID stays null.
    QCOMPARE(orderLinks(fresh),
             (QStringList{u"no order (i:0) <- осталась от А"_s, u"no order (null) <- без заказа"_s, u"Заказ Б <- Б1"_s,
                          u"Заказ В <- В1"_s, u"Заказ В <- В2"_s, u"Заказ Г <- Г1"_s, u"Заказ Г <- Г2"_s}));
}

void TestUserData::positionalOrderIdsStillLoad()
{
    // Written before order lines were saved by their order's position: the ids
    // equal the positions as long as no order was deleted.
    TestDataHome home;
    QVERIFY(QFile::copy(testDataPath(u"userdata/positional_order_ids.dat"_s), UserData::userDataFileName()));
    UserData data;
    data.openTables(UserData::tableNames());
    data.load();
    const QStringList links{u"ООО «Вторая» <- Товар 2-1"_s, u"ООО «Первая» <- Товар 1-1"_s,
                            u"ООО «Первая» <- Товар 1-2"_s, u"ООО «Третья» <- Товар 3-1"_s,
                            u"ООО «Третья» <- Товар 3-2"_s};
    QCOMPARE(orderLinks(data), links);
    // The fixture's DateTime bytes give a time with no milliseconds.
    QCOMPARE(data.orders().valueAt(0, u"DATETIME").toDateTime(), QDateTime(QDate(2010, 6, 17), QTime(12, 0)));
    QVERIFY(!data.orders().valueAt(0, u"Price").isValid()); // not in that file

    // Deleting the first order and its lines and saving again, the remaining links must survive
    // the new numbering.
    data.orders().first();
    data.orders().remove();
    removeLinesOf(data, 1);
    data.save();
    UserData fresh;
    fresh.openTables(UserData::tableNames());
    fresh.load();
    QCOMPARE(orderLinks(fresh), links.mid(0, 1) + links.mid(3));
}

void TestUserData::sameTablesGiveTheSameBytes()
{
    // Every version of the program reads every other's user.dat: the same five
    // tables must give the bytes the fixture was written with. A table or a field
    // added to the file, or one changed in type or size, fails here. The stream is
    // compared inflated, since another zlib may pack the same bytes differently.
    TestDataHome home;
    UserData data;
    fillUserTables(data, {Rich, Null, Plain});
    addOrder(data, u"ООО «Вторая»"_s, {u"Строка 1"_s, u"Строка 2"_s});
    data.save();
    const QByteArray written = inflateAll(readFile(UserData::userDataFileName()));
    const QByteArray fixture = inflateAll(readFile(testDataPath(u"userdata/fixed_tables.dat"_s)));
    // On a mismatch the written file is copied to the temp directory, and the first differing byte
    // is reported.
    if (written != fixture) {
        const QString actual = QDir::temp().filePath(u"fixed_tables.actual.dat"_s);
        QFile::remove(actual);
        QFile::copy(UserData::userDataFileName(), actual);
        qsizetype at = 0;
        // The scan stops at the end of the shorter array, so when one array is a prefix of the
        // other, the reported position is the shorter size.
        while (at < written.size() && at < fixture.size() && written[at] == fixture[at])
            ++at;
        QFAIL(qPrintable(u"user.dat differs from the fixture at byte %1 (sizes %2 and %3); written: %4"_s.arg(at)
                             .arg(written.size())
                             .arg(fixture.size())
                             .arg(actual)));
    }
    // An empty fixture would mean inflateAll failed on it, and two empty arrays would have
    // compared equal.
    QVERIFY(!fixture.isEmpty());
}

QTEST_GUILESS_MAIN(TestUserData)
#include "tst_userdata.moc"
