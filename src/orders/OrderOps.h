#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Cart;
class PriceCatalog;
class Prompts;
class UserData;

// Turns the cart into a stored order: one Orders row with a copy of the chosen
// requisites, the notes and the total, one OrderDetails row per cart line. Empties
// the cart and saves the user data file, also after an error. `requisitesPosition`
// is the 1-based row of Requisites chosen in the wizard, 0 when none was chosen
// (the current row is used). Errors are shown in a message box, not rethrown.
void saveOrder(UserData &user, const PriceCatalog &price, Cart &cart, Prompts &prompts, int requisitesPosition,
               const QString &notes);

// Deletes the current order and its lines after two confirmations, then saves the
// user data file. Errors are shown in a message box, not rethrown.
void deleteOrder(UserData &user, Prompts &prompts);

// Puts the current order's lines into the cart at today's prices: by item ID, with
// the order's counts, adding to a line the cart already has (Cart::addItem, so a line
// stops at Cart::maxCount), as one change of the cart. Lines whose item is no longer
// in the price list are left out, named in one message box and returned. Works the
// same for sent and unsent orders. Throws when the cart cannot be changed; the lines
// added before the error stay.
QStringList repeatOrder(const UserData &user, const PriceCatalog &price, Cart &cart, Prompts &prompts);

// The current order as its documents show it (the RTF export, the printed order):
// plain texts, a missing requisite as "__________", amounts in the main currency at
// today's rates.
struct OrderDocument
{
    struct Line
    {
        QString name; // "__________" when missing
        QString price; // "__________" when missing
        QString count; // "-" when missing
        QString discount; // "5%", "-" when missing
        QString amount; // the amount stored with the line, "-" when missing
    };
    QString number; // "__________" while the vendor has given none
    QString date; // short date, and the time when it is not midnight
    QString name; // the buyer
    QString legalAddress;
    QString postalAddress;
    QString inn;
    QString kpp;
    QString phone;
    QString email;
    QString notes; // as typed, CR LF between lines; may be empty
    QList<Line> lines;
    QString total;
};
OrderDocument readOrderDocument(const UserData &user, const PriceCatalog &price);

// Asks for a file name and writes the current order there as an RTF document.
// Errors are shown in a message box, not rethrown.
void exportOrderToRtf(const UserData &user, const PriceCatalog &price, Prompts &prompts);

// Makes a value safe inside an RTF document: backslash and braces escaped, each
// CR LF a paragraph break.
QString rtfEscape(const QString &text);

// The lines of the RTF document of the current order, without line ends.
QStringList buildOrderRtf(const UserData &user, const PriceCatalog &price);

// Writes document lines as Windows-1251 text, CR LF after each, replacing the file.
// Throws AppError when the file cannot be written.
void writeRtfLines(const QString &path, const QStringList &lines);
