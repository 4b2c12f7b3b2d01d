#pragma once

#include "data/Prompts.h"

#include <QString>

// Used until the program or a test installs its own: answers no to everything.
class SilentPrompts final : public Prompts
{
public:
    Answer messageBox(const QString &, const QString &, Icon, Buttons buttons) override
    {
        return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    }
    Answer confirm(const QString &) override { return Answer::No; }
    QString saveFileName(const QString &, const QString &) override { return QString(); }
    bool confirmOverwrite(const QString &) override { return false; }
    bool editRequisites(MemTable &) override { return false; }
};
