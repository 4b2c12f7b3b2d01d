/*
 * Reads the Currencies table to find the main and the current currency, to convert amounts between
 * currencies by their rates, and to render amounts and cart totals as text. Conversion multiplies
 * by the source rate and divides by the target rate. Formatting looks up the currency's prefix and
 * postfix by ID. The text helpers show a zero amount as whatever contractPriceMark returns.
 */
#include "data/DataModule.h"

#include <QLocale>

#include <cmath>

// Returns -1 when no currency is flagged IS_MAIN and 0 when the flagged row has a null ID, so
// callers can tell the two cases apart.
int DataModule::mainCurrencyId()
{
    // A search that never moves the cursor leaves the current currency and the
    // views as they were.
    const int row = Currencies->findRow(u"IS_MAIN", true);
    if (row < 0)
        return -1;
    const QVariant id = Currencies->valueAt(row, u"ID");
    return id.isValid() ? id.toInt() : 0;
}

// Reads the ID at the Currencies cursor, so the result follows whichever currency is current; a
// null ID gives 0.
int DataModule::currentCurrencyId() const
{
    const QVariant id = Currencies->value(u"ID");
    return id.isValid() ? id.toInt() : 0;
}

bool DataModule::locateMainCurrency()
{
    return Currencies->locate(u"IS_MAIN", true);
}

// The source rate turns the amount into main-currency units and the target rate turns those back:
// with rates 90 and 1 and an amount of 2, the result is 180. An unknown target currency gives 0.
double DataModule::convertAmount(int fromCurrency, int toCurrency, double amount)
{
    double intermediate = -1.0;
    double result = 0.0;
    const int from = Currencies->findRow(u"ID", fromCurrency);
    if (from >= 0)
        intermediate = Currencies->valueAt(from, u"RATE").toDouble() * amount;
    const int to = Currencies->findRow(u"ID", toCurrency);
    if (to >= 0) {
        const double rate = Currencies->valueAt(to, u"RATE").toDouble();
        // A target without a usable rate converts to nothing rather than to an
        // infinity that would then show up in the totals.
        if (rate != 0.0 && std::isfinite(rate))
            result = intermediate / rate;
        // Also catches an infinite or NaN product coming from the source side.
        if (!std::isfinite(result))
            result = 0.0;
    }
    return result;
}

QString DataModule::formatAmount(int currencyId, double amount)
{
    const int row = Currencies->findRow(u"ID", currencyId);
    if (row < 0)
        return QStringLiteral("#ОШИБКА");
    const QString prefix = Currencies->valueAt(row, u"PREFIX").toString();
    const QString postfix = Currencies->valueAt(row, u"POSTFIX").toString();
    // Always two decimals with a period, and then the period is swapped for the locale's decimal
    // point: 1234.5 becomes 1234,50 where the point is a comma. No group separators are added.
    QString number = QString::asprintf("%.2f", amount);
    const QString point = QLocale().decimalPoint();
    if (point != u".")
        number.replace(u'.', point);
    // The space always comes before the postfix, so an empty postfix leaves a trailing space.
    return prefix + number + u' ' + postfix;
}

QString DataModule::priceText(const QVariant &price, int currencyId)
{
    const double value = price.toDouble();
    // A null price also converts to 0.0 and so gets the same mark.
    if (value == 0.0)
        return contractPriceMark();
    return formatAmount(currencyId, value);
}

QString DataModule::subTotalText(const QVariant &amount)
{
    // A null amount gives empty text, unlike zero, which gets the mark.
    if (!amount.isValid())
        return QString();
    const double value = amount.toDouble();
    if (value == 0.0)
        return contractPriceMark();
    return formatAmount(currentCurrencyId(), value);
}

// Sums the given field over all cart records and reports through showNote whether the smallest
// non-null ItemSubTotal is zero: subtotals of 10 and 0 give a minimum of 0 and so the note.
DataModule::CartTotals DataModule::cartTotalsFor(QStringView sumField)
{
    CartTotals totals;
    const int n = Cart->recordCount();
    // An empty cart returns the default totals without reading any field.
    if (n == 0)
        return totals;
    const int sumIndex = Cart->fieldIndex(sumField);
    const int subIndex = Cart->fieldIndex(u"ItemSubTotal");
    double sum = 0.0;
    std::optional<double> minimum;
    for (int r = 0; r < n; ++r) {
        sum += Cart->valueAt(r, sumIndex).toDouble();
        const QVariant sub = Cart->valueAt(r, subIndex);
        if (sub.isValid() && (!minimum || sub.toDouble() < *minimum))
            minimum = sub.toDouble();
    }
    totals.visible = true;
    totals.sumText = formatAmount(currentCurrencyId(), sum);
    if (minimum)
        totals.showNote = (*minimum == 0.0);
    return totals;
}
