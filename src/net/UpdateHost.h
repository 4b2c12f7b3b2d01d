#pragma once

#include "net/ServerApi.h"

#include <QString>

#include <functional>

// How the user left the update offer. The worker goes on the same way after either.
enum class UpdateAnswer {
    Declined, // "not now": the decline button, its countdown, or no offer shown at all
    Dismissed, // the offer closed: by "Открыть сайт" (after opening the page) or by its close box
};

// What the update worker hands over to the main thread. The main window
// implements it; every call arrives on the main thread while the worker waits
// (unless it was asked to stop meanwhile: then a call not yet made never is).
class UpdateHost
{
public:
    virtual ~UpdateHost() = default;
    // The status line's text; an empty text hides the status line.
    virtual void showStatusText(const QString &text) = 0;
    // Shows the update offer and returns its answer.
    virtual UpdateAnswer offerUpdate(const QString &version, const QString &dlLink, const QString &about,
                                     const QString &aboutUrl) = 0;
    // Reloads the price list after a download.
    virtual void reloadPriceList() = 0;
    // The proxy of the user's settings, read afresh before every request.
    virtual ProxySettings proxySettings() const = 0;
    // The server was asked about the price list and the one in use is its latest (found
    // so, or downloaded and reloaded just now).
    virtual void priceListChecked() { }
    // Every hand-over goes through here: the host runs `handOver` now, or later when
    // the main thread is free for the worker again (the worker waits meanwhile).
    virtual void runWhenFree(std::function<void()> handOver) { handOver(); }
};
