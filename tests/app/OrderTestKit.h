#pragma once

// Shared pieces of the order window tests: the program's data on a private data folder
// with a small price list and scripted prompts, and table rows built by field name.

#include "ChildWidgets.h"
#include "app/CartGrid.h"
#include "data/AppData.h"
#include "support/data/ScriptedPrompts.h"
#include "support/data/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace kit {

inline const QString kPriceFixture = QStringLiteral("app/price_three_items_one_by_agreement.xml");

// Item ids of that price list: 200 руб., $10 at rate 30, and one by agreement.
enum : int { kRubItem = 100, kDollarItem = 101, kAgreementItem = 102 };

inline bool putPriceList(const TestDataHome &home, const QString &fixture = kPriceFixture)
{
    const QString target = home.dataDir() + QStringLiteral("/price.xml");
    QFile::remove(target);
    return QFile::copy(testDataPath(fixture), target);
}

// One record of `table` in stream order, from values by field name.
inline std::vector<QVariant> row(const MemTable &table, const QHash<QString, QVariant> &values)
{
    std::vector<QVariant> out;
    for (int fi : table.dataFieldIndexes()) {
        const QString &name = table.field(fi).name;
        out.push_back(values.value(name));
    }
    return out;
}

inline void fill(MemTable &table, const QList<QHash<QString, QVariant>> &records)
{
    std::vector<std::vector<QVariant>> rows;
    for (const auto &r : records)
        rows.push_back(row(table, r));
    table.replaceRecords(std::move(rows));
}

// The data as start-up leaves it: user tables open, the price list loaded,
// the main currency current; prompts answered from `script`.
struct LoadedData
{
    explicit LoadedData(ScriptedPrompts::Script *script)
    {
        if (!putPriceList(home))
            qFatal("price fixture missing");
        data = std::make_unique<AppData>();
        data->setPrompts(std::make_unique<ScriptedPrompts>(script));
        data->user().openTables(UserData::tableNames());
        data->price().loadPriceList();
        data->price().locateMainCurrency();
    }

    void addToCart(int itemId, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            data->price().items().locate(u"ID", itemId);
            data->cart().addItem(itemId);
        }
    }

    TestDataHome home;
    std::unique_ptr<AppData> data;
};

// Runs `drive` on the modal window of type T once it is up; `seen` tells whether it was.
template<class T> void whenModal(QObject *context, bool *seen, std::function<void(T *)> drive, int rounds = 50)
{
    QTimer::singleShot(0, context, [context, seen, drive, rounds] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            *seen = true;
            drive(w);
            return;
        }
        // Not up yet: look again once the event loop has gone round.
        if (rounds > 0)
            whenModal<T>(context, seen, drive, rounds - 1);
    });
}

// Types text key by key; QTest::keyClicks takes Latin-1 only.
inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A control of a window, found by its name (ChildWidgets.h).
using ::child;

// The cart grid of a window.
inline CartGrid *cartGrid(const QObject *window)
{
    return child<CartGrid>(window, QStringLiteral("cartView"));
}

// The order wizard's requisites choices, in list order.
inline QList<QRadioButton *> requisitesChoices(const QObject *wizard)
{
    return child<QScrollArea>(wizard, QStringLiteral("choiceScroll"))->findChildren<QRadioButton *>();
}

inline QByteArray vendorEnvelope(const QByteArray &result, const QByteArray &values)
{
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?><response>" + result + "<DATA>" + values +
        "</DATA></response>";
}

} // namespace kit
