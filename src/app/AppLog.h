#pragma once

#include <QLoggingCategory>

// What the windows swallow instead of showing: QT_LOGGING_RULES="dravolin.app=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
