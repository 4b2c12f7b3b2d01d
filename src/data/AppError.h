#pragma once

#include <QString>
#include <exception>

// The sorts of failure the program tells apart. Each has a name ("EReadError") that
// reasons show in front of the message; errorKindName() gives it.
enum class ErrorKind {
    DravolinError,
    ReadError,
    WriteError,
    ZCompressionError,
    ZDecompressionError,
    FCreateError,
    FOpenError,
    ConvertError,
    VariantTypeCastError,
    XmlError,
    DOMParseError,
    DatabaseError,
    ResNotFound,
};

// The kind's name as reasons show it: "EReadError", "EFOpenError", ...
QString errorKindName(ErrorKind kind);

// The one exception type of the program. `kind` names the sort of failure; `message`
// is the text shown in message boxes, kept exactly as the program words it.
class AppError : public std::exception
{
public:
    explicit AppError(QString message, ErrorKind kind = ErrorKind::DravolinError)
        : m_message(std::move(message)), m_kind(kind), m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    ErrorKind kind() const noexcept { return m_kind; }
    QString kindName() const { return errorKindName(m_kind); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    ErrorKind m_kind;
    QByteArray m_utf8;
};

// Conversion of a value to a field's type failed (a variant conversion error).
inline AppError conversionError(const QString &message)
{
    return AppError(message, ErrorKind::ConvertError);
}

// The text the user is shown for an error: an AppError's message, a standard
// exception's what(), "Unknown error" for anything else. A null pointer gives an
// empty text.
QString errorText(const std::exception_ptr &error);
QString errorText(const std::exception &error);

// The error with its kind in front, for reasons and logs: "EReadError: Stream read
// error" for an AppError, "Exception: <what>" for another standard exception,
// "Unknown error" for anything else.
QString errorReason(const std::exception_ptr &error);
QString errorReason(const std::exception &error);
