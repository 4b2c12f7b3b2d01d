#pragma once

// Helpers shared by the order operations' sources.

#include "data/AppError.h"
#include "data/dmData.h"

#include <exception>

namespace orderops {

// What the program's standard error report shows: error icon, the program's title.
inline void showError(TmData &data, const std::exception &e)
{
    data.prompts().messageBox(errorText(e), QString(), Prompts::Icon::Error, Prompts::Buttons::Ok);
}

} // namespace orderops
