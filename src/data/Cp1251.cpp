#include "data/Cp1251.h"

#include <algorithm>
#include <array>

namespace {

// Windows-1251 is a fixed single-byte code page. Its table is kept here rather than
// asked of Qt: Qt knows named code pages only when it is built with ICU, which Windows
// builds of Qt often are not, and a missing codec would silently turn Cyrillic into
// Latin-1. Bytes below 0x80 are ASCII; 0xC0-0xFF are А..я in order; 0x98 has no
// character and maps to U+0098, as Windows maps it.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
};

// Byte <-> character tables, built once; the per-character work then needs no look-up
// beyond one array index.
struct Tables
{
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 65536> fromUnicode{}; // 0 = not representable (except U+0000)

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            char16_t ch;
            if (i < 0x80)
                ch = char16_t(i);
            else if (i < 0xC0)
                ch = kHigh[i - 0x80];
            else
                ch = char16_t(0x0410 + (i - 0xC0));
            toUnicode[i] = ch;
            if (fromUnicode[ch] == 0)
                fromUnicode[ch] = (unsigned char)i;
        }
        fromUnicode[0] = 0;
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

namespace Cp1251 {

QByteArray encode(QStringView text)
{
    const Tables &t = tables();
    QByteArray out;
    out.resize(text.size());
    char *p = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            *p++ = char(u);
        else {
            const unsigned char b = t.fromUnicode[u];
            *p++ = b ? char(b) : '?';
        }
    }
    return out;
}

QString decode(QByteArrayView bytes)
{
    const Tables &t = tables();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (char b : bytes)
        *p++ = QChar(t.toUnicode[(unsigned char)b]);
    return out;
}

bool representable(QStringView text)
{
    const Tables &t = tables();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && t.fromUnicode[u] == 0)
            return false;
    }
    return true;
}

QString normalize(const QString &text)
{
    if (representable(text))
        return text;
    return decode(encode(text));
}

namespace {

bool namesCp1251(QByteArrayView name)
{
    const QByteArray lower = name.toByteArray().toLower();
    return lower == "windows-1251" || lower == "cp1251" || lower == "x-cp1251";
}

// The declarations below are read by hand rather than with a regular expression: these
// run on the update worker's thread, and on Windows the thread-local JIT stack that a
// regular expression match leaves behind is destroyed after the thread's own
// thread-local storage is gone, which brings the thread's exit down.

// White space as a regular expression's \s sees it in Latin-1 text.
bool isSpace(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= '\t' && b <= '\r') || b == 0x85 || b == 0xA0;
}

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == ':' || c == '-';
}

qsizetype skipSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

qsizetype skipName(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isNameChar(text[at]))
        ++at;
    return at;
}

// The encoding name's place in an XML declaration: the first `encoding = "name"` (or
// 'name') preceded by white space. Empty (start == end) when there is none.
struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;
};

Span declaredEncoding(QByteArrayView declaration)
{
    static constexpr QByteArrayView key = "encoding";
    for (qsizetype i = declaration.indexOf(key, 1); i > 0; i = declaration.indexOf(key, i + 1)) {
        if (!isSpace(declaration[i - 1]))
            continue;
        qsizetype at = skipSpace(declaration, i + key.size());
        if (at >= declaration.size() || declaration[at] != '=')
            continue;
        at = skipSpace(declaration, at + 1);
        if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
            continue;
        const char quote = declaration[at];
        const qsizetype start = at + 1;
        const qsizetype end = skipName(declaration, start);
        if (end > start && end < declaration.size() && declaration[end] == quote)
            return {start, end};
    }
    return {};
}

// The name after the first `charset = name` (any case, quotes optional) that has one.
QByteArrayView declaredCharset(QByteArrayView text)
{
    static constexpr QByteArrayView key = "charset";
    for (qsizetype i = 0; i + key.size() <= text.size(); ++i) {
        if (text.sliced(i, key.size()).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype at = skipSpace(text, i + key.size());
        if (at >= text.size() || text[at] != '=')
            continue;
        at = skipSpace(text, at + 1);
        if (at < text.size() && (text[at] == '"' || text[at] == '\''))
            ++at;
        const qsizetype end = skipName(text, at);
        if (end > at)
            return text.sliced(at, end - at);
    }
    return {};
}

} // namespace

std::optional<QByteArray> xmlAsUtf8(const QByteArray &document)
{
    // The declaration comes first and is ASCII; a byte order mark means a Unicode form.
    if (!document.startsWith("<?xml"))
        return std::nullopt;
    const qsizetype end = document.indexOf("?>");
    if (end < 0 || end > 1024)
        return std::nullopt;
    const Span name = declaredEncoding(QByteArrayView(document).first(end));
    if (name.end == name.start || !namesCp1251(QByteArrayView(document).sliced(name.start, name.end - name.start)))
        return std::nullopt;

    // Two passes over plain arrays: the exact size first, then the bytes. A price list
    // runs to tens of megabytes, so no per-character append.
    const Tables &t = tables();
    const qsizetype from = name.end;
    const auto *src = reinterpret_cast<const unsigned char *>(document.constData());
    qsizetype size = name.start + 5;
    for (qsizetype i = from; i < document.size(); ++i)
        size += src[i] < 0x80 ? 1 : (t.toUnicode[src[i]] < 0x800 ? 2 : 3);
    QByteArray out(size, Qt::Uninitialized);
    char *p = out.data();
    p = std::copy_n(document.constData(), name.start, p);
    p = std::copy_n("UTF-8", 5, p);
    for (qsizetype i = from; i < document.size(); ++i) {
        const unsigned char b = src[i];
        if (b < 0x80) {
            *p++ = char(b);
            continue;
        }
        const char16_t u = t.toUnicode[b];
        if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

bool htmlDeclaresCp1251(QByteArrayView document)
{
    const QByteArrayView name = declaredCharset(document.first(qMin<qsizetype>(document.size(), 2048)));
    return !name.isEmpty() && namesCp1251(name);
}

} // namespace Cp1251
