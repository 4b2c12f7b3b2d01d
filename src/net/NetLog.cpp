/*
 * Defines the net layer's logging category, named as its header declares.
 */
#include "net/NetLog.h"

Q_LOGGING_CATEGORY(lcNet, "dravolin.net", QtWarningMsg)
