#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Keys of what the data layer and the windows both read.
namespace SettingsKey {
// When the server last confirmed the price list in use (UTC, ISO 8601).
inline const QString PriceListCheckedAt = QStringLiteral("priceList/checkedAt");
// true while the list in use is the installed sample, copied at a first start.
inline const QString PriceListFromSample = QStringLiteral("priceList/fromSample");
// Hours between checks of the price list while the program is open.
inline const QString PriceCheckHours = QStringLiteral("update/checkHours");
} // namespace SettingsKey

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
