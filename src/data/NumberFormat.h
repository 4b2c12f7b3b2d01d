#pragma once

#include <QString>

// The program's one way of writing a floating value as text: the shortest general
// form with at most 15 significant digits (rounded half away from zero) and no
// thousands separators. Plain digits, unless the rounded value is below 0.00001
// (other than 0) or has more than 15 digits before the separator; then one digit,
// the rest of the mantissa and "E" with the exponent: "1E15", "-2.5E20", "9.9E-6".
// NaN and the infinities are "NAN", "INF" and "-INF".
QString formatFloat(double value, const QString &decimalPoint);

// The same with the decimal separator of the user's regional settings (QLocale()).
QString formatFloat(double value);
