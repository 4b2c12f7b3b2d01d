/*
 * Checks typed requisites: each function trims its input, treats an empty result as fine, and
 * returns either an empty string or the message to show. The taxpayer-number check first confirms
 * the length and that every character is a digit, then compares the check digits that the
 * weighted-sum helper computes. The registration-code and e-mail checks scan the characters.
 */
#include "data/RequisitesCheck.h"

#include <array>
#include <span>

namespace {

// Only ASCII 0–9 count, so any other Unicode digit fails. This keeps the arithmetic on unicode() -
// '0' within 0..9. An empty view passes.
bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The check digit over the digits before it: the weighted sum modulo 11, then modulo 10.
int checkDigit(QStringView digits, std::span<const int> weights)
{
    int sum = 0;
    // Only as many digits are read as there are weights. For 12 digits, the first check covers 10
    // digits and the second covers 11, which includes the first check digit.
    for (size_t i = 0; i < weights.size(); ++i)
        sum += (digits[qsizetype(i)].unicode() - u'0') * weights[i];
    // Example: a sum of 131 gives 131 % 11 = 10, then 10 % 10 = 0, so a remainder of 10 folds into
    // 0.
    return sum % 11 % 10;
}

int digitAt(QStringView digits, qsizetype i)
{
    return digits[i].unicode() - u'0';
}

constexpr std::array kInn10{2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array kInn12First{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array kInn12Second{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};

} // namespace

namespace RequisitesCheck {

QString innProblem(const QString &inn)
{
    const QString text = inn.trimmed();
    if (text.isEmpty())
        return {};
    // These tests come first, so checkDigit and digitAt never index past the text or read a
    // non-digit.
    if (!allDigits(text) || (text.size() != 10 && text.size() != 12))
        return QStringLiteral("ИНН состоит из 10 или 12 цифр");
    // With ten digits, index 9 is checked over the first nine. With twelve, index 10 is checked
    // over the first ten and index 11 over the first eleven.
    const bool valid = text.size() == 10
        ? checkDigit(text, kInn10) == digitAt(text, 9)
        : checkDigit(text, kInn12First) == digitAt(text, 10) && checkDigit(text, kInn12Second) == digitAt(text, 11);
    return valid ? QString() : QStringLiteral("Неверные контрольные цифры ИНН");
}

QString kppProblem(const QString &kpp)
{
    const QString text = kpp.trimmed();
    if (text.isEmpty())
        return {};
    // The loop stops at the first bad character. Lower-case letters fail, and so does a letter
    // anywhere except indices 4 and 5.
    bool valid = text.size() == 9;
    for (qsizetype i = 0; valid && i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = c >= u'A' && c <= u'Z';
        valid = digit || ((i == 4 || i == 5) && letter);
    }
    return valid ? QString()
                 : QStringLiteral("КПП состоит из 9 цифр (5-й и 6-й знаки могут быть заглавными латинскими буквами)");
}

QString emailProblem(const QString &email)
{
    const QString text = email.trimmed();
    if (text.isEmpty())
        return {};
    const qsizetype at = text.indexOf(u'@');
    // at > 0 requires a name before '@', and at < size - 1 requires a domain after it. "a@b"
    // passes; "@b", "a@" and "a@b@c" fail.
    bool valid = at > 0 && at < text.size() - 1 && text.indexOf(u'@', at + 1) < 0;
    // Whitespace anywhere, even inside the trimmed text, fails the address.
    for (QChar c : text)
        valid = valid && !c.isSpace();
    return valid ? QString() : QStringLiteral("Адрес почты пишется как имя@домен, например info@example.ru");
}

} // namespace RequisitesCheck
