#pragma once

#include <QLoggingCategory>

// Messages of the net layer under "dravolin.net". Warnings are on by default; what the layer
// does and the errors it swallows on purpose show with QT_LOGGING_RULES="dravolin.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcNet)
