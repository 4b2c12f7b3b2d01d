/*
 * Checks errorText and errorReason for every kind of thrown value. Each row supplies a lambda that
 * throws. The test catches the value as an exception_ptr and compares the user text and the
 * reason, which has the kind name in front. Standard exceptions are checked again through a
 * reference. A last test walks every ErrorKind and requires a distinct name for each.
 */
#include "data/AppError.h"

#include <QSet>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

using Thrower = std::function<void()>;
// This registration lets a std::function be used as a QTest data column.
Q_DECLARE_METATYPE(Thrower)

// What the user and the logs are told of an error, whatever was thrown.
class TestAppError : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void kindNamesAreDistinct();
};

void TestAppError::texts_data()
{
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("text"); // shown to the user
    QTest::addColumn<QString>("reason"); // with the kind in front

    QTest::newRow("AppError, default kind") << Thrower([] { throw AppError(u"Нет главного потока"_s); })
                                            << u"Нет главного потока"_s << u"EDravolinError: Нет главного потока"_s;
    QTest::newRow("read error") << Thrower([] { throw AppError(u"Stream read error"_s, ErrorKind::ReadError); })
                                << u"Stream read error"_s << u"EReadError: Stream read error"_s;
    QTest::newRow("conversion error") << Thrower([] {
        // conversionError gives the EConvertError kind without naming a kind at the call site.
        throw conversionError(u"'A-17' is not a valid integer value"_s);
    }) << u"'A-17' is not a valid integer value"_s
                                      << u"EConvertError: 'A-17' is not a valid integer value"_s;
    QTest::newRow("variant cast") << Thrower([] { throw AppError(u"x"_s, ErrorKind::VariantTypeCastError); }) << u"x"_s
                                  << u"EVariantTypeCastError: x"_s;
    QTest::newRow("file open") << Thrower([] { throw AppError(u"y"_s, ErrorKind::FOpenError); }) << u"y"_s
                               << u"EFOpenError: y"_s;
    // A plain standard exception gets "Exception" in front of its what() text.
    QTest::newRow("standard exception") << Thrower([] { throw std::runtime_error("disk full"); }) << u"disk full"_s
                                        << u"Exception: disk full"_s;
    // A value that is not an exception gives "Unknown error" for both texts.
    QTest::newRow("anything else") << Thrower([] { throw 42; }) << u"Unknown error"_s << u"Unknown error"_s;
}

void TestAppError::texts()
{
    QFETCH(Thrower, thrower);
    std::exception_ptr error;
    try {
        thrower();
    } catch (...) {
        error = std::current_exception();
    }
    QVERIFY(error);
    QTEST(errorText(error), "text");
    QTEST(errorReason(error), "reason");
    // A caught standard exception gives the same texts as its pointer.
    try {
        // The rethrow yields a reference. Values that are not std::exception fall to the empty
        // catch and skip this check.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        QTEST(errorText(e), "text");
        QTEST(errorReason(e), "reason");
    } catch (...) {
    }
}

// Every kind has its own "E..." name; none falls through to the default one.
void TestAppError::kindNamesAreDistinct()
{
    QSet<QString> names;
    // The count at the end equals ResNotFound + 1 only if DravolinError is 0 and the kinds run
    // without gaps.
    for (int k = int(ErrorKind::DravolinError); k <= int(ErrorKind::ResNotFound); ++k) {
        const QString name = errorKindName(ErrorKind(k));
        QVERIFY2(name.startsWith(u'E') && name.size() > 1, qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(names.size(), int(ErrorKind::ResNotFound) + 1);
    // A null exception pointer gives empty text.
    QCOMPARE(errorText(std::exception_ptr()), QString());
}

QTEST_GUILESS_MAIN(TestAppError)
#include "tst_apperror.moc"
