/*
 * Checks Cp1251's table against fixed bytes, against a round trip of all 256 bytes and, where Qt
 * has a Windows-1251 codec, against that codec. It also checks that characters outside the code
 * page become '?'. The remaining tests cover detection of a Windows-1251 declaration: in an XML
 * prolog, where the document comes back as UTF-8 with its declaration rewritten, and in HTML
 * charset attributes.
 */
#include "data/Cp1251.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;

// The code page table is the program's own; these tests pin it to known bytes and, where
// Qt was built with a Windows-1251 codec, to that codec byte for byte.
class TestCp1251 : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs one byte with the single code point it must decode to. For 0x98 that is the
    // code point of the same value, so even that byte survives a round trip.
    void fixedBytes_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("ch");
        QTest::newRow("ASCII stays") << 0x41 << 0x41;
        QTest::newRow("euro") << 0x88 << 0x20AC;
        QTest::newRow("capital yo") << 0xA8 << 0x0401;
        QTest::newRow("small yo") << 0xB8 << 0x0451;
        QTest::newRow("numero") << 0xB9 << 0x2116;
        QTest::newRow("unassigned 0x98") << 0x98 << 0x0098;
        QTest::newRow("first capital") << 0xC0 << 0x0410;
        QTest::newRow("last small") << 0xFF << 0x044F;
        QTest::newRow("no-break space") << 0xA0 << 0x00A0;
    }
    void fixedBytes()
    {
        QFETCH(int, byte);
        QFETCH(int, ch);
        const QByteArray one(1, char(byte));
        const QString text = Cp1251::decode(one);
        QCOMPARE(text.size(), 1);
        QCOMPARE(int(text.at(0).unicode()), ch);
        // Encoding the decoded character must give back the same single byte.
        QCOMPARE(Cp1251::encode(text), one);
    }

    // Under the preloaded stand-in Qt must really have no codec, or the runs "without
    // codec" would prove nothing.
    void qtCodecAbsentWhereExpected()
    {
        // Skipped unless the variable is set, so an ordinary run does not fail on a Qt that has
        // the codec.
        if (qEnvironmentVariableIsEmpty("DRAVOLIN_EXPECT_NO_CODEC"))
            QSKIP("Qt's codecs as they are");
        QVERIFY(!QStringDecoder("windows-1251").isValid());
    }

    void xmlDeclaringTheCodePageIsDecodedByTheTable_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("utf8"); // empty: left to the XML reader
        QTest::newRow("double quotes") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xA8\xB9</a>")
                                       << QByteArray(
                                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xD0\x81\xE2\x84\x96</a>");
        QTest::newRow("single quotes, upper case")
            << QByteArray("<?xml version='1.0' encoding='WINDOWS-1251'?><a>\xC0</a>")
            << QByteArray("<?xml version='1.0' encoding='UTF-8'?><a>\xD0\x90</a>");
        QTest::newRow("UTF-8 declared") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>") << QByteArray();
        QTest::newRow("no declaration") << QByteArray("<a>\xC0</a>") << QByteArray();
        // Only the XML declaration counts: the same attribute inside the content produces no
        // result.
        QTest::newRow("encoding only in the content")
            << QByteArray("<?xml version=\"1.0\"?><a encoding=\"windows-1251\"/>") << QByteArray();
        // Whitespace around "=" and a tab before the attribute are accepted, "cp1251" is accepted
        // as a name, and the rewrite keeps the original spacing.
        QTest::newRow("spaces around =, tab before")
            << QByteArray("<?xml version=\"1.0\"\tencoding = 'cp1251' ?><a>\xC0</a>")
            << QByteArray("<?xml version=\"1.0\"\tencoding = 'UTF-8' ?><a>\xD0\x90</a>");
        // Mismatched quotes make the declaration unusable, and the document is left alone.
        QTest::newRow("quotes that do not pair")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251'?><a/>") << QByteArray();
        // The attribute name must stand alone, so "xencoding" is not taken for it.
        QTest::newRow("not a word of its own")
            << QByteArray("<?xml version=\"1.0\" xencoding=\"windows-1251\"?><a/>") << QByteArray();
        // Of two encoding attributes, the empty one is passed over and the next well-formed one
        // decides. Only that value is rewritten, and the empty one stays as it was.
        QTest::newRow("the first well-formed one counts")
            << QByteArray("<?xml x=\"1\" encoding=\"\" encoding=\"windows-1251\"?>\xC0")
            << QByteArray("<?xml x=\"1\" encoding=\"\" encoding=\"UTF-8\"?>\xD0\x90");
    }
    void xmlDeclaringTheCodePageIsDecodedByTheTable()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, utf8);
        const std::optional<QByteArray> result = Cp1251::xmlAsUtf8(document);
        // A result is expected exactly when the row gives UTF-8 bytes. An empty optional means the
        // document is left to the XML reader.
        QCOMPARE(result.has_value(), !utf8.isEmpty());
        if (result)
            QCOMPARE(*result, utf8);
    }

    void htmlCharset_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("cp1251");
        QTest::newRow("content type")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">") << true;
        QTest::newRow("quoted, mixed case") << QByteArray("<meta charset='Windows-1251'>") << true;
        QTest::newRow("spaces, upper case key") << QByteArray("<meta CHARSET = \"cp1251\">") << true;
        QTest::newRow("UTF-8") << QByteArray("<meta charset=\"utf-8\">") << false;
        QTest::newRow("none") << QByteArray("<p>no charset</p>") << false;
        // A "charset=" with nothing after it does not end the search, and the later meta tag
        // decides.
        QTest::newRow("first without a name") << QByteArray("<p>charset=</p><meta charset=windows-1251>") << true;
        // Only the first 2048 bytes are searched, and 2048 spaces push the tag out of that range.
        QTest::newRow("past the first 2048 bytes")
            << QByteArray(2048, ' ') + QByteArray("<meta charset=windows-1251>") << false;
    }
    void htmlCharset()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, cp1251);
        QCOMPARE(Cp1251::htmlDeclaresCp1251(document), cp1251);
    }

    void agreesWithQtCodecWhereItExists()
    {
        QStringDecoder codec("windows-1251");
        if (!codec.isValid())
            QSKIP("this Qt has no Windows-1251 codec");
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            const QString theirs = codec.decode(one);
            if (theirs == QString(QChar(0xFFFD)))
                continue; // a byte the codec leaves undefined
            QCOMPARE(Cp1251::decode(one), theirs);
        }
    }

    void everyByteRoundTrips()
    {
        // Decoding all byte values in order must give one character per byte, and encoding must
        // give the same bytes back. So no byte is left without a character, and no two bytes share
        // one.
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString text = Cp1251::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(Cp1251::encode(text), all);
        QVERIFY(Cp1251::representable(text));
    }

    void unrepresentableBecomesQuestionMark()
    {
        // Each character outside the code page becomes one '?', while the two that belong to it
        // encode to their bytes.
        QCOMPARE(Cp1251::encode(u"Ä€ё✓"_s), QByteArray("?\x88\xB8?"));
        QVERIFY(!Cp1251::representable(u"✓"_s));
        // normalize applies the same replacement but returns a QString.
        QCOMPARE(Cp1251::normalize(u"a✓б"_s), u"a?б"_s);
    }
};

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
