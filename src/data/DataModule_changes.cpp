// What changed since the previous price list: the file of previous prices and the
// texts of the marks.

#include "data/DataModule.h"

#include "data/AppError.h"
#include "data/DataLog.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <cmath>

// Compares the list just loaded with the stored history. A load failure is logged, and the current
// snapshot then starts a new history with no previous list, so no marks appear. The file is
// written only when advance reports a change or the history is new. m_priceChanges is rebuilt and
// announced on every call.
void DataModule::notePriceList(PriceSnapshot current)
{
    const QString path = previousPricesFileName();
    std::optional<PriceHistory> history;
    try {
        history = PriceHistory::load(path);
    } catch (const std::exception &e) {
        // The marks are a convenience: without the previous prices there are none,
        // and the list in use starts the history afresh.
        qCWarning(lcData).noquote() << QStringLiteral("previous prices file %1 unusable (%2); no price marks")
                                           .arg(QDir::toNativeSeparators(path), errorReason(e));
    }
    bool changed = true;
    // advance returns whether the history moved on; an unchanged list leaves the file as it was.
    if (history)
        changed = history->advance(std::move(current));
    else
        history = PriceHistory{std::move(current), std::nullopt};
    if (changed) {
        try {
            // A failed write is only logged; the marks are still computed from the history in
            // memory.
            history->save(path);
        } catch (const std::exception &e) {
            qCWarning(lcData).noquote() << QStringLiteral("previous prices file %1 not written (%2)")
                                               .arg(QDir::toNativeSeparators(path), errorReason(e));
        }
    }
    // Without a previous list there is nothing to compare, so the changes are empty; comparePrices
    // gets currencyRate as its rate lookup.
    m_priceChanges = history->previous
        ? comparePrices(*history->previous, history->seen, [this](int id) { return currencyRate(id); })
        : PriceChanges{};
    qCDebug(lcData).noquote() << QStringLiteral("price changes: known %1, new %2, up %3, down %4, removed %5")
                                     .arg(m_priceChanges.known)
                                     .arg(m_priceChanges.newCount)
                                     .arg(m_priceChanges.upCount)
                                     .arg(m_priceChanges.downCount)
                                     .arg(m_priceChanges.removed.size());
    emit priceChangesUpdated();
}

// Gives no rate for an unknown currency or for a null, zero or non-finite RATE, so callers can
// multiply and divide by the result without further checks.
std::optional<double> DataModule::currencyRate(int currencyId) const
{
    const int row = Currencies->findRow(u"ID", currencyId);
    if (row < 0)
        return std::nullopt;
    const QVariant rate = Currencies->valueAt(row, u"RATE");
    const double r = rate.toDouble();
    if (!rate.isValid() || r == 0.0 || !std::isfinite(r))
        return std::nullopt;
    return r;
}

QString DataModule::priceMarkWord(PriceMark mark)
{
    switch (mark) {
    case PriceMark::New:
        return QStringLiteral("новая позиция");
    case PriceMark::Up:
        return QStringLiteral("дороже");
    case PriceMark::Down:
        return QStringLiteral("дешевле");
    // None gives an empty string, as does any value outside the listed cases.
    case PriceMark::None:
        break;
    }
    return QString();
}

// Empty when the item has no recorded change; a new item gets only its word.
QString DataModule::priceChangeText(int itemId, const QVariant &price, int currencyId)
{
    const PriceChange *change = m_priceChanges.changeOf(itemId);
    if (!change)
        return QString();
    if (change->mark == PriceMark::New)
        return priceMarkWord(PriceMark::New);
    const PriceEntry &before = change->before;
    const double was = before.price.value_or(0.0);
    const double now = price.toDouble();
    // Both prices go through priceText, which puts a space before the postfix, so the texts are
    // trimmed; a zero old price shows the contractPriceMark text.
    QString text = QStringLiteral("было %1, стало %2")
                       .arg(priceText(was, before.currencyId).trimmed(), priceText(price, currencyId).trimmed());
    // The percentage in the main currency, so that it also holds across a change
    // of currency.
    const std::optional<double> rateWas = currencyRate(before.currencyId);
    const std::optional<double> rateNow = currencyRate(currencyId);
    // The percentage needs both rates and a nonzero old price. With was 100 and now 110 at rates 1
    // and 1 it gives +10.0, and %+ always shows the sign.
    if (rateWas && rateNow && was != 0.0) {
        const double wasMain = was * *rateWas;
        const double percent = (now * *rateNow - wasMain) / wasMain * 100.0;
        if (std::isfinite(percent)) {
            QString number = QString::asprintf("%+.1f", percent);
            const QString point = QLocale().decimalPoint();
            if (point != u".")
                number.replace(u'.', point);
            text += QStringLiteral(" (%1%)").arg(number);
        }
    }
    return text;
}

// A stamp of whole seconds since the epoch becomes a short local date; any other text is shown as
// it is, and an empty one as a dash.
QString DataModule::priceListDateText(const QString &stamp)
{
    bool ok = false;
    const qint64 seconds = stamp.trimmed().toLongLong(&ok);
    if (!ok)
        return stamp.isEmpty() ? QStringLiteral("—") : stamp;
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds).date(), QLocale::ShortFormat);
}

QString DataModule::priceChangesSummary() const
{
    const PriceChanges &c = m_priceChanges;
    // Nothing is summarised until a previous list is known.
    if (!c.known)
        return QString();
    return QStringLiteral("Изменения от %1: новых %2, дороже %3, дешевле %4, снято %5")
        .arg(priceListDateText(c.previousDate))
        .arg(c.newCount)
        .arg(c.upCount)
        .arg(c.downCount)
        .arg(c.removed.size());
}
