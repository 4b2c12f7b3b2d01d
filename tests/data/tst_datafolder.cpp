/*
 * Tests how UserData chooses the data folder and file names from the environment, and the copy of
 * a sample price list on first start. init points XDG_DATA_HOME at a temporary folder and clears
 * the override variable before each test, so each test sets only what it checks. cleanupTestCase
 * clears the override once more so the last value set is not left behind. Without an override, the
 * folder sits under XDG_DATA_HOME on systems other than Windows and under ProgramData on Windows.
 */
#include "data/UserData.h"

#include <QDir>
#include <QFile>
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
#ifdef Q_OS_WIN
        // The common application data folder; XDG_DATA_HOME means nothing here.
        const QString system = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"));
#else
        const QString system = m_home.path();
#endif
        // Without an override, the data folder is the program's own folder inside the system
        // folder, and price.xml sits directly in it.
        QCOMPARE(QDir::fromNativeSeparators(UserData::dataDir()), system + u"/Dravolin"_s);
        QCOMPARE(QDir::fromNativeSeparators(UserData::priceFileName()), system + u"/Dravolin/price.xml"_s);
    }

    void overrideNamesTheFolderItself_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // relative to the temporary folder
        // "%1" is replaced by the temporary folder path, so the expected value is that path plus
        // the suffix in this column.
        QTest::newRow("absolute") << u"%1/elsewhere"_s << u"/elsewhere"_s;
        // The override path is cleaned: "a/.." and the trailing slash disappear.
        QTest::newRow("trailing slash and dots") << u"%1/a/../data/"_s << u"/data"_s;
    }
    void overrideNamesTheFolderItself()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        qputenv("DRAVOLIN_DATA_DIR", value.arg(m_home.path()).toUtf8());
        QCOMPARE(QDir::fromNativeSeparators(UserData::dataDir()), m_home.path() + expected);
        QCOMPARE(QDir::fromNativeSeparators(UserData::userDataFileName()), m_home.path() + expected + u"/user.dat"_s);
    }

    void relativeOverrideIsMadeAbsolute()
    {
        qputenv("DRAVOLIN_DATA_DIR", "rel");
        // A relative value is resolved against the current working directory at the time of the
        // call.
        QCOMPARE(QDir::fromNativeSeparators(UserData::dataDir()), QDir::current().absoluteFilePath(u"rel"_s));
    }

    void emptyOverrideIsIgnored()
    {
        qputenv("DRAVOLIN_DATA_DIR", "");
#ifdef Q_OS_WIN
        // The common application data folder, which Windows also names in %ProgramData%.
        const QString expected = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData")) + u"/Dravolin"_s;
        // Requires ProgramData to have contributed something beyond the appended suffix, so an
        // unset variable cannot pass. The paths are compared without regard to case.
        QVERIFY(expected.size() > 9);
        QCOMPARE(QDir::fromNativeSeparators(UserData::dataDir()).toLower(), expected.toLower());
#else
        QCOMPARE(QDir::fromNativeSeparators(UserData::dataDir()), m_home.path() + u"/Dravolin"_s);
#endif
    }

    // The first start of an installed program copies its sample price list into the
    // data folder, and only then.
    void sampleCopiedOnFirstStart_data()
    {
        QTest::addColumn<QStringList>("present"); // files in the data folder; "-": no folder
        QTest::addColumn<bool>("sampleInstalled");
        QTest::addColumn<QByteArray>("expected"); // price.xml afterwards; empty: none

        QTest::newRow("no data folder yet") << QStringList{u"-"_s} << true << kSample;
        QTest::newRow("empty folder") << QStringList{} << true << kSample;
        // A damaged file set aside does not count as existing data, so the sample is still copied.
        QTest::newRow("only a damaged file set aside") << QStringList{u"user.dat.bad"_s} << true << kSample;
        QTest::newRow("own price list stays") << QStringList{u"price.xml"_s} << true << kOwn;
        QTest::newRow("own price list and user data") << QStringList{u"price.xml"_s, u"user.dat"_s} << true << kOwn;
        // User data without a price list blocks the copy, since the folder is no longer on its
        // first start.
        QTest::newRow("user data without price list") << QStringList{u"user.dat"_s} << true << QByteArray();
        QTest::newRow("no sample installed") << QStringList{} << false << QByteArray();
        QTest::newRow("no sample, no folder") << QStringList{u"-"_s} << false << QByteArray();
    }
    void sampleCopiedOnFirstStart()
    {
        QFETCH(QStringList, present);
        QFETCH(bool, sampleInstalled);
        QFETCH(QByteArray, expected);

        // Each row gets a fresh root, so no folder or file from one row reaches the next.
        QTemporaryDir root;
        const QString dataDir = root.filePath(u"data/Dravolin"_s);
        qputenv("DRAVOLIN_DATA_DIR", dataDir.toUtf8());
        // "-" leaves the data folder uncreated, so in the rows that expect a copy, the copy itself
        // must create the folder.
        if (present != QStringList{u"-"_s}) {
            QVERIFY(QDir().mkpath(dataDir));
            for (const QString &name : present)
                QVERIFY(writeFile(dataDir + u'/' + name, name == u"price.xml"_s ? kOwn : "x"));
        }
        // Installed files are read-only for the user; the copy must not be.
        const QString sample = root.filePath(u"share/dravolin/price.xml"_s);
        if (sampleInstalled) {
            QVERIFY(QDir().mkpath(root.filePath(u"share/dravolin"_s)));
            QVERIFY(writeFile(sample, kSample));
            QVERIFY(QFile::setPermissions(sample, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }

        const bool copied = UserData::copySamplePriceList(sample);

        // The copy is reported only when the sample actually became price.xml.
        QCOMPARE(copied, expected == kSample);
        const QString price = dataDir + u"/price.xml"_s;
        QCOMPARE(QFile::exists(price), !expected.isEmpty());
        if (!expected.isEmpty()) {
            QCOMPARE(readFile(price), expected);
            // The copy must be writable by its owner even though the sample is read-only.
            QVERIFY(QFile::permissions(price) & QFile::WriteOwner);
        }
        // The installed sample is left as it was.
        if (sampleInstalled)
            QCOMPARE(readFile(sample), kSample);
        // Nothing but the price list is added.
        QStringList after = present.contains(u"-"_s) ? QStringList{} : present;
        if (copied)
            after << u"price.xml"_s;
        after.sort();
        // Hidden files are listed too, so an extra hidden file left in the folder would also fail
        // the check.
        QCOMPARE(QDir(dataDir).entryList(QDir::Files | QDir::Hidden, QDir::Name), after);
    }

private:
    // The two contents differ only in their date, so price.xml's content shows which file ended up
    // there.
    static inline const QByteArray kSample = "<price date=\"1\"/>";
    static inline const QByteArray kOwn = "<price date=\"2\"/>";

    // Has no Truncate flag, which is not needed because every row writes into a fresh root.
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // Returns empty bytes for a missing file, so a missing file never matches kSample or kOwn.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One temporary folder for the whole test object: it serves as XDG_DATA_HOME and as the root
    // for the override paths.
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
