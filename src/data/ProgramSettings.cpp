/*
 * Holds program settings as an in-memory map of INI keys, loaded once from the file at
 * construction and written back whole by save(). Reads and changes touch only the map; nothing
 * reaches disk until save(). save() makes the folder first, then groups "group/name" keys into INI
 * sections and writes them through a private QSaveFile. A file that exists but cannot be read
 * leaves the map empty, with a warning.
 */
#include "data/ProgramSettings.h"

#include "data/DataLog.h"
#include "data/PrivateFile.h"
#include "data/UserData.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace {

// A value as the INI reader reads it back: numbers and simple words bare, any other text
// quoted with its quotes and backslashes escaped.
QByteArray iniValue(const QVariant &value)
{
    // Example: 42 and "en_US" are written bare, while "a b" is written in quotes. A quote or
    // backslash inside a value is escaped with a backslash, and an empty string is written as "".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? "true" : "false";
    const QString text = value.toString();
    bool plain = !text.isEmpty();
    for (const QChar c : text)
        plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_');
    if (plain)
        return text.toUtf8();
    QByteArray quoted = text.toUtf8();
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

} // namespace

ProgramSettings::ProgramSettings(QString path) : m_path(std::move(path))
{
    // A missing file is no error; the map simply starts empty.
    if (!QFileInfo::exists(m_path))
        return;
    QSettings ini(m_path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        qCWarning(lcData).noquote()
            << QStringLiteral("the settings file %1 cannot be read; its values are left out").arg(m_path);
        return;
    }
    const QStringList keys = ini.allKeys();
    for (const QString &key : keys)
        m_values.insert(key, ini.value(key));
}

QString ProgramSettings::defaultPath()
{
    return UserData::dataDir() + QStringLiteral("/settings.ini");
}

QVariant ProgramSettings::value(const QString &key, const QVariant &fallback) const
{
    return m_values.value(key, fallback);
}

int ProgramSettings::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    // An absent key gives an invalid QVariant whose toInt fails, and stored text that is not a
    // number fails too; both fall back.
    const int n = m_values.value(key).toInt(&ok);
    return ok ? n : fallback;
}

void ProgramSettings::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
}

void ProgramSettings::remove(const QString &key)
{
    m_values.remove(key);
}

QString ProgramSettings::save() const
{
    // The data folder is made as the program makes it everywhere (shared on Windows).
    const QString folder = QFileInfo(m_path).absolutePath();
    // The data folder is recognized by comparing cleaned absolute paths. Only that folder goes
    // through UserData::makeDataDir, and any other goes through makePrivateFolder.
    const bool inDataDir =
        QDir::cleanPath(folder) == QDir::cleanPath(QFileInfo(UserData::dataDir()).absoluteFilePath());
    if (!(inDataDir ? UserData::makeDataDir() : makePrivateFolder(folder)))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    // groups is a QMap, so sections are written sorted by name.
    QMap<QString, QList<std::pair<QString, QVariant>>> groups;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        // Only the first slash splits: "net/proxy" goes to [net] as proxy, and "a/b/c" goes to [a]
        // as b/c. A key without a slash goes whole to [General], because mid(0) keeps all of it.
        const qsizetype slash = it.key().indexOf(u'/');
        const QString group = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        groups[group].append({it.key().mid(slash + 1), it.value()});
    }
    QByteArray text;
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + g.key().toUtf8() + "]\n";
        for (const auto &[name, value] : g.value())
            text += name.toUtf8() + '=' + iniValue(value) + '\n';
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!makePrivate(file, m_path))
        return QStringLiteral("the file cannot be made private");
    // A short write or a failed commit leaves the old file as it was, since QSaveFile replaces it
    // only on commit.
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}
