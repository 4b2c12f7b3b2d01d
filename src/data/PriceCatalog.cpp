// The price list: its tables, the import, what changed since the previous list (the
// file of previous prices and the texts of the marks) and the amounts.

#include "data/PriceCatalog.h"

#include "data/AppError.h"
#include "data/DataLog.h"
#include "data/PriceList.h"
#include "data/UserData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>

// The constructor only declares fields and indexes. Categories is created before Items because its
// pointer is handed to the CategoryName lookup. Each lookup's arguments appear to run as: field,
// type, size, source table, key field in Items, key field in the source, and value field in the
// source.
PriceCatalog::PriceCatalog(const UserData &user, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("priceCatalog"));
    using FT = FieldType;

    m_currencies = new MemTable(QStringLiteral("Currencies"), this);
    m_currencies->addField(FieldDef::data(CurrenciesField::Id, FT::Integer));
    m_currencies->addField(FieldDef::data(CurrenciesField::IsMain, FT::Boolean));
    m_currencies->addField(FieldDef::data(CurrenciesField::Prefix, FT::String, 16));
    m_currencies->addField(FieldDef::data(CurrenciesField::Postfix, FT::String, 16));
    m_currencies->addField(FieldDef::data(CurrenciesField::Rate, FT::Float));
    m_currencies->addField(FieldDef::data(CurrenciesField::FriendlyName, FT::String, 32));
    m_currencies->addIndex(CurrenciesField::Id);

    m_categories = new MemTable(QStringLiteral("Categories"), this);
    m_categories->addField(FieldDef::data(CategoriesField::Id, FT::Integer));
    m_categories->addField(FieldDef::data(CategoriesField::Name, FT::String, 255));
    m_categories->addIndex(CategoriesField::Id);

    m_items = new MemTable(QStringLiteral("Items"), this);
    m_items->addField(FieldDef::data(ItemsField::Id, FT::Integer));
    m_items->addField(FieldDef::data(ItemsField::CategoryId, FT::Integer));
    m_items->addField(FieldDef::data(ItemsField::Name, FT::String, 255));
    m_items->addField(FieldDef::data(ItemsField::Description, FT::String, 255));
    m_items->addField(FieldDef::data(ItemsField::Units, FT::String, 32));
    m_items->addField(FieldDef::data(ItemsField::CurrencyId, FT::Integer));
    m_items->addField(FieldDef::data(ItemsField::Price, FT::Currency));
    // Discount is filled from the user's Discounts table, matched on the item's own Id, so each
    // item shows the discount the user set for it.
    m_items->addField(FieldDef::lookup(ItemsField::Discount, FT::Float, 0, &user.discounts(), ItemsField::Id,
                                       DiscountsField::Id, DiscountsField::Discount));
    m_items->addField(FieldDef::lookup(ItemsField::CategoryName, FT::String, 500, m_categories, ItemsField::CategoryId,
                                       CategoriesField::Id, CategoriesField::Name));
    m_items->addIndex(ItemsField::CategoryId);
    m_items->addIndex(ItemsField::Id);
    // The three stay closed until the first import opens them.
}

PriceCatalog::~PriceCatalog() = default;

void PriceCatalog::loadPriceList()
{
    const QString path = UserData::priceFileName();
    QFile file(path);
    // Existence is checked first, so a missing file gets its own message rather than a generic
    // open failure.
    if (!file.exists()) {
        throw AppError(QStringLiteral("Файл прайс-листа не найден: %1").arg(QDir::toNativeSeparators(path)),
                       ErrorKind::DOMParseError);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Не удалось открыть файл прайс-листа %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()),
                       ErrorKind::DOMParseError);
    }
    const QByteArray bytes = file.readAll();
    // readAll does not throw. Checking the error afterwards keeps a partly read file from being
    // parsed as if it were complete.
    if (file.error() != QFileDevice::NoError) {
        throw AppError(QStringLiteral("Не удалось прочитать файл прайс-листа %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()),
                       ErrorKind::DOMParseError);
    }
    file.close();
    // Parsed whole before any table changes: a broken file leaves the tables alone.
    const PriceList::Document doc = PriceList::parse(bytes, path);
    // Applying comes before noting, because notePriceList compares prices at currencyRate's rates,
    // and those must be the rates of the list just applied.
    PriceList::apply(*this, doc);
    notePriceList(PriceList::snapshot(doc));
}

void PriceCatalog::notePriceList(PriceSnapshot current)
{
    // The set is rebuilt from scratch, so an item an earlier list had and this one lacks turns
    // withdrawn. m_listNoted lets isWithdrawn answer at all.
    m_listedIds.clear();
    m_listedIds.reserve(current.items.size());
    for (auto it = current.items.cbegin(); it != current.items.cend(); ++it)
        m_listedIds.insert(it.key());
    m_listNoted = true;
    m_listDate = current.date;
    const QString path = UserData::previousPricesFileName();
    std::optional<PriceHistory> history;
    try {
        // load gives nullopt for a missing file without any warning. A damaged file throws and is
        // caught below, also leaving history empty.
        history = PriceHistory::load(path);
    } catch (const std::exception &e) {
        // The marks are a convenience: without the previous prices there are none,
        // and the list in use starts the history afresh.
        qCWarning(lcData).noquote() << QStringLiteral("previous prices file %1 unusable (%2); no price marks")
                                           .arg(QDir::toNativeSeparators(path), errorReason(e));
    }
    // Starts true because a history built only from the current list must be written, so the next
    // list with another date has something to compare with.
    bool changed = true;
    // False when the date is unchanged: seen is replaced in memory, but the file is not rewritten.
    if (history)
        changed = history->advance(std::move(current));
    else
        history = PriceHistory{std::move(current), std::nullopt};
    if (changed) {
        try {
            history->save(path);
        } catch (const std::exception &e) {
            qCWarning(lcData).noquote() << QStringLiteral("previous prices file %1 not written (%2)")
                                               .arg(QDir::toNativeSeparators(path), errorReason(e));
        }
    }
    // seen is the list just loaded. Both sides are converted at today's Currencies rates, so a
    // change of currency is judged at the current list's rates.
    m_priceChanges = history->previous
        ? comparePrices(*history->previous, history->seen, [this](int id) { return currencyRate(id); })
        : PriceChanges{};
    qCDebug(lcData).noquote() << QStringLiteral("price changes: known %1, new %2, up %3, down %4, removed %5")
                                     .arg(m_priceChanges.known)
                                     .arg(m_priceChanges.newCount)
                                     .arg(m_priceChanges.upCount)
                                     .arg(m_priceChanges.downCount)
                                     .arg(m_priceChanges.removed.size());
    // Emitted only after m_priceChanges is set, so handlers read the new marks.
    emit priceChangesUpdated();
}

const RemovedItem *PriceCatalog::removedItem(int itemId) const
{
    const auto &removed = m_priceChanges.removed;
    // lower_bound needs removed sorted by id, which comparePrices ensures. With ids 3, 7, 9:
    // searching 7 lands on 7 and matches; searching 8 lands on 9, and the id check returns
    // nullptr.
    const auto it = std::lower_bound(removed.begin(), removed.end(), itemId,
                                     [](const RemovedItem &r, int id) { return r.id < id; });
    return it != removed.end() && it->id == itemId ? &*it : nullptr;
}

std::optional<double> PriceCatalog::currencyRate(int currencyId) const
{
    const int row = m_currencies->findRow(CurrenciesField::Id, currencyId);
    if (row < 0)
        return std::nullopt;
    const QVariant rate = m_currencies->valueAt(row, CurrenciesField::Rate);
    const double r = rate.toDouble();
    // A zero rate is refused along with invalid and non-finite ones, since callers divide by a
    // price converted with it.
    if (!rate.isValid() || r == 0.0 || !std::isfinite(r))
        return std::nullopt;
    return r;
}

QString PriceCatalog::priceMarkWord(PriceMark mark)
{
    switch (mark) {
    case PriceMark::New:
        return QStringLiteral("новая позиция");
    case PriceMark::Up:
        return QStringLiteral("дороже");
    case PriceMark::Down:
        return QStringLiteral("дешевле");
    case PriceMark::None:
        break;
    }
    return QString();
}

QString PriceCatalog::priceChangeText(int itemId, const QVariant &price, int currencyId) const
{
    const PriceChange *change = m_priceChanges.changeOf(itemId);
    if (!change)
        return QString();
    // A new item has no earlier price, so only the word is shown.
    if (change->mark == PriceMark::New)
        return priceMarkWord(PriceMark::New);
    const PriceEntry &before = change->before;
    // A missing earlier price counts as 0, which priceText shows as the contract mark.
    const double was = before.price.value_or(0.0);
    const double now = price.toDouble();
    // formatAmount always appends a space before the postfix, so an empty postfix would leave a
    // trailing space; trimmed removes it.
    QString text = QStringLiteral("было %1, стало %2")
                       .arg(priceText(was, before.currencyId).trimmed(), priceText(price, currencyId).trimmed());
    // The percentage in the main currency, so that it also holds across a change
    // of currency.
    const std::optional<double> rateWas = currencyRate(before.currencyId);
    const std::optional<double> rateNow = currencyRate(currencyId);
    // A zero earlier price would divide by zero, so a change from the contract price gets no
    // percentage. Example: was 120 at rate 1, now 135.5 at rate 1, gives (135.5 − 120) / 120 × 100
    // = 12.92, shown as "+12.9".
    if (rateWas && rateNow && was != 0.0) {
        const double wasMain = was * *rateWas;
        const double percent = (now * *rateNow - wasMain) / wasMain * 100.0;
        if (std::isfinite(percent)) {
            // "%+" forces the sign, so a rise shows "+". asprintf writes "." whatever the locale,
            // hence the replacement below.
            QString number = QString::asprintf("%+.1f", percent);
            const QString point = QLocale().decimalPoint();
            if (point != u".")
                number.replace(u'.', point);
            text += QStringLiteral(" (%1%)").arg(number);
        }
    }
    return text;
}

QString PriceCatalog::priceListDateText(const QString &stamp)
{
    bool ok = false;
    // The stamp is read as seconds since the epoch and shown as a local date. Text that is not a
    // number comes back unchanged, and an empty stamp shows a dash.
    const qint64 seconds = stamp.trimmed().toLongLong(&ok);
    if (!ok)
        return stamp.isEmpty() ? QStringLiteral("—") : stamp;
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds).date(), QLocale::ShortFormat);
}

QString PriceCatalog::listAgeText(const QString &stamp, const QDateTime &checked, bool sample, const QDateTime &now)
{
    // The sample message appears only until some check succeeds; after that, even the sample gets
    // the ordinary line.
    if (sample && !checked.isValid())
        return QStringLiteral("Образец прайс-листа: с сервера ещё не загружен");
    QString text = QStringLiteral("Прайс-лист");
    bool ok = false;
    const qint64 seconds = stamp.trimmed().toLongLong(&ok);
    // A zero or negative stamp gets no date.
    if (ok && seconds > 0)
        text += QStringLiteral(" от ") +
            QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().date().toString(u"dd.MM.yyyy");
    if (!checked.isValid())
        return text;
    const QDateTime local = checked.toLocalTime();
    // Days from the check's local date to now's date: 0 reads as today and 1 as yesterday.
    // Anything else, including a check dated after `now`, shows the date itself.
    const qint64 days = local.date().daysTo(now.date());
    const QString day = days == 0 ? QStringLiteral("сегодня")
        : days == 1               ? QStringLiteral("вчера")
                                  : local.date().toString(u"dd.MM.yyyy");
    return text + QStringLiteral(", проверено %1 в %2").arg(day, local.time().toString(u"HH:mm"));
}

QString PriceCatalog::priceChangesSummary() const
{
    const PriceChanges &c = m_priceChanges;
    // Empty until two lists with different dates have been seen.
    if (!c.known)
        return QString();
    return QStringLiteral("Изменения от %1: новых %2, дороже %3, дешевле %4, снято %5")
        .arg(priceListDateText(c.previousDate))
        .arg(c.newCount)
        .arg(c.upCount)
        .arg(c.downCount)
        .arg(c.removed.size());
}

int PriceCatalog::mainCurrencyId() const
{
    // A search that never moves the cursor leaves the current currency and the
    // views as they were.
    const int row = m_currencies->findRow(CurrenciesField::IsMain, true);
    // -1 when no row is main, but 0 when the main row has no Id, so callers can tell the two
    // apart.
    if (row < 0)
        return -1;
    const QVariant id = m_currencies->valueAt(row, CurrenciesField::Id);
    return id.isValid() ? id.toInt() : 0;
}

int PriceCatalog::currentCurrencyId() const
{
    const QVariant id = m_currencies->value(CurrenciesField::Id);
    // Reads the cursor row, so it follows whatever locate or the views last selected; 0 when the
    // value is invalid.
    return id.isValid() ? id.toInt() : 0;
}

bool PriceCatalog::locateMainCurrency()
{
    // Unlike findRow, locate moves the cursor, and that is what makes the main currency the
    // current one.
    return m_currencies->locate(CurrenciesField::IsMain, true);
}

// The amount is first multiplied by the source rate into the main currency, then divided by the
// target rate. Example: 100 at rate 90 to a currency at rate 1 gives 9000; 9000 back to rate 90
// gives 100. An unknown target gives 0.
double PriceCatalog::convertAmount(int fromCurrency, int toCurrency, double amount) const
{
    double intermediate = -1.0;
    double result = 0.0;
    const int from = m_currencies->findRow(CurrenciesField::Id, fromCurrency);
    if (from >= 0)
        intermediate = m_currencies->valueAt(from, CurrenciesField::Rate).toDouble() * amount;
    const int to = m_currencies->findRow(CurrenciesField::Id, toCurrency);
    if (to >= 0) {
        const double rate = m_currencies->valueAt(to, CurrenciesField::Rate).toDouble();
        // A target without a usable rate converts to nothing rather than to an
        // infinity that would then show up in the totals.
        if (rate != 0.0 && std::isfinite(rate))
            result = intermediate / rate;
        // Also catches a NaN or infinity from the multiplication, such as a non-finite source
        // rate.
        if (!std::isfinite(result))
            result = 0.0;
    }
    return result;
}

QString PriceCatalog::formatAmount(int currencyId, double amount) const
{
    const int row = m_currencies->findRow(CurrenciesField::Id, currencyId);
    // Unknown currencies show an error text instead of a number without unit.
    if (row < 0)
        return QStringLiteral("#ОШИБКА");
    const QString prefix = m_currencies->valueAt(row, CurrenciesField::Prefix).toString();
    const QString postfix = m_currencies->valueAt(row, CurrenciesField::Postfix).toString();
    // Always two decimals and no thousands separators. With a comma locale and postfix "руб.",
    // 1234.5 becomes "1234,50 руб.".
    QString number = QString::asprintf("%.2f", amount);
    const QString point = QLocale().decimalPoint();
    if (point != u".")
        number.replace(u'.', point);
    return prefix + number + u' ' + postfix;
}

QString PriceCatalog::priceText(const QVariant &price, int currencyId) const
{
    const double value = price.toDouble();
    // A null QVariant also converts to 0 and so shows the contract mark.
    if (value == 0.0)
        return contractPriceMark();
    return formatAmount(currencyId, value);
}

QString PriceCatalog::subTotalText(const QVariant &amount) const
{
    if (!amount.isValid())
        return QString();
    const double value = amount.toDouble();
    if (value == 0.0)
        return contractPriceMark();
    return formatAmount(currentCurrencyId(), value);
}
