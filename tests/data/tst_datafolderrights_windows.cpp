#include "data/UserData.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <string>

using namespace Qt::StringLiterals;

// The data folder is shared by every user of the machine. Under ProgramData a file can be
// changed only by the user who made it, so the folder the program makes must let the Users
// group modify its files, also the ones made later; a folder that exists is not touched.
class TestDataFolderRights : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        // The rights are added quietly or the program says why not.
        QTest::failOnWarning(QRegularExpression(u"rights could not be added"_s));
    }
    void cleanupTestCase() { qunsetenv("DRAVOLIN_DATA_DIR"); }

    void newFolderLetsUsersModify_data()
    {
        QTest::addColumn<bool>("firstStart"); // made by the first start's sample copy
        QTest::newRow("data folder and the folder above it made") << false;
        QTest::newRow("first start copies the sample") << true;
    }
    void newFolderLetsUsersModify()
    {
        QFETCH(bool, firstStart);
        const QString folder = useDataFolder(firstStart ? u"first-start"_s : u"made"_s);
        if (firstStart)
            QVERIFY(UserData::copySamplePriceList(writeSample()));
        else
            QVERIFY(UserData::makeDataDir());
        QVERIFY(QFileInfo(folder).isDir());
        // Saved as the program saves user.dat: a temporary file renamed over the old one.
        QSaveFile userDat(UserData::userDataFileName());
        QVERIFY(userDat.open(QIODevice::WriteOnly) && userDat.write("x") == 1 && userDat.commit());
        QVERIFY(QDir(folder).mkdir(u"sub"_s));

        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("Wine keeps no security descriptor of a file or folder: every open makes one from "
                  "the Unix permissions, so the rights set cannot be read back here");

        // The folder: an entry of its own for Users, modify, handed down to files and folders.
        const QList<Entry> own = usersEntries(folder);
        QVERIFY2(std::any_of(
                     own.begin(), own.end(),
                     [](const Entry &e) {
            return !(e.flags & INHERITED_ACE) && (e.mask & kModify) == kModify &&
                (e.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) ==
                (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) &&
                !(e.flags & INHERIT_ONLY_ACE);
                     }),
                 qPrintable(describe(own)));
        // Users may change the files, never the rights or the owner.
        for (const Entry &e : own)
            QVERIFY2(!(e.mask & (WRITE_DAC | WRITE_OWNER | GENERIC_ALL)), qPrintable(describe(own)));

        // What is made in it later inherits the right.
        QStringList made{UserData::userDataFileName(), folder + u"/sub"_s};
        if (firstStart)
            made << UserData::priceFileName();
        for (const QString &path : made) {
            const QList<Entry> inherited = usersEntries(path);
            QVERIFY2(
                std::any_of(inherited.begin(), inherited.end(),
                            [](const Entry &e) { return (e.flags & INHERITED_ACE) && (e.mask & kModify) == kModify; }),
                qPrintable(path + u": "_s + describe(inherited)));
        }
    }

    // An existing folder is the administrator's or an earlier start's: its rights stay
    // exactly as they are, also when the first start copies the sample into it.
    void existingFolderLeftAsItIs()
    {
        const QString folder = useDataFolder(u"existing"_s);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray before = daclBytes(folder);
        QVERIFY(!before.isEmpty());

        QVERIFY(UserData::makeDataDir());
        QVERIFY(UserData::copySamplePriceList(writeSample()));

        QCOMPARE(daclBytes(folder), before);
    }

private:
    // Read, write, run and delete: what Windows calls "modify".
    static constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

    struct Entry
    {
        DWORD mask;
        BYTE flags;
    };

    // Points the program at a data folder `name`/Dravolin under the test's own folder.
    QString useDataFolder(const QString &name)
    {
        const QString folder = m_root.filePath(name + u"/Dravolin"_s);
        qputenv("DRAVOLIN_DATA_DIR", folder.toUtf8());
        return folder;
    }

    QString writeSample()
    {
        const QString path = m_root.filePath(u"sample-price.xml"_s);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("<price date=\"1\"/>") > 0 ? path : QString();
    }

    // The DACL of `path` as the system hands it out; empty when it cannot be read.
    static QByteArray daclBytes(const QString &path)
    {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor) != ERROR_SUCCESS)
            return {};
        const QByteArray bytes = dacl ? QByteArray(reinterpret_cast<const char *>(dacl), dacl->AclSize) : "no DACL";
        LocalFree(descriptor);
        return bytes;
    }

    // The allowing entries of the Users group (S-1-5-32-545) in the DACL of `path`.
    static QList<Entry> usersEntries(const QString &path)
    {
        BYTE users[SECURITY_MAX_SID_SIZE];
        DWORD usersSize = sizeof users;
        if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize))
            return {};
        QList<Entry> entries;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor) != ERROR_SUCCESS)
            return {};
        for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
            void *ace = nullptr;
            if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER *>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
            if (EqualSid(&allowed->SidStart, users))
                entries.append({allowed->Mask, allowed->Header.AceFlags});
        }
        LocalFree(descriptor);
        return entries;
    }

    static QString describe(const QList<Entry> &entries)
    {
        QStringList parts;
        for (const Entry &e : entries)
            parts << u"mask 0x%1 flags 0x%2"_s.arg(e.mask, 0, 16).arg(e.flags, 0, 16);
        return u"Users entries: "_s + (parts.isEmpty() ? u"none"_s : parts.join(u", "_s));
    }

    QTemporaryDir m_root;
};

QTEST_GUILESS_MAIN(TestDataFolderRights)
#include "tst_datafolderrights_windows.moc"
