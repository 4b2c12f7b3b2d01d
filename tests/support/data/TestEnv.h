#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A private data folder for one test: DRAVOLIN_DATA_DIR names "Dravolin" in a temporary
// folder (on every system), and XDG_DATA_HOME points at that folder as well, so nothing
// the test runs can reach a real data folder.
class TestDataHome
{
public:
    TestDataHome()
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral("Dravolin"));
        qputenv("DRAVOLIN_DATA_DIR", dataDir().toUtf8());
        const QString runtime = m_dir.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    QString root() const { return m_dir.path(); }
    QString dataDir() const { return m_dir.path() + QStringLiteral("/Dravolin"); }

private:
    QTemporaryDir m_dir;
};

// Folder of the committed test fixtures (tests/data).
inline QString testDataPath(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv("DRAVOLIN_TEST_DATA")) + u'/' + name;
}
