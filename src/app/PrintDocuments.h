#pragma once

#include <QString>

#include <vector>

class PriceCatalog;
class Prompts;
class QWidget;
class UserData;
struct OrderDocument;

// The order and the price list as printed pages (HTML for Printing), and the
// "Печать" and "Сохранить в PDF" of the windows that offer them.
namespace PrintDocuments {

// The order as the RTF export has it: number and date, the buyer's requisites, the
// notes, a table of the lines ("№№", "Наименование", "Цена", "Кол-во", "Скидка",
// "Сумма (руб)") and "ИТОГО:".
QString orderHtml(const OrderDocument &order);
// "Заказ № 12 от 15.03.2024"; "Заказ от …" while the order has no number.
QString orderTitle(const OrderDocument &order);
// The name the save dialog offers: "Заказ 12.pdf", "Заказ от 15.03.2024.pdf".
QString orderFileName(const OrderDocument &order);

// The price list items of `tableRows` (rows of Items in the order the grid shows
// them), a table per category under its name; `shown` says which rows these are
// (the search, "Только изменения"), empty for the whole list.
QString priceListHtml(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &shown);
QString priceListTitle();

// The current order of `user`: the print preview, or the PDF after the save dialog.
void previewOrder(const UserData &user, const PriceCatalog &price, QWidget *parent);
QString saveOrderPdf(const UserData &user, const PriceCatalog &price, Prompts &prompts);
// The price list rows as shown.
void previewPriceList(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &shown,
                      QWidget *parent);
QString savePriceListPdf(const PriceCatalog &price, const std::vector<int> &tableRows, const QString &shown,
                         Prompts &prompts);

} // namespace PrintDocuments
