// The product version the program names itself by: in every request's User-Agent line
// and when it compares its version with the one the server offers. On Windows it is read
// from the executable's own version resource; this test executable carries one with a
// version of its own (tests/CMakeLists.txt), so a version taken from anywhere else shows.

#include "net/HttpClient.h"
#include "net/ServerApi.h"

#include <QTest>

class TestProductVersion : public QObject
{
    Q_OBJECT

private slots:
    void versionOfThisExecutable();
    void userAgentNamesIt();
};

void TestProductVersion::versionOfThisExecutable()
{
    QCOMPARE(productVersion(), QStringLiteral(EXPECTED_PRODUCT_VERSION));
}

void TestProductVersion::userAgentNamesIt()
{
    HttpClient http;
    http.setUserAgent("someone else");
    prepareRequest(http, ProxySettings());
    QCOMPARE(http.userAgent(), QByteArray("Dravolin " EXPECTED_PRODUCT_VERSION));
}

QTEST_GUILESS_MAIN(TestProductVersion)
#include "tst_productversion.moc"
