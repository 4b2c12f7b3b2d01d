/*
 * Tests formatFloat, which turns a double into text with at most fifteen significant digits, no
 * thousands grouping and no sign on zero, and writes NAN, INF and -INF for non-numbers. Values
 * that round to 1e15 or more, or that lie below 0.00001, get an E exponent with one digit before
 * the separator. Each row gives the expected text with a comma and with a point as separator. The
 * one-argument form takes the separator from the default QLocale, which cleanup resets to C after
 * every test so that separatorFromRegionalSettings does not leak into the others.
 */
#include "data/NumberFormat.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

// The one float-to-text form of the order form, the RTF export and the tables.
class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so a default locale set by one data row cannot affect a
    // later test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void formatFloat_data();
    void formatFloat();
    void separatorFromRegionalSettings_data();
    void separatorFromRegionalSettings();
};

void TestNumberFormat::formatFloat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("comma");
    QTest::addColumn<QString>("point");

    const double inf = std::numeric_limits<double>::infinity();

    // Plain forms.
    QTest::newRow("zero") << 0.0 << "0"
                          << "0";
    QTest::newRow("negative zero has no sign") << -0.0 << "0"
                                               << "0";
    QTest::newRow("fraction") << 12.5 << "12,5"
                              << "12.5";
    QTest::newRow("whole") << 1500.0 << "1500"
                           << "1500";
    QTest::newRow("negative") << -2.25 << "-2,25"
                              << "-2.25";
    QTest::newRow("no thousands separator") << 1234567.5 << "1234567,5"
                                            << "1234567.5";
    // 0.1 + 0.2 is 0.30000000000000004 as a double; cut to fifteen digits it becomes 0.3, and
    // trailing zeros are dropped.
    QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << "0,3"
                                               << "0.3";

    // Fifteen significant digits.
    QTest::newRow("15 significant digits") << 1.0 / 3 << "0,333333333333333"
                                           << "0.333333333333333";
    QTest::newRow("15 digits kept as they are") << 1.23456789012345 << "1,23456789012345"
                                                << "1.23456789012345";
    QTest::newRow("16th digit rounds down") << 1.234567890123454 << "1,23456789012345"
                                            << "1.23456789012345";
    QTest::newRow("16th digit rounds up") << 1.234567890123456 << "1,23456789012346"
                                          << "1.23456789012346";
    QTest::newRow("16 digits, negative") << -1.234567890123456 << "-1,23456789012346"
                                         << "-1.23456789012346";
    // Rounded to fifteen digits, 99.99999999999999 carries into 100.000000000000, which is written
    // as 100.
    QTest::newRow("carry through the nines") << 99.99999999999999 << "100"
                                             << "100";
    QTest::newRow("carry through the nines, fraction") << 0.12999999999999996 << "0,13"
                                                       << "0.13";

    // A 5 in the 16th place: half away from zero.
    QTest::newRow(".5 after 15 digits rounds up") << 100000000000000.5 << "100000000000001"
                                                  << "100000000000001";
    QTest::newRow(".5 after 15 digits, negative, away from zero") << -100000000000000.5 << "-100000000000001"
                                                                  << "-100000000000001";
    QTest::newRow("5 in the 16th place of a fraction") << 0.1000000000000005 << "0,100000000000001"
                                                       << "0.100000000000001";
    QTest::newRow(".25 after 14 digits rounds up") << 10000000000000.25 << "10000000000000,3"
                                                   << "10000000000000.3";

    // Large values: more than 15 digits before the separator.
    QTest::newRow("15 digits before the point") << 123456789012345.0 << "123456789012345"
                                                << "123456789012345";
    QTest::newRow("999999999999999.38 keeps 15 digits") << 999999999999999.38 << "999999999999999"
                                                        << "999999999999999";
    // Rounding 999999999999999.5 gives the 16-digit 1000000000000000, which switches to exponent
    // form. The mantissa's trailing zeros leave 1E15.
    QTest::newRow("999999999999999.5 rounds to 16 digits") << 999999999999999.5 << "1E15"
                                                           << "1E15";
    QTest::newRow("1e15") << 1e15 << "1E15"
                          << "1E15";
    QTest::newRow("-1e15") << -1e15 << "-1E15"
                           << "-1E15";
    // In exponent form the mantissa has one digit before the separator, and that separator is the
    // chosen one.
    QTest::newRow("16 digits before the point") << 1234567890123456.0 << "1,23456789012346E15"
                                                << "1.23456789012346E15";
    QTest::newRow("1.5e20") << 1.5e20 << "1,5E20"
                            << "1.5E20";
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << "1,79769313486232E308"
                                    << "1.79769313486232E308";

    // Small values: below 0.00001.
    QTest::newRow("1e-5 is still plain") << 1e-5 << "0,00001"
                                         << "0.00001";
    QTest::newRow("-1e-5 is still plain") << -1e-5 << "-0,00001"
                                          << "-0.00001";
    QTest::newRow("1e-4") << 1e-4 << "0,0001"
                          << "0.0001";
    QTest::newRow("1.5e-5") << 1.5e-5 << "0,000015"
                            << "0.000015";
    QTest::newRow("15 digits after 0.0000") << 0.0000123456789012345 << "0,0000123456789012345"
                                            << "0.0000123456789012345";
    QTest::newRow("below 0.00001") << 0.0000099 << "9,9E-6"
                                   << "9.9E-6";
    // This value lies just below 0.00001, but rounding brings it to exactly 0.00001, so it is
    // written plainly.
    QTest::newRow("just below 0.00001, rounds to it") << 0.0000099999999999999999 << "0,00001"
                                                      << "0.00001";
    QTest::newRow("1e-6") << 1e-6 << "1E-6"
                          << "1E-6";
    QTest::newRow("negative small") << -2.5e-7 << "-2,5E-7"
                                    << "-2.5E-7";
    // Its shortest digits are a single 5.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << "5E-324"
                                        << "5E-324";

    // Not numbers.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NAN"
                         << "NAN";
    QTest::newRow("infinity") << inf << "INF"
                              << "INF";
    QTest::newRow("minus infinity") << -inf << "-INF"
                                    << "-INF";
}

void TestNumberFormat::formatFloat()
{
    QFETCH(double, value);
    // Each call is checked against its own column: comma first, then point.
    QTEST(::formatFloat(value, QStringLiteral(",")), "comma");
    QTEST(::formatFloat(value, QStringLiteral(".")), "point");
}

void TestNumberFormat::separatorFromRegionalSettings_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    // Russian groups thousands with a space and English with a comma; neither appears.
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << "-1234567,25";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "-1234567.25";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "-1234567,25";
}

void TestNumberFormat::separatorFromRegionalSettings()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    // Whatever the locale, no grouping appears and only its decimal point is used.
    QTEST(::formatFloat(-1234567.25), "text");
    // The exponent form also takes its separator from the default locale.
    QCOMPARE(::formatFloat(1.5e20), QStringLiteral("1") + locale.decimalPoint() + QStringLiteral("5E20"));
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
