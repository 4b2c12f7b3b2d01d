#pragma once

#include <QString>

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
    // Asks before a file is replaced; true to replace.
    virtual bool confirmOverwrite(const QString &path) = 0;
    // The requisites dialog over the row being appended or edited; true for "Сохранить".
    virtual bool editRequisites(MemTable &requisites) = 0;
};
