#pragma once

// A PDF read back as a reader would: poppler's pdftotext and pdfinfo.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace pdf {

inline bool toolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

inline QString run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of every page, in page order (pdftotext ends each page with a form feed).
inline QStringList pages(const QString &path)
{
    QStringList out =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}).split(QChar(u'\f'));
    if (!out.isEmpty() && out.constLast().trimmed().isEmpty())
        out.removeLast();
    return out;
}

// The text of the whole file, lines joined by single spaces.
inline QString text(const QString &path)
{
    return pages(path).join(u' ').simplified();
}

// "Pages:" as pdfinfo reads it, -1 when it cannot.
inline int pageCount(const QString &path)
{
    const QStringList lines = run(QStringLiteral("pdfinfo"), {path}).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

} // namespace pdf
