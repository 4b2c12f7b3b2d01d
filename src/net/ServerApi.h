#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>

class HttpClient;
class UserData;

// The program's version as it reports it to the server ("1.0").
QString productVersion();

// A copy of the proxy columns of the Settings row, so that worker threads never
// touch the tables.
struct ProxySettings
{
    QString host;
    QVariant port;
    QVariant login;
    QVariant pass;
};

// Reads the Settings row (main thread only). Empty when there is no row.
ProxySettings readProxySettings(const UserData &user);

// Puts the standard request lines and the proxy into a fresh client.
void prepareRequest(HttpClient &http, const ProxySettings &proxy);

// Address of a GET action: "http://price.tolvany.ru/pricelist/api.php?action=<action>".
QString apiUrl(QStringView action);
// Where orders are posted: the endpoint without a query.
QString orderPostUrl();

// The XML reply every server action answers with:
// <root><RESULT status="OK">text</RESULT><DATA><NAME>value</NAME>...</DATA></root>
class ReplyEnvelope
{
public:
    ReplyEnvelope();
    ~ReplyEnvelope();
    ReplyEnvelope(const ReplyEnvelope &);
    ReplyEnvelope &operator=(const ReplyEnvelope &);
    ReplyEnvelope(ReplyEnvelope &&) noexcept;
    ReplyEnvelope &operator=(ReplyEnvelope &&) noexcept;

    // Throws AppError (kind "EXmlError") when the body is not well-formed XML.
    static ReplyEnvelope parse(const QByteArray &body);

    // The root's first RESULT says status "OK", exactly.
    bool succeeded() const;
    // The text of that RESULT; throws AppError when it is absent or empty.
    QString resultText() const;
    // Whether DATA holds a non-empty value of that name; never throws.
    bool hasValue(const QString &name) const;
    // The value of that name; throws AppError when it is absent.
    QString text(const QString &name) const;
    // The value as an integer; throws AppError when absent or not an integer.
    qint64 int64(const QString &name) const;
    int int32(const QString &name) const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};
