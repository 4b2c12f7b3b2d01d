/*
 * Deletes the current order after two Yes answers. It removes the order's OrderDetails lines and
 * then the Orders row, and saves the user data file. A failure at either stage is shown through
 * the standard error box. A failed removal skips the save.
 */
#include "orders/OrderOps.h"
#include "orders/OrderOpsDetail.h"

#include "data/TableWalk.h"
#include "data/UserData.h"

#include <QLocale>

namespace {

// Builds the question shown twice. A missing number shows as "___" and a missing date as
// "__.__.____", so the question can still be asked for an incomplete row.
QString deleteQuestion(const MemTable &orders)
{
    const QVariant number = orders.value(OrdersField::Number);
    const QVariant stamp = orders.value(OrdersField::DateTime);
    const QString numberText = number.isValid() ? number.toString() : QStringLiteral("___");
    const QString dateText = stamp.isValid() ? QLocale().toString(stamp.toDateTime().date(), QLocale::ShortFormat)
                                             : QStringLiteral("__.__.____");
    return QStringLiteral("Удалить заказ No.%1 от %2?").arg(numberText, dateText);
}

// Removes the order's lines, last row first, so every row is visited once
// whatever a deletion does to the cursor; then the order itself.
void removeOrder(UserData &user)
{
    MemTable &orders = user.orders();
    MemTable &details = user.orderDetails();
    // The ID is read before any line is removed, while the Orders cursor still rests on the order
    // being deleted.
    const int orderId = orders.recId();
    {
        TableWalk walk(details);
        const int idField = details.fieldIndex(OrderDetailsField::OrderId);
        // Going backwards keeps the remaining indices valid: with lines at rows 2 and 5, row 5 is
        // removed first, so row 2 still names the same record.
        for (int row = details.recordCount() - 1; row >= 0; --row) {
            const QVariant lineOrder = details.valueAt(row, idField);
            if (lineOrder.isValid() && lineOrder.toInt() == orderId) {
                details.setCurrentRow(row);
                details.remove();
            }
        }
    }
    // The Orders row goes last, after every line that pointed at its ID.
    orders.remove();
}

} // namespace

void deleteOrder(UserData &user, Prompts &prompts)
{
    MemTable &orders = user.orders();
    if (!orders.isOpen() || orders.isEmpty())
        return;
    orders.checkBrowseMode();

    const QString question = deleteQuestion(orders);
    // Both answers must be Yes; any other answer to either question leaves the order and the file
    // untouched.
    if (prompts.confirm(question) != Prompts::Answer::Yes)
        return;
    if (prompts.messageBox(question, QStringLiteral("Внимание!"), Prompts::Icon::Information,
                           Prompts::Buttons::YesNo) != Prompts::Answer::Yes)
        return;

    try {
        removeOrder(user);
    } catch (const std::exception &e) {
        // The file keeps the state before the deletion until the next save.
        orderops::showError(prompts, e);
        return;
    }
    // The deletion stays in memory even when the save fails.
    try {
        user.save();
    } catch (const std::exception &e) {
        orderops::showError(prompts, e);
    }
}
