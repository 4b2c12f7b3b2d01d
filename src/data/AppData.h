#pragma once

#include "data/Cart.h"
#include "data/CartStore.h"
#include "data/PriceCatalog.h"
#include "data/Prompts.h"
#include "data/UserData.h"

#include <QObject>

#include <memory>

// The program's data, made in the order its parts need each other: the user's data,
// the price list (its items look up the user's discounts), the cart (it reads both)
// and its file; and the prompts the data operations ask the user through. It only owns and wires:
// the main window makes one at start-up and hands each window the parts it needs;
// nothing reaches it through a global.
class AppData final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppData)

public:
    explicit AppData(QObject *parent = nullptr);
    ~AppData() override;

    UserData &user() { return m_user; }
    const UserData &user() const { return m_user; }
    PriceCatalog &price() { return m_price; }
    const PriceCatalog &price() const { return m_price; }
    Cart &cart() { return m_cart; }
    const Cart &cart() const { return m_cart; }
    // The cart's file; it does nothing until the main window restores the cart.
    CartStore &cartStore() { return m_cartStore; }

    Prompts &prompts() { return *m_prompts; }
    // Silent prompts (no to every question) until the program or a test installs its own.
    void setPrompts(std::unique_ptr<Prompts> prompts);

private:
    UserData m_user;
    PriceCatalog m_price;
    Cart m_cart;
    CartStore m_cartStore;
    std::unique_ptr<Prompts> m_prompts;
};
