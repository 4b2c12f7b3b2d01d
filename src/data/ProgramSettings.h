#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// The little the program remembers beside user.dat: where the main window was left, and
// such choices of the user as have no place in its five tables. One INI file of its own in
// the data folder ("settings.ini"), so that DRAVOLIN_DATA_DIR moves it too; never the
// registry. Keys are "group/name"; values are whole numbers, true/false or short texts.
class ProgramSettings
{
public:
    // Reads `path` (by default settings.ini in the data folder). A missing file gives no
    // values; a damaged one gives none either, with a warning in the log.
    explicit ProgramSettings(QString path = defaultPath());

    static QString defaultPath();
    const QString &path() const { return m_path; }

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    int intValue(const QString &key, int fallback) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Writes every value: a private file in place of the old one once it is complete.
    // Empty when done, otherwise the reason (the old file is then as it was).
    QString save() const;

private:
    QString m_path;
    QMap<QString, QVariant> m_values;
};
