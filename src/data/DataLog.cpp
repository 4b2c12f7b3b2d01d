/*
 * Defines the data layer's lcData logging category, which shows warnings and above by default.
 */
#include "data/DataLog.h"

Q_LOGGING_CATEGORY(lcData, "dravolin.data", QtWarningMsg)
