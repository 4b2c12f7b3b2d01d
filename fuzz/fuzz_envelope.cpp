// Feeds arbitrary bytes to the reply envelope reader and reads every value the
// program asks for, plus names the input itself uses. Besides sanitizer findings
// it stops when the readers disagree with each other: an error other than AppError,
// hasValue() against text(), the 32-bit read against the 64-bit one, a copy reading
// otherwise than its original.

#include "data/AppError.h"
#include "net/ServerApi.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

template<typename Fn> auto attempt(Fn fn) -> std::optional<decltype(fn())>
{
    try {
        return fn();
    } catch (const AppError &) {
        return std::nullopt;
    }
}

struct Reading
{
    bool succeeded = false;
    std::optional<QString> resultText;
    QList<std::optional<QString>> texts;
    QList<std::optional<qint64>> wide;
    QList<std::optional<int>> narrow;
    bool operator==(const Reading &) const = default;
};

Reading read(const ReplyEnvelope &reply, const QStringList &names)
{
    Reading r;
    r.succeeded = reply.succeeded();
    r.resultText = attempt([&] { return reply.resultText(); });
    check(!r.resultText || !r.resultText->isEmpty(), "result text never empty");
    for (const QString &name : names) {
        const bool present = reply.hasValue(name);
        const std::optional<QString> text = attempt([&] { return reply.text(name); });
        check(present == text.has_value(), "hasValue agrees with text");
        const std::optional<qint64> wide = attempt([&] { return reply.int64(name); });
        const std::optional<int> narrow = attempt([&] { return reply.int32(name); });
        check(!wide || present, "a number is present");
        check(!narrow || (wide && *wide == *narrow), "32-bit read within the 64-bit one");
        if (wide && *wide >= INT32_MIN && *wide <= INT32_MAX)
            check(narrow.has_value(), "64-bit value in range reads as 32-bit");
        r.texts.append(text);
        r.wide.append(wide);
        r.narrow.append(narrow);
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList names{QStringLiteral("VERSION"),
                      QStringLiteral("DL_LINK"),
                      QStringLiteral("ABOUT_URL"),
                      QStringLiteral("ABOUT"),
                      QStringLiteral("LAST_MODIFIED"),
                      QStringLiteral("ORDER_ID"),
                      QString(),
                      QStringLiteral("RESULT"),
                      QStringLiteral("DATA")};
    static const QRegularExpression tag(QStringLiteral("<([A-Za-z_:][-A-Za-z0-9_.:]{0,30})"));
    auto it = tag.globalMatch(QString::fromLatin1(bytes));
    for (int i = 0; i < 8 && it.hasNext(); ++i)
        names.append(it.next().captured(1));

    std::optional<ReplyEnvelope> reply;
    try {
        reply = ReplyEnvelope::parse(bytes);
    } catch (const AppError &) {
        return 0; // not well-formed: refused, as it should be
    }
    const Reading first = read(*reply, names);
    const ReplyEnvelope copy = *reply;
    check(read(copy, names) == first, "a copy reads the same");
    check(read(ReplyEnvelope::parse(bytes), names) == first, "parsing twice reads the same");
    return 0;
}
