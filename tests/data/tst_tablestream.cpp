/*
 * Tests the table stream that writeTableStream produces and readTableStream consumes: a "Ver"
 * signature, an 8-byte version number and a 32-bit field count, then one descriptor per stored
 * field, then records in which each value is led by a presence flag. Expected streams are built
 * independently, either as hex or through the Bytes helper, and compared with the writer's output.
 * Reading is tested the other way round, including streams with other field layouts and damaged
 * streams. Reading replaces the table's rows, leaves the table open, and stops at the first record
 * it cannot complete.
 */
#include "data/AppError.h"
#include "data/MemTable.h"
#include "data/TableStream.h"
#include "data/UserData.h"

#include "TableSamples.h"

#include <QTest>
#include <QtEndian>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

class TestTableStream : public QObject
{
    Q_OBJECT

private slots:
    void writesKnownBytes_data();
    void writesKnownBytes();
    void dateTimeValues_data();
    void dateTimeValues();
    void roundTrips_data();
    void roundTrips();
    void readsForeignAndDamagedStreams_data();
    void readsForeignAndDamagedStreams();
    void nameLongerThan255IsIncorrectData();
    void closedTableWritesNothing();
};

// ---- helpers ---------------------------------------------------------------

// A table with every field type the program knows, plus a calculated field that
// must stay out of the stream.
static std::unique_ptr<MemTable> allTypesTable()
{
    auto t = std::make_unique<MemTable>(u"AllTypes"_s);
    t->addField(FieldDef::data(u"I"_s, FieldType::Integer));
    t->addField(FieldDef::data(u"S"_s, FieldType::String, 8));
    t->addField(FieldDef::calculated(u"CALC"_s, FieldType::Float));
    t->addField(FieldDef::data(u"F"_s, FieldType::Float));
    t->addField(FieldDef::data(u"C"_s, FieldType::Currency));
    t->addField(FieldDef::data(u"B"_s, FieldType::Boolean));
    t->addField(FieldDef::data(u"D"_s, FieldType::DateTime));
    t->onCalcFields = [](CalcRecord &r) { r.setValue(u"CALC", 1.5); };
    t->open();
    return t;
}

// Hand-assembled streams, independent of the writer under test.
class Bytes
{
public:
    Bytes &raw(QByteArrayView b)
    {
        data.append(b);
        return *this;
    }
    Bytes &u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    // All multi-byte numbers go through le, so they are little-endian whatever the host's byte
    // order.
    Bytes &u16(quint16 v) { return le(v); }
    Bytes &i32(qint32 v) { return le(v); }
    Bytes &f64(double v)
    {
        // The double's bit pattern is copied into a 64-bit integer so it can be written byte for
        // byte in little-endian order.
        quint64 b;
        std::memcpy(&b, &v, 8);
        return le(b);
    }
    // The count is written as given, so tests can also declare negative counts or more fields than
    // the descriptors that follow.
    Bytes &header(qint32 count) { return raw("Ver").f64(1.91).i32(count); }
    Bytes &desc(qint32 size, quint16 type, QByteArrayView name)
    {
        // The layout is a 32-bit size, a 16-bit type, a 16-bit name length that counts the
        // terminating zero, then the name and that zero; for example, "ID" takes 4 + 2 + 2 + 2 + 1
        // = 11 bytes.
        return i32(size).u16(type).u16(quint16(name.size() + 1)).raw(name).u8(0);
    }
    // Flag 1, a 32-bit byte length, then the bytes with no terminator.
    Bytes &str(QByteArrayView s) { return u8(1).i32(qint32(s.size())).raw(s); }
    Bytes &integer(qint32 v) { return u8(1).i32(v); }
    Bytes &real(double v) { return u8(1).f64(v); }
    // A null value is flag 0 followed by fixedSize zero bytes. Strings pass 0, because a null
    // string carries no payload, while a null fixed-size field keeps its full width.
    Bytes &nulls(int fixedSize)
    {
        u8(0);
        data.append(fixedSize, '\0');
        return *this;
    }
    QByteArray data;

private:
    template<typename T> Bytes &le(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        data.append(b, sizeof b);
        return *this;
    }
};

// ---- tests -----------------------------------------------------------------

void TestTableStream::writesKnownBytes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QByteArray>("expected");

    // These are the signature and version bytes that start every stream; each row appends its own
    // field count.
    const QByteArray header = "Ver" + QByteArray::fromHex("8FC2F5285C8FFE3F");
    // The total is 3 + 8 + 4 = 15 header bytes, plus descriptors of 11, 13, 17, 18, 12, 12, 14 and
    // 14 bytes for the eight fields in table order, which gives 126.
    QTest::newRow("empty Requisites is 126 bytes")
        << u"Requisites"_s << QList<QVariantList>()
        << header + QByteArray::fromHex("08000000") + QByteArray::fromHex("04000000 0300 0300") +
            QByteArray("ID\0", 3) + QByteArray::fromHex("FF000000 0100 0500") + QByteArray("NAME\0", 5) +
            QByteArray::fromHex("00020000 0100 0900") + QByteArray("ADDR_YUR\0", 9) +
            QByteArray::fromHex("00020000 0100 0A00") + QByteArray("ADDR_POST\0", 10) +
            QByteArray::fromHex("14000000 0100 0400") + QByteArray("INN\0", 4) +
            QByteArray::fromHex("20000000 0100 0400") + QByteArray("KPP\0", 4) +
            QByteArray::fromHex("20000000 0100 0600") + QByteArray("PHONE\0", 6) +
            QByteArray::fromHex("40000000 0100 0600") + QByteArray("EMAIL\0", 6);
    // The null DISCOUNT still takes flag 0 and eight zero bytes, so a fixed-size value has the
    // same width whether it is set or not.
    QTest::newRow("Discounts (7, 5.0) and (9, null)")
        << u"Discounts"_s << QList<QVariantList>{{7, 5.0}, {9, QVariant()}}
        << header + QByteArray::fromHex("02000000") + QByteArray::fromHex("04000000 0300 0300") +
            QByteArray("ID\0", 3) + QByteArray::fromHex("08000000 0600 0900") + QByteArray("DISCOUNT\0", 9) +
            QByteArray::fromHex("01 07000000 01 0000000000001440") +
            QByteArray::fromHex("01 09000000 00 0000000000000000");
    // The empty string is written as flag 1 with length 0, and the null one as flag 0 alone; the
    // six Cyrillic letters take six bytes.
    QTest::newRow("Settings: Cyrillic text, empty and null strings")
        << u"Settings"_s << QList<QVariantList>{{u"прокси"_s, 3128, u""_s, QVariant()}}
        << header + QByteArray::fromHex("04000000") + QByteArray::fromHex("FF000000 0100 0500") +
            QByteArray("HOST\0", 5) + QByteArray::fromHex("04000000 0300 0500") + QByteArray("PORT\0", 5) +
            QByteArray::fromHex("FF000000 0100 0600") + QByteArray("LOGIN\0", 6) +
            QByteArray::fromHex("FF000000 0100 0500") + QByteArray("PASS\0", 5) +
            QByteArray::fromHex("01 06000000 EFF0EEEAF1E8 01 380C0000 01 00000000 00");
}

void TestTableStream::writesKnownBytes()
{
    QFETCH(QString, table);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QByteArray, expected);

    UserData data;
    MemTable *t = data.table(table);
    for (const QVariantList &row : rows)
        appendRow(*t, row);
    // Comparing the hex forms, with separators, makes a failure show where the bytes part.
    QCOMPARE(writeTableStream(*t).toHex(' '), expected.toHex(' '));

    UserData fresh;
    // Reading the expected bytes into a new UserData must give the same rows, so each hex row also
    // serves as a reader fixture.
    readTableStream(*fresh.table(table), expected);
    QCOMPARE(renderTable(*fresh.table(table)), renderTable(*t));
}

void TestTableStream::dateTimeValues_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QByteArray>("bytes");

    // Stored values are milliseconds counted from the day before 1 January of year 1, as the last
    // row shows: one whole day plus the milliseconds into that first day.
    QTest::newRow("17 June 2010 12:00:00")
        << QDateTime(QDate(2010, 6, 17), QTime(12, 0)) << QByteArray::fromHex("00006F8D2ED6CC42");
    // Day 693 594, the common day-count zero.
    QTest::newRow("30 December 1899") << QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                                      << Bytes().f64(693594.0 * 86400000).data;
    QTest::newRow("first day, last millisecond")
        << QDateTime(QDate(1, 1, 1), QTime(23, 59, 59, 999)) << Bytes().f64(86400000.0 + 86399999).data;
}

void TestTableStream::dateTimeValues()
{
    QFETCH(QDateTime, when);
    QFETCH(QByteArray, bytes);

    UserData data;
    data.openTables({u"Orders"_s});
    // The row is appended empty and then edited, so DATETIME is the only value set.
    appendRow(data.orders(), {});
    data.orders().edit();
    data.orders().setValue(u"DATETIME", when);
    data.orders().post();
    const QByteArray stream = writeTableStream(data.orders());
    // A set DateTime value appears as flag 1 followed by its eight bytes; searching for that
    // sequence keeps the test free of the rest of the Orders layout.
    const QByteArray needle = QByteArray(1, '\x01') + bytes;
    QVERIFY2(stream.contains(needle), stream.toHex(' ').constData());

    UserData fresh;
    readTableStream(fresh.orders(), stream);
    // Reading back must restore the exact value, milliseconds included.
    QCOMPARE(fresh.orders().valueAt(0, u"DATETIME").toDateTime(), when);
}

void TestTableStream::roundTrips_data()
{
    QTest::addColumn<QString>("table");
    for (const QString &name : UserData::tableNames())
        QTest::newRow(name.toLatin1().constData()) << name;
    QTest::newRow("every field type") << u"AllTypes"_s;
}

void TestTableStream::roundTrips()
{
    QFETCH(QString, table);

    UserData data, fresh;
    data.openTables(UserData::tableNames());
    fresh.openTables(UserData::tableNames());
    // There are two separate AllTypes tables, one written and one read into, matching data and
    // fresh for the user tables.
    const std::unique_ptr<MemTable> allTypes = allTypesTable(), allTypesFresh = allTypesTable();
    MemTable *source = table == u"AllTypes" ? allTypes.get() : data.table(table);
    MemTable *target = table == u"AllTypes" ? allTypesFresh.get() : fresh.table(table);

    // Four rows are appended; removing the first leaves three, with ids 2 to 4.
    for (SampleKind kind : {Rich, Null, Plain, Rich})
        appendRow(*source, sampleRow(*source, kind));
    source->first();
    source->remove(); // ids 2..4 remain; the stream numbers them anew
    appendRow(*target, sampleRow(*target, Plain)); // replaced by the load

    const QByteArray stream = writeTableStream(*source);
    readTableStream(*target, stream);

    // The reader numbers records 1, 2 and 3 in stream order, so each expected line has its leading
    // id (2, 3 or 4) replaced by its position, and the text from the colon on must match.
    QStringList expected = renderTable(*source);
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = QString::number(i + 1) + expected[i].mid(expected[i].indexOf(u':'));
    QCOMPARE(renderTable(*target), expected);
    // After loading, the current row is the first.
    QCOMPARE(target->currentRow(), 0);
    // Writing the loaded table again must reproduce the stream byte for byte.
    QCOMPARE(writeTableStream(*target), stream);
    // Ids continue after the three loaded records, so the next appended row gets 4.
    appendRow(*target, sampleRow(*target, Null));
    QCOMPARE(target->recId(), 4);
}

void TestTableStream::readsForeignAndDamagedStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("records");

    // The target table: ID Integer, NAME String(10), RATE Float.
    const QByteArray name = "\xE8\xEC\xFF"; // "имя"
    // The three descriptors match the target table's ID, NAME and RATE fields.
    auto standard = [] {
        Bytes b;
        b.header(3).desc(4, 3, "ID").desc(10, 1, "NAME").desc(8, 6, "RATE");
        return b;
    };

    // The reader skips each field the table lacks by its descriptor. Strings are skipped by their
    // length prefix, so OLD_TEXT's declared 40 plays no part, and other fields by their declared
    // size, such as the 3 bytes of OLD_BLOB.
    QTest::newRow("fields a table lacks are skipped")
        << Bytes()
               .header(8)
               .desc(4, 3, "ID")
               .desc(40, 1, "OLD_TEXT")
               .desc(4, 3, "OLD_INT")
               .desc(10, 1, "NAME")
               .desc(2, 5, "OLD_BOOL")
               .desc(8, 11, "OLD_WHEN")
               .desc(8, 6, "RATE")
               .desc(3, 13, "OLD_BLOB")
               .integer(1)
               .str("xx")
               .integer(5)
               .str(name)
               .u8(1)
               .u16(1)
               .real(1.0)
               .real(2.5)
               .u8(1)
               .raw("abc")
               .integer(2)
               .nulls(0)
               .nulls(4)
               .nulls(0)
               .nulls(2)
               .nulls(8)
               .nulls(8)
               .nulls(3)
               .data
        << QStringList{u"1: i:1 | 'имя' | f:2.5"_s, u"2: i:2 | null | null"_s};
    QTest::newRow("fields a stream lacks are null")
        << Bytes().header(1).desc(10, 1, "NAME").str(name).str("b").data
        << QStringList{u"1: null | 'имя' | null"_s, u"2: null | 'b' | null"_s};
    // The stream also lists the fields in a different order from the table.
    QTest::newRow("names are matched without case")
        << Bytes().header(2).desc(8, 6, "rate").desc(4, 3, "Id").real(0.5).integer(-3).data
        << QStringList{u"1: i:-3 | null | f:0.5"_s};
    // The third record has ID, NAME and the RATE flag but only two of RATE's eight bytes; it is
    // dropped rather than stored with nulls.
    QTest::newRow("cut inside the third record keeps two")
        << standard().integer(1).str("a").real(1).integer(2).str("b").real(2).integer(3).str("c").u8(1).raw("\0\0").data
        << QStringList{u"1: i:1 | 'a' | f:1"_s, u"2: i:2 | 'b' | f:2"_s};
    // All three bytes of the name are consumed so that RATE lines up, but only the descriptor's 2
    // characters are kept.
    QTest::newRow("string longer than its descriptor keeps the declared size")
        << Bytes().header(3).desc(4, 3, "ID").desc(2, 1, "NAME").desc(8, 6, "RATE").integer(1).str(name).real(3).data
        << QStringList{u"1: i:1 | 'им' | f:3"_s};
    // The target NAME field holds 10 characters, so only the first 10 of the 16 are kept.
    QTest::newRow("string longer than the field is cut to the field")
        << standard().integer(1).str("abcdefghijklmnop").real(3).data << QStringList{u"1: i:1 | 'abcdefghij' | f:3"_s};
    QTest::newRow("empty string is a value, flag other than 1 is null")
        << standard().integer(1).str("").real(1).u8(2).i32(7).u8(2).u8(0xFF).f64(9).data
        << QStringList{u"1: i:1 | '' | f:1"_s, u"2: null | null | null"_s};
    // A length far beyond the two bytes left drops the second record, and reading ends without an
    // error.
    QTest::newRow("string length beyond the data ends the stream") << standard()
                                                                          .integer(1)
                                                                          .str("a")
                                                                          .real(1)
                                                                          .integer(2)
                                                                          .u8(1)
                                                                          .i32(std::numeric_limits<qint32>::max())
                                                                          .raw("zz")
                                                                          .data
                                                                   << QStringList{u"1: i:1 | 'a' | f:1"_s};
    // A negative length stops reading at once, so even the first record is lost.
    QTest::newRow("negative string length ends the stream")
        << standard().integer(1).u8(1).i32(-5).raw("abcdefghijklmnopq").data << QStringList();
    // A field count the descriptors cannot satisfy yields no records.
    QTest::newRow("field count beyond the data")
        << Bytes().header(std::numeric_limits<qint32>::max()).desc(4, 3, "ID").integer(1).data << QStringList();
    // With zero fields, the trailing bytes are not read as records.
    QTest::newRow("no fields") << Bytes().header(0).raw("\x01\x02\x03").data << QStringList();
    QTest::newRow("negative field count") << Bytes().header(-1).desc(4, 3, "ID").integer(1).data << QStringList();
    // The first 30 bytes are the 15 header bytes, the 11 of the ID descriptor and 4 bytes into the
    // NAME descriptor.
    QTest::newRow("cut inside the descriptors") << standard().data.left(30) << QStringList();
    QTest::newRow("cut inside the version") << QByteArray("Ver\x8F\xC2") << QStringList();
    QTest::newRow("fewer than 3 bytes") << QByteArray("Ve") << QStringList();
    // A stream that is too short or has the wrong signature still empties the table.
    QTest::newRow("no signature") << QByteArray("Abc").append(standard().data.mid(3)) << QStringList();
    // The reader consumes exactly the 255 name bytes the length gives, so the ID descriptor after
    // them lines up. The unmatched field's value 1 is skipped, and ID reads 2.
    QTest::newRow("name of 255 bytes is read") << Bytes()
                                                      .header(2)
                                                      .i32(4)
                                                      .u16(3)
                                                      .u16(255)
                                                      .raw(QByteArray(255, 'x'))
                                                      .desc(4, 3, "ID")
                                                      .integer(1)
                                                      .integer(2)
                                                      .data
                                               << QStringList{u"1: i:2 | null | null"_s};
}

void TestTableStream::readsForeignAndDamagedStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, records);

    MemTable t(u"T"_s);
    t.addField(FieldDef::data(u"ID"_s, FieldType::Integer));
    t.addField(FieldDef::data(u"NAME"_s, FieldType::String, 10));
    t.addField(FieldDef::data(u"RATE"_s, FieldType::Float));
    t.open();
    // This row must be gone after every read, including reads that yield no records.
    appendRow(t, {99, u"old"_s, 9.0});

    readTableStream(t, stream);
    QCOMPARE(renderTable(t), records);
    QVERIFY(t.isOpen());
    // The current row is -1 on an empty table and 0 otherwise.
    QCOMPARE(t.currentRow(), records.isEmpty() ? -1 : 0);
}

void TestTableStream::nameLongerThan255IsIncorrectData()
{
    UserData data;
    appendRow(data.discounts(), {1, 2.0});
    const QByteArray stream =
        Bytes().header(2).desc(4, 3, "ID").i32(8).u16(6).u16(256).raw(QByteArray(256, 'D')).integer(1).real(1).data;
    try {
        readTableStream(data.discounts(), stream);
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), u"The data is incorrect"_s);
    }
    // After the error the table is open, emptied and has its controls enabled again, so a failed
    // read leaves none of them changed.
    QVERIFY(data.discounts().isOpen());
    QCOMPARE(data.discounts().recordCount(), 0);
    QVERIFY(!data.discounts().controlsDisabled());
}

void TestTableStream::closedTableWritesNothing()
{
    UserData data; // Orders stays closed until openTables
    QVERIFY(!data.orders().isOpen());
    QByteArray out = "x";
    // This overload appends to the given array; a closed table adds nothing, not even a header.
    writeTableStream(out, data.orders());
    QCOMPARE(out, QByteArray("x"));
}

QTEST_GUILESS_MAIN(TestTableStream)
#include "tst_tablestream.moc"
