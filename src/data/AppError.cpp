/*
 * Turns error kinds and caught exceptions into the texts shown to the user and written to logs.
 * The exception_ptr overloads rethrow the stored exception to recover its type, then defer to the
 * std::exception overloads. Those read an AppError's message directly and decode any other
 * exception's what() from the local 8-bit encoding.
 */
#include "data/AppError.h"

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::DravolinError:
        return QStringLiteral("EDravolinError");
    case ErrorKind::ReadError:
        return QStringLiteral("EReadError");
    case ErrorKind::WriteError:
        return QStringLiteral("EWriteError");
    case ErrorKind::ZCompressionError:
        return QStringLiteral("EZCompressionError");
    case ErrorKind::ZDecompressionError:
        return QStringLiteral("EZDecompressionError");
    case ErrorKind::FCreateError:
        return QStringLiteral("EFCreateError");
    case ErrorKind::FOpenError:
        return QStringLiteral("EFOpenError");
    case ErrorKind::ConvertError:
        return QStringLiteral("EConvertError");
    case ErrorKind::VariantTypeCastError:
        return QStringLiteral("EVariantTypeCastError");
    case ErrorKind::XmlError:
        return QStringLiteral("EXmlError");
    case ErrorKind::DOMParseError:
        return QStringLiteral("EDOMParseError");
    case ErrorKind::DatabaseError:
        return QStringLiteral("EDatabaseError");
    case ErrorKind::ResNotFound:
        return QStringLiteral("EResNotFound");
    }
    // Reached only for a value outside the enumerators, which falls back to the general kind's
    // name.
    return QStringLiteral("EDravolinError");
}

QString errorText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppError *>(&error))
        return app->message();
    return QString::fromLocal8Bit(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    // Rethrowing is the only way to look inside an exception_ptr; an exception not derived from
    // std::exception ends in the catch-all.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorReason(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppError *>(&error))
        return app->kindName() + QStringLiteral(": ") + app->message();
    return QStringLiteral("Exception: ") + QString::fromLocal8Bit(error.what());
}

QString errorReason(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorReason(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
