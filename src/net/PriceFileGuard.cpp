#include "net/PriceFileGuard.h"

#include "data/AppError.h"
#include "data/Cp1251.h"
#include "data/FileReplace.h"
#include "data/PriceList.h"
#include "data/PrivateFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QXmlStreamReader>

namespace PriceFileGuard {

namespace {

struct Outline
{
    bool hasRoot = false;
    std::optional<QString> date; // value of the root's `date`, when present
};

// One pass over the whole document: well-formedness is only known at its end.
Outline scan(QXmlStreamReader &xml, const QString &what)
{
    Outline outline;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                outline.hasRoot = true;
                const QXmlStreamAttributes attrs = xml.attributes();
                if (attrs.hasAttribute(QLatin1StringView("date")))
                    outline.date = attrs.value(QLatin1StringView("date")).toString();
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        throw AppError(what + QStringLiteral(": ") + xml.errorString(), ErrorKind::XmlError);
    if (!outline.hasRoot)
        throw AppError(what + QStringLiteral(": нет корневого элемента"), ErrorKind::XmlError);
    return outline;
}

} // namespace

std::optional<qint64> readStamp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Не удается открыть файл \"%1\": %2").arg(path, file.errorString()),
                       ErrorKind::FOpenError);
    // A Windows-1251 list is decoded by the program's own table, as the import decodes it:
    // the XML reader knows named code pages only where Qt was built with ICU (not on Windows).
    std::optional<QByteArray> utf8;
    if (Cp1251::xmlAsUtf8(file.peek(1024)))
        utf8 = Cp1251::xmlAsUtf8(file.readAll());
    QXmlStreamReader xml;
    if (utf8)
        xml.addData(*utf8);
    else
        xml.setDevice(&file);
    const Outline outline = scan(xml, path);
    if (!outline.date || outline.date->isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 stamp = outline.date->toLongLong(&ok, 10);
    if (!ok)
        throw conversionError(QStringLiteral("'%1' is not a valid integer value").arg(*outline.date));
    return stamp;
}

namespace {

const QString kDownloaded = QStringLiteral("Загруженный прайс-лист");

void checkDocument(const PriceList::Document &doc)
{
    const QString &what = kDownloaded;
    if (!doc.items)
        throw AppError(what + QStringLiteral(": нет раздела items"), ErrorKind::XmlError);
    // A record without an integer id stops the import half-way; such a file would
    // leave the tables half merged now and fail the import at every later start.
    for (const auto *section : {&doc.currencies, &doc.categories, &doc.items}) {
        if (!*section)
            continue;
        for (const PriceList::Record &r : **section) {
            if (!r.element || !r.id || !PriceList::toInteger(*r.id))
                throw conversionError(what + QStringLiteral(": запись без целого id"));
        }
    }
}

} // namespace

void checkPriceList(QFile &file)
{
    if (!file.seek(0))
        throw AppError(kDownloaded + QStringLiteral(": ") + file.errorString(), ErrorKind::ReadError);
    // The import's own parser, so that what passes here is what the import reads.
    checkDocument(PriceList::parse(&file, kDownloaded));
}

DownloadFile::DownloadFile(const QString &path) : m_pricePath(path)
{
}

DownloadFile::~DownloadFile()
{
    if (!fileName().isEmpty() && !m_kept)
        remove();
}

bool DownloadFile::create()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = m_pricePath + u'.';
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
        setFileName(name);
        if (open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return makePrivate(*this, m_pricePath);
        if (QFile::exists(name))
            continue; // taken: another name
        break;
    }
    const QString reason = errorString();
    setFileName(QString());
    setErrorString(reason);
    return false;
}

void replace(const QString &path, DownloadFile &downloaded)
{
    if (!downloaded.flush())
        throw AppError(
            QStringLiteral("Ошибка записи файла \"%1\": %2").arg(downloaded.fileName(), downloaded.errorString()),
            ErrorKind::WriteError);
    checkPriceList(downloaded);
    const QString from = downloaded.fileName();
    downloaded.close();
    // Replaces the old file in one step.
    const QString reason = replaceFile(from, path);
    if (!reason.isNull())
        throw AppError(QStringLiteral("Не удается переименовать \"%1\" в \"%2\": %3").arg(from, path, reason),
                       ErrorKind::WriteError);
    downloaded.m_kept = true; // it is the price list now
}

} // namespace PriceFileGuard
