#include "data/dmData.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Where the program keeps price.xml and user.dat. DRAVOLIN_DATA_DIR must win over the
// system's folder on every system, so that tests and demos never touch a user's data.
class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        qunsetenv("DRAVOLIN_DATA_DIR");
    }
    void cleanupTestCase() { qunsetenv("DRAVOLIN_DATA_DIR"); }

    void systemFolderWithoutOverride()
    {
        QCOMPARE(QDir::fromNativeSeparators(TmData::GetDataDir()), m_home.path() + u"/Dravolin"_s);
        QCOMPARE(QDir::fromNativeSeparators(TmData::GetPriceFileName()), m_home.path() + u"/Dravolin/price.xml"_s);
    }

    void overrideNamesTheFolderItself_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // relative to the temporary folder
        QTest::newRow("absolute") << u"%1/elsewhere"_s << u"/elsewhere"_s;
        QTest::newRow("trailing slash and dots") << u"%1/a/../data/"_s << u"/data"_s;
    }
    void overrideNamesTheFolderItself()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        qputenv("DRAVOLIN_DATA_DIR", value.arg(m_home.path()).toUtf8());
        QCOMPARE(QDir::fromNativeSeparators(TmData::GetDataDir()), m_home.path() + expected);
        QCOMPARE(QDir::fromNativeSeparators(TmData::GetUserDataFileName()), m_home.path() + expected + u"/user.dat"_s);
    }

    void relativeOverrideIsMadeAbsolute()
    {
        qputenv("DRAVOLIN_DATA_DIR", "rel");
        QCOMPARE(QDir::fromNativeSeparators(TmData::GetDataDir()), QDir::current().absoluteFilePath(u"rel"_s));
    }

    void emptyOverrideIsIgnored()
    {
        qputenv("DRAVOLIN_DATA_DIR", "");
        QCOMPARE(QDir::fromNativeSeparators(TmData::GetDataDir()), m_home.path() + u"/Dravolin"_s);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
