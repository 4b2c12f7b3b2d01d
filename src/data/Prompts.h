#pragma once

#include <QString>
#include <QStringList>

class MemTable;

// The program's own name: caption of the main window and of every message box
// that names no caption of its own.
inline QString appTitle()
{
    return QStringLiteral("Толвани: Прайс-лист");
}

// Everything the data operations ask or tell the user goes through this seam: the
// program installs the widget implementation, tests a scripted one.
class Prompts
{
public:
    enum class Icon { None, Information, Question, Warning, Error };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~Prompts() = default;

    // A plain message box. An empty caption means the application title.
    virtual Answer messageBox(const QString &text, const QString &caption, Icon icon, Buttons buttons) = 0;
    // The toolkit's standard confirmation dialog: question icon, Yes and No, stock caption.
    virtual Answer confirm(const QString &text) = 0;
    // The save dialog of the RTF export: the chosen path, or empty when cancelled.
    // `filter` is "RTF|*.rtf"; `initialName` the name chosen last time in this run.
    virtual QString saveFileName(const QString &filter, const QString &initialName) = 0;
    // The save dialog with a choice of file types ("Книга Excel|*.xlsx|CSV|*.csv"):
    // the chosen path, or empty when cancelled; `type` gets the 0-based entry of
    // `filter` chosen in the dialog. Without a dialog of its own, the type is the
    // one whose pattern the name ends with, the first when none.
    virtual QString saveFileNameOfType(const QString &filter, const QString &initialName, int &type)
    {
        const QString path = saveFileName(filter, initialName);
        type = typeOfName(filter, path);
        return path;
    }
    // Asks before a file is replaced; true to replace.
    virtual bool confirmOverwrite(const QString &path) = 0;
    // The requisites dialog over the row being appended or edited; true for "Сохранить".
    virtual bool editRequisites(MemTable &requisites) = 0;
    // Tells that a file was written where the user chose (an export), so the user
    // sees where it went. Nothing by default.
    virtual void fileSaved(const QString &path) { Q_UNUSED(path); }

    // The entry of `filter` ("name|*.ext|name|*.ext") whose pattern `path` ends
    // with; 0 when none does.
    static int typeOfName(const QString &filter, const QString &path)
    {
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (qsizetype i = 1; i < parts.size(); i += 2) {
            const QString pattern = parts.at(i);
            if (pattern.startsWith(QLatin1Char('*')) && path.endsWith(QStringView(pattern).mid(1), Qt::CaseInsensitive))
                return int(i / 2);
        }
        return 0;
    }
    // The extension (".xlsx") of the entry `type` of `filter`; empty when it has none.
    static QString extensionOfType(const QString &filter, int type)
    {
        const QString pattern = filter.section(QLatin1Char('|'), 2 * type + 1, 2 * type + 1);
        return pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(1) : QString();
    }
};
