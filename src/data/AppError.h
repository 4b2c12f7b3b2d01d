#pragma once

#include <QString>
#include <exception>

// The one exception type of the program. `kind` names the sort of failure as the
// user sees it in reasons ("EReadError: Stream read error"); `message` is the text
// shown in message boxes, kept exactly as the program words it.
class AppError : public std::exception
{
public:
    explicit AppError(QString message, QString kind = QStringLiteral("EDravolinError"))
        : m_message(std::move(message)), m_kind(std::move(kind)), m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const QString &kind() const noexcept { return m_kind; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_kind;
    QByteArray m_utf8;
};

// Conversion of a value to a field's type failed (a variant conversion error).
inline AppError conversionError(const QString &message)
{
    return AppError(message, QStringLiteral("EConvertError"));
}
