/*
 * Checks PriceFileGuard::readStamp on a price list written to a temporary file. The root's date
 * attribute comes back as the stamp, a missing date gives an empty optional, and a non-integer
 * date or a malformed document throws an AppError of a given ErrorKind. Some rows are built in
 * place with Cp1251::encode, so that Windows-1251 bytes sit in the attributes and the text.
 */
#include "net/PriceFileGuard.h"

#include "data/AppError.h"
#include "data/Cp1251.h"
#include "support/data/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The stamp of the stored price list decides whether the worker downloads the list again,
// so it must be read from a Windows-1251 list on a Qt that has no codec for it (Windows
// builds without ICU; the *_without_codec run here).
class TestPriceFileGuard : public QObject
{
    Q_OBJECT

private slots:
    void readStamp_data();
    void readStamp();
};

void TestPriceFileGuard::readStamp_data()
{
    QTest::addColumn<QByteArray>("document");
    // -1 stands for an empty optional, which readStamp() turns into -1 through value_or(-1).
    QTest::addColumn<qint64>("stamp"); // -1: none
    QTest::addColumn<int>("error"); // an ErrorKind, or -1 for none

    auto fixture = [](const QString &name) {
        QFile file(testDataPath(u"update/"_s + name));
        // A data function cannot fail a single row, so a missing fixture aborts the whole run.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(name));
        return file.readAll();
    };
    const QByteArray cp1251Head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
    const int none = -1;

    QTest::newRow("windows-1251 list") << fixture(u"download-cp1251.xml"_s) << qint64(200) << none;
    // The date follows an attribute full of Cyrillic letters and guillemets, so those bytes must
    // be read correctly for the date to be reached.
    QTest::newRow("windows-1251, letters in the root's attributes")
        << cp1251Head + "<pricelist name=\"" + Cp1251::encode(u"Прайс «Ветеринария»") + "\" date=\"1276776000\"/>"
        << qint64(1276776000) << none;
    QTest::newRow("utf-8 list") << fixture(u"stored-date-100.xml"_s) << qint64(100) << none;
    QTest::newRow("no date") << fixture(u"stored-no-date.xml"_s) << qint64(-1) << none;
    QTest::newRow("date not an integer") << fixture(u"stored-date-not-integer.xml"_s) << qint64(-1)
                                         << int(ErrorKind::ConvertError);
    QTest::newRow("not well-formed") << fixture(u"stored-not-well-formed.xml"_s) << qint64(-1)
                                     << int(ErrorKind::XmlError);
    // <items> is never closed, so an XmlError is expected even though the root carries a valid
    // date.
    QTest::newRow("windows-1251, not well-formed")
        << cp1251Head + "<pricelist date=\"5\"><items>" + Cp1251::encode(u"Товар") + "</pricelist>" << qint64(-1)
        << int(ErrorKind::XmlError);
}

void TestPriceFileGuard::readStamp()
{
    QFETCH(QByteArray, document);
    QFETCH(qint64, stamp);
    QFETCH(int, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"price.xml"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();

    // Each row either returns or throws: a return with an error expected fails at once, and an
    // unexpected AppError reports its reason.
    try {
        const std::optional<qint64> read = PriceFileGuard::readStamp(path);
        QVERIFY2(error < 0, "an error was expected");
        QCOMPARE(read.value_or(-1), stamp);
    } catch (const AppError &e) {
        QVERIFY2(error >= 0, qPrintable(errorReason(e)));
        QCOMPARE(int(e.kind()), error);
    }
}

QTEST_GUILESS_MAIN(TestPriceFileGuard)
#include "tst_pricefileguard.moc"
