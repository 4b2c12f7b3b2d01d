/*
 * Defines the orders logging category, which by default passes warnings and above only.
 */
#include "orders/OrdersLog.h"

Q_LOGGING_CATEGORY(lcOrders, "dravolin.orders", QtWarningMsg)
