#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

class DataModule;

// Posts the current Orders row with its lines to the vendor and tells the user
// the outcome in one message box.
void sendOrder(DataModule &data);

// How long sending an order waits for the server's reply (90 s unless changed).
void setSendOrderReadTimeout(std::chrono::milliseconds timeout);

// The pieces of the order form.
namespace OrderSender {

// Windows-1251 bytes of the value; every byte other than letters, digits and
// ! $ ' ( ) * , - . as %XX.
QByteArray encodeValue(const QString &value);
// The form body of the current order (pairs joined by '&', empty values left out).
QByteArray build(DataModule &data);

} // namespace OrderSender
