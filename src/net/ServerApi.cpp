/*
 * Sets up requests to the vendor's API and reads its XML replies. productVersion() takes the
 * version from the executable's version resource on Windows and from a build constant elsewhere.
 * prepareRequest() puts fixed headers and a copy of the proxy settings into a client.
 * ReplyEnvelope::parse() reads the whole body in one pass and keeps only the first RESULT and the
 * first value of each name inside the first DATA; the accessors then throw AppError when a value
 * is missing, empty or not an integer. Copies of an envelope share one immutable Data.
 */
#include "net/ServerApi.h"

#include "data/AppError.h"
#include "data/Cp1251.h"
#include "data/UserData.h"
#include "net/HttpClient.h"
#include "net/VendorEndpoint.h"

#include <QHash>
#include <QXmlStreamReader>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cwchar>
#endif

namespace {

const QString kEndpointPath = QStringLiteral("/pricelist/api.php");

// Used by resultText() and text() for an absent value and for an empty one alike, since both cases
// are stored as an empty string.
AppError absentValueError()
{
    return AppError(QStringLiteral("Could not convert variant of type (Null) into type (String)"),
                    ErrorKind::VariantTypeCastError);
}

AppError notAnIntegerError(const QString &text)
{
    return conversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace

#ifdef Q_OS_WIN
QString productVersion()
{
    wchar_t path[MAX_PATH] = {};
    // A null module handle gives the running executable's path; any failure below also yields an
    // empty version.
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return QString();
    // Every Windows executable of the project carries a version resource made from the
    // project version (cmake/WindowsResources.cmake); a file without one has no version.
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return QString();
    QByteArray info(qsizetype(size), '\0');
    if (!GetFileVersionInfoW(path, 0, size, info.data()))
        return QString();
    void *translation = nullptr;
    UINT length = 0;
    // Translation holds pairs of WORDs (language, code page); fewer than 4 bytes means there is no
    // whole pair.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &translation, &length) || length < 4)
        return QString();
    const auto *pair = static_cast<const WORD *>(translation);
    // Each WORD becomes four upper-case hex digits, e.g. 0x0419 and 0x04E3 give "041904E3", the
    // name of the string block to query.
    const QString block =
        QStringLiteral("%1%2").arg(pair[0], 4, 16, QLatin1Char('0')).arg(pair[1], 4, 16, QLatin1Char('0')).toUpper();
    const std::wstring key =
        QString(QStringLiteral("\\StringFileInfo\\") + block + QStringLiteral("\\ProductVersion")).toStdWString();
    void *value = nullptr;
    // length counts wchar_t units including the terminator, so 1 or less is an empty string;
    // wcsnlen keeps the read inside that length.
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length <= 1)
        return QString();
    const auto *text = static_cast<const wchar_t *>(value);
    return QString::fromWCharArray(text, qsizetype(wcsnlen(text, length)));
}
#else
QString productVersion()
{
    return QStringLiteral(DRAVOLIN_VERSION);
}
#endif

ProxySettings readProxySettings(const UserData &user)
{
    ProxySettings proxy;
    const MemTable &settings = user.settings();
    // With no Settings row every field stays empty or invalid, and prepareRequest() then sets no
    // proxy.
    if (!settings.isOpen())
        return proxy;
    proxy.host = settings.value(SettingsField::Host).toString();
    proxy.port = settings.value(SettingsField::Port);
    proxy.login = settings.value(SettingsField::Login);
    proxy.pass = settings.value(SettingsField::Password);
    return proxy;
}

void prepareRequest(HttpClient &http, const ProxySettings &proxy)
{
    // Clearing first lets one client serve several requests without carrying over a previous reply
    // body or header set.
    http.body.clear();
    http.headers.clear();
    http.setUserAgent("Dravolin " + Cp1251::encode(productVersion()));
    http.setKeepAlive(true);
    http.setProtocol("1.1");
    http.setHostWithPort(false);
    http.headers = {
        "Accept: text/html", "Accept-Language: en-us,en;q=0.5", "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7",
        "Keep-Alive: 300",   "Connection: keep-alive",
    };
    // An empty host means a direct connection, and port, login and password are then ignored; an
    // invalid (null) column leaves that proxy field unset.
    if (proxy.host.isEmpty())
        return;
    http.setProxyHost(proxy.host);
    if (proxy.port.isValid())
        http.setProxyPort(QString::number(proxy.port.toInt()));
    if (proxy.login.isValid())
        http.setProxyUser(proxy.login.toString());
    if (proxy.pass.isValid())
        http.setProxyPass(proxy.pass.toString());
}

QString apiUrl(QStringView action)
{
    // For example, "check_update" gives the base URL + "/pricelist/api.php?action=check_update";
    // the action is not escaped.
    return orderPostUrl() + QStringLiteral("?action=") + action;
}

QString orderPostUrl()
{
    return VendorEndpoint::baseUrl() + kEndpointPath;
}

// ---- reply envelope ----

struct ReplyEnvelope::Data
{
    bool hasResult = false;
    std::optional<QString> status;
    QString resultText;
    QHash<QString, QString> values; // the first DATA child of each name
};

ReplyEnvelope::ReplyEnvelope() : d(std::make_shared<Data>())
{
}
ReplyEnvelope::~ReplyEnvelope() = default;
ReplyEnvelope::ReplyEnvelope(const ReplyEnvelope &) = default;
ReplyEnvelope &ReplyEnvelope::operator=(const ReplyEnvelope &) = default;
ReplyEnvelope::ReplyEnvelope(ReplyEnvelope &&) noexcept = default;
ReplyEnvelope &ReplyEnvelope::operator=(ReplyEnvelope &&) noexcept = default;

ReplyEnvelope ReplyEnvelope::parse(const QByteArray &body)
{
    auto data = std::make_shared<Data>();
    const std::optional<QByteArray> utf8 = Cp1251::xmlAsUtf8(body);
    QXmlStreamReader reader(utf8 ? *utf8 : body);
    int depth = 0;
    bool dataSeen = false;
    bool inData = false;
    // The whole document is read, so that a reply broken after the values is
    // still refused as not well-formed.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            const QStringView name = reader.name();
            // readElementText() consumes the element up to its end tag, so the loop never sees
            // that EndElement; the depth is lowered by hand instead.
            if (depth == 2 && name == u"RESULT" && !data->hasResult) {
                data->hasResult = true;
                const QXmlStreamAttributes attributes = reader.attributes();
                if (attributes.hasAttribute(QStringLiteral("status")))
                    data->status = attributes.value(QStringLiteral("status")).toString();
                data->resultText = Cp1251::normalize(reader.readElementText(QXmlStreamReader::IncludeChildElements));
                --depth;
            } else if (depth == 2 && name == u"DATA" && !dataSeen) {
                dataSeen = true;
                inData = true;
            } else if (depth == 3 && inData && !data->values.contains(name.toString())) {
                const QString key = name.toString();
                data->values.insert(key,
                                    Cp1251::normalize(reader.readElementText(QXmlStreamReader::IncludeChildElements)));
                --depth;
            }
        } else if (reader.isEndElement()) {
            // A depth-2 end tag is the one that can close DATA, so values are collected only from
            // its direct children.
            if (depth == 2)
                inData = false;
            --depth;
        }
    }
    // Checked only after the whole document is read, so a body broken after its values throws and
    // every collected value is dropped.
    if (reader.hasError())
        throw AppError(reader.errorString(), ErrorKind::XmlError);
    ReplyEnvelope envelope;
    envelope.d = std::move(data);
    return envelope;
}

bool ReplyEnvelope::succeeded() const
{
    // The comparison is exact: a status of "ok" or " OK" counts as failure.
    return d->hasResult && d->status && *d->status == u"OK";
}

QString ReplyEnvelope::resultText() const
{
    if (!d->hasResult || d->resultText.isEmpty())
        throw absentValueError();
    return d->resultText;
}

bool ReplyEnvelope::hasValue(const QString &name) const
{
    // An empty value counts as missing, matching text(), which throws for it.
    return !d->values.value(name).isEmpty();
}

QString ReplyEnvelope::text(const QString &name) const
{
    const QString value = d->values.value(name);
    if (value.isEmpty())
        throw absentValueError();
    return value;
}

qint64 ReplyEnvelope::int64(const QString &name) const
{
    const QString value = text(name);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok, 10);
    if (!ok)
        throw notAnIntegerError(value);
    return number;
}

int ReplyEnvelope::int32(const QString &name) const
{
    const QString value = text(name);
    bool ok = false;
    // A value outside the int range fails here, e.g. "3000000000", though int64() would accept it.
    const int number = value.toInt(&ok, 10);
    if (!ok)
        throw notAnIntegerError(value);
    return number;
}
