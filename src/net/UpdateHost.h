#pragma once

#include <QString>

// What the update worker hands over to the main thread. The main window
// implements it; every call arrives on the main thread while the worker waits.
class UpdateHost
{
public:
    virtual ~UpdateHost() = default;
    // The status line's text; an empty text hides the status line.
    virtual void showStatusText(const QString &text) = 0;
    // Shows the update offer and returns its answer (7 "no", 2 "cancel").
    virtual int offerUpdate(const QString &version, const QString &dlLink, const QString &about,
                            const QString &aboutUrl) = 0;
    // Reloads the price list after a download.
    virtual void reloadPriceList() = 0;
};
