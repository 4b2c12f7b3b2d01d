#pragma once

#include "orders/SheetWriter.h"

#include <QString>

#include <functional>
#include <vector>

class PriceCatalog;
class Prompts;
class UserData;

// The price list and orders as spreadsheets (XLSX or CSV, as chosen in the save dialog).

// The save dialog's filter: "Книга Excel|*.xlsx|CSV (через точку с запятой)|*.csv".
QString sheetFileFilter();

// Asks for a file name and writes the price list items of `tableRows` (rows of
// Items, in the order the grid shows them) there. Errors are shown in a message
// box, not rethrown. Returns the path written, empty when nothing was. `busy` is
// told true before the rows are written and false after (a long list takes seconds).
QString exportPriceListToSheet(const PriceCatalog &price, Prompts &prompts, const std::vector<int> &tableRows,
                               const std::function<void(bool)> &busy = {});
// Asks for a file name (offered: the order's own, "Заказ 1532.xlsx") and writes the
// current order there. Errors are shown in a
// message box, not rethrown. Returns the path written, empty when nothing was.
QString exportOrderToSheet(const UserData &user, const PriceCatalog &price, Prompts &prompts);

// The sheets themselves; both throw AppError when the file cannot be written.
// Price list: category, ID, name, description, units, price (a number), its
// currency, the change since the previous list.
void writePriceListSheet(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &path);
void writePriceListSheet(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &path,
                         SheetFormat format);
// Order: a header with the number, date and requisites, then a line per item with
// count, price, discount and amount (numbers, amounts in the main currency at
// today's rates) and a total row whose formula sums the amounts.
// Amounts and prices are rounded to kopecks as the stored order has them. The
// format is the file name's unless given.
void writeOrderSheet(const UserData &user, const PriceCatalog &price, const QString &path);
void writeOrderSheet(const UserData &user, const PriceCatalog &price, const QString &path, SheetFormat format);
