#include "data/Cp1251.h"

#include <QStringDecoder>

#include <array>

namespace {

// Byte <-> character tables, built once from Qt's own codec so that no table is
// written by hand; the per-character work then needs no codec call.
struct Tables
{
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 65536> fromUnicode{}; // 0 = not representable (except U+0000)

    Tables()
    {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder dec("windows-1251");
        const QString text = dec.decode(all);
        for (int i = 0; i < 256; ++i) {
            const char16_t ch = (text.size() == 256) ? char16_t(text.at(i).unicode()) : char16_t(i);
            toUnicode[i] = ch;
            if (ch != 0xFFFD && fromUnicode[ch] == 0)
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

} // namespace Cp1251
