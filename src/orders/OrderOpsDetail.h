#pragma once

// Helpers shared by the order operations' sources.

#include "data/AppError.h"
#include "data/dmData.h"

#include <exception>

namespace orderops {

inline QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}

// What the program's standard error report shows: error icon, the program's title.
inline void showError(TmData &data, const std::exception &e)
{
    data.prompts().messageBox(errorText(e), QString(), Prompts::Icon::Error, Prompts::Buttons::Ok);
}

} // namespace orderops
