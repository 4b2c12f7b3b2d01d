#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The log lines written while it lives, kept instead of printed, with their category,
// so a test can check what was logged where.
struct LogLine
{
    QString category;
    QtMsgType type;
    QString text;
};

class LogCapture
{
    Q_DISABLE_COPY_MOVE(LogCapture)

public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::record)) { kept().clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    // Stays readable after the capture ended, until the next one starts.
    static const QList<LogLine> &lines() { return kept(); }

private:
    static QList<LogLine> &kept()
    {
        static QList<LogLine> lines;
        return lines;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        kept().append({QString::fromLatin1(context.category), type, text});
    }

    QtMessageHandler m_previous;
};
