#pragma once

#include "data/Prompts.h"

#include <functional>

// The program's prompts: standard message boxes, the confirmation dialog and the
// save dialog of the RTF export, shown over the active window.
class WidgetPrompts final : public Prompts
{
public:
    using RequisitesEditor = std::function<bool(MemTable &)>;

    Answer messageBox(const QString &text, const QString &caption, Icon icon, Buttons buttons) override;
    Answer confirm(const QString &text) override;
    QString saveFileName(const QString &filter, const QString &initialName) override;
    QString saveFileNameOfType(const QString &filter, const QString &initialName, int &type) override;
    bool confirmOverwrite(const QString &path) override;
    bool editRequisites(MemTable &requisites) override;
    void fileSaved(const QString &path) override;

    // The requisites dialog is installed by the main window once it exists; until
    // then the row is not saved.
    void setRequisitesEditor(RequisitesEditor editor) { m_requisitesEditor = std::move(editor); }
    // Where the notes of written files go (the main window's status bar).
    void setSavedNotifier(std::function<void(const QString &)> notifier) { m_savedNotifier = std::move(notifier); }

    // "RTF|*.rtf" (name|pattern pairs) -> "RTF (*.rtf)", entries joined by ";;".
    static QString toQtFilter(const QString &filter);

private:
    RequisitesEditor m_requisitesEditor;
    std::function<void(const QString &)> m_savedNotifier;
};
