/*
 * Builds the program's data parts in member order, each given the parts it depends on, and
 * installs silent prompts by default.
 */
#include "data/AppData.h"

#include "data/SilentPrompts.h"

AppData::AppData(QObject *parent)
    : QObject(parent),
      m_price(m_user),
      m_cart(m_price, m_user),
      m_cartStore(m_cart, m_price),
      m_prompts(std::make_unique<SilentPrompts>())
{
    setObjectName(QStringLiteral("appData"));
}

AppData::~AppData() = default;

void AppData::setPrompts(std::unique_ptr<Prompts> prompts)
{
    // A null argument restores the silent prompts, so prompts() always has an object to return.
    m_prompts = prompts ? std::move(prompts) : std::make_unique<SilentPrompts>();
}
