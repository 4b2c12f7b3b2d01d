/*
 * Reads the price file into memory, parses it whole, applies it to the tables and records its
 * snapshot for the change marks. A file that is missing, cannot be opened or cannot be read throws
 * AppError with kind DOMParseError before any table is touched.
 */
#include "data/DataModule.h"

#include "data/AppError.h"
#include "data/PriceList.h"

#include <QDir>
#include <QFile>

void DataModule::loadPriceList()
{
    const QString path = priceFileName();
    QFile file(path);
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
    // readAll reports no error of its own, so the device's error state is checked after it.
    if (file.error() != QFileDevice::NoError) {
        throw AppError(QStringLiteral("Не удалось прочитать файл прайс-листа %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()),
                       ErrorKind::DOMParseError);
    }
    file.close();
    // Parsed whole before any table changes: a broken file leaves the tables alone.
    const PriceList::Document doc = PriceList::parse(bytes, path);
    // apply comes before notePriceList, so the change marks are computed only for a list that is
    // already in the tables.
    PriceList::apply(*this, doc);
    notePriceList(PriceList::snapshot(doc));
}
