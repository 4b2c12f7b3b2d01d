#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

class Prompts;
class UserData;

// Posts the current Orders row of `user` with its lines to the vendor (through the
// proxy of its settings) and tells the user the outcome in one message box.
void sendOrder(UserData &user, Prompts &prompts);

// How long sending an order waits for the server's reply (90 s unless changed).
void setSendOrderReadTimeout(std::chrono::milliseconds timeout);

// The pieces of the order form.
namespace OrderSender {

// Windows-1251 bytes of the value; every byte other than letters, digits and
// ! $ ' ( ) * , - . as %XX.
QByteArray encodeValue(const QString &value);
// The form body of the current order (pairs joined by '&', empty values left out).
QByteArray build(const UserData &user);

} // namespace OrderSender
