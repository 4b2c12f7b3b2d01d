#pragma once

#include "data/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Records every question and notice and answers from a queue. When the queue is
// empty, questions are answered No, save dialogs cancelled, message boxes OK.
class ScriptedPrompts final : public Prompts
{
public:
    struct Shown
    {
        QString kind; // "message", "confirm", "save", "overwrite", "requisites"
        QString text;
        QString caption;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
    };

    // Shared state, so a test keeps a handle after handing the object to AppData.
    struct Script
    {
        QList<Shown> shown;
        QList<Answer> answers; // for messageBox and confirm
        QStringList fileNames; // for saveFileName ("" = cancel)
        QList<bool> overwrite; // for confirmOverwrite
        // For the requisites dialog: fills the row, returns true to save.
        std::function<bool(MemTable &)> requisites;
        QStringList initialNames; // what saveFileName was offered
        // The file types chosen in the save dialogs (entries of the filter); when
        // empty, the type the chosen name ends with.
        QList<int> fileTypes;
        QStringList savedFiles; // what fileSaved was told
    };

    explicit ScriptedPrompts(Script *script) : m(script) { }

    Answer messageBox(const QString &text, const QString &caption, Icon icon, Buttons buttons) override
    {
        m->shown.append({QStringLiteral("message"), text, caption, icon, buttons});
        if (!m->answers.isEmpty())
            return m->answers.takeFirst();
        return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    }
    Answer confirm(const QString &text) override
    {
        m->shown.append({QStringLiteral("confirm"), text, QString(), Icon::Question, Buttons::YesNo});
        return m->answers.isEmpty() ? Answer::No : m->answers.takeFirst();
    }
    QString saveFileName(const QString &filter, const QString &initialName) override
    {
        m->shown.append({QStringLiteral("save"), filter, QString(), Icon::None, Buttons::Ok});
        m->initialNames.append(initialName);
        return m->fileNames.isEmpty() ? QString() : m->fileNames.takeFirst();
    }
    QString saveFileNameOfType(const QString &filter, const QString &initialName, int &type) override
    {
        const QString path = saveFileName(filter, initialName);
        type = m->fileTypes.isEmpty() ? typeOfName(filter, path) : m->fileTypes.takeFirst();
        return path;
    }
    void fileSaved(const QString &path) override { m->savedFiles.append(path); }
    bool confirmOverwrite(const QString &path) override
    {
        m->shown.append({QStringLiteral("overwrite"), path, QString(), Icon::Question, Buttons::YesNo});
        return m->overwrite.isEmpty() ? false : m->overwrite.takeFirst();
    }
    bool editRequisites(MemTable &requisites) override
    {
        m->shown.append({QStringLiteral("requisites"), QString(), QString(), Icon::None, Buttons::Ok});
        return m->requisites ? m->requisites(requisites) : false;
    }

private:
    Script *m;
};
