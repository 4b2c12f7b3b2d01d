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

    // At most 17 digits: "d.ddd" before the 'e'.
    constexpr int kPrecision = 15;
    char digits[20];
    int count = 0;
    for (const char *p = buffer; p < e; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    if (count > kPrecision) {
        const bool up = digits[kPrecision] >= '5';
        count = kPrecision;
        if (up) {
            int i = kPrecision - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1'; // all nines: 10 to the next power
                ++exponent;
            }
        }
    }
    while (count > 1 && digits[count - 1] == '0')
        --count;

    QString text;
    text.reserve(count + 24);
    if (value < 0)
        text += u'-';
    const auto appendDigits = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            text += QLatin1Char(digits[i]);
    };
    if (exponent < -5 || exponent >= kPrecision) {
        appendDigits(0, 1);
        if (count > 1) {
            text += decimalPoint;
            appendDigits(1, count);
        }
        text += u'E';
        text += QString::number(exponent);
    } else if (exponent < 0) {
        text += u'0';
        text += decimalPoint;
        text += QString(-exponent - 1, u'0');
        appendDigits(0, count);
    } else if (count <= exponent + 1) {
        appendDigits(0, count);
        text += QString(exponent + 1 - count, u'0');
    } else {
        appendDigits(0, exponent + 1);
        text += decimalPoint;
        appendDigits(exponent + 1, count);
    }
    return text;
}

QString formatFloat(double value)
{
    return formatFloat(value, QLocale().decimalPoint());
}
