#include "data/NumberFormat.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>

QString formatFloat(double value, const QString &decimalPoint)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // The shortest digits that read back as the same double are the number as typed
    // or shown; rounding those rather than the binary value's full expansion makes a 5
    // in the 16th place round up as it reads (0.1000000000000005 gives ...001).
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    Q_ASSERT(ec == std::errc());
    const char *const e = static_cast<const char *>(std::memchr(buffer, 'e', size_t(end - buffer)));
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent); // to_chars writes no terminating zero
    QByteArray digits;
    digits.reserve(20);
    for (const char *p = buffer; p < e; ++p) {
        if (*p != '.')
            digits += *p;
    }

    constexpr qsizetype kPrecision = 15;
    if (digits.size() > kPrecision) {
        const bool up = digits.at(kPrecision) >= '5';
        digits.truncate(kPrecision);
        if (up) {
            qsizetype i = kPrecision - 1;
            while (i >= 0 && digits.at(i) == '9')
                digits[i--] = '0';
            if (i >= 0) {
                digits[i] = char(digits.at(i) + 1);
            } else {
                digits.prepend('1');
                digits.chop(1);
                ++exponent;
            }
        }
    }
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QString text = value < 0 ? QStringLiteral("-") : QString();
    const QString digitText = QString::fromLatin1(digits);
    if (exponent < -5 || exponent >= kPrecision) {
        text += digitText.at(0);
        if (digitText.size() > 1)
            text += decimalPoint + digitText.mid(1);
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        text += QLatin1Char('0') + decimalPoint + QString(-exponent - 1, QLatin1Char('0')) + digitText;
    } else if (digitText.size() <= exponent + 1) {
        text += digitText + QString(exponent + 1 - digitText.size(), QLatin1Char('0'));
    } else {
        text += digitText.left(exponent + 1) + decimalPoint + digitText.mid(exponent + 1);
    }
    return text;
}

QString formatFloat(double value)
{
    return formatFloat(value, QLocale().decimalPoint());
}
