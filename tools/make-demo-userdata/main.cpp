// Points the proxy settings of a demo data folder at the local vendor server, so
// that a demo run of the program talks to 127.0.0.1 only. The Settings row is
// written through UserData, the way the program itself saves it; the other
// tables of an existing user.dat are kept.

#include "data/AppError.h"
#include "data/UserData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const char kUsage[] =
    R"(Usage: make-demo-userdata --data-home DIR --port N [--host ADDRESS] [--login TEXT] [--pass TEXT]
Writes DIR/Dravolin/user.dat with a Settings row that makes the program use
ADDRESS:N (default 127.0.0.1) as its proxy, keeping the file's other tables.
DIR stands in for XDG_DATA_HOME; the user's own data folder is refused.
)";

int fail(const QString &message)
{
    std::fprintf(stderr, "make-demo-userdata: %s\n", qPrintable(message));
    return 2;
}

QString canonical(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
}

// The folders the program would use for the user's real data.
QStringList realDataHomes()
{
    QStringList homes;
    if (const QString xdg = qEnvironmentVariable("XDG_DATA_HOME"); !xdg.isEmpty())
        homes << canonical(xdg);
    homes << canonical(QDir::homePath() + u"/.local/share"_s);
#ifdef Q_OS_WIN
    // The common application data folder, which holds the program's own "Dravolin".
    if (const QString common = UserData::specialFolderPath(35); !common.isEmpty())
        homes << canonical(common);
#endif
    return homes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString dataHome;
    QString host = u"127.0.0.1"_s;
    QString login;
    QString pass;
    int port = -1;

    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--help"_s || arg == u"-h"_s) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= args.size())
            return fail(arg + u" needs a value"_s);
        const QString value = args[++i];
        if (arg == u"--data-home"_s) {
            dataHome = value;
        } else if (arg == u"--host"_s) {
            host = value;
        } else if (arg == u"--port"_s) {
            bool ok = false;
            port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return fail(u"--port wants a port number, not '"_s + value + u"'"_s);
        } else if (arg == u"--login"_s) {
            login = value;
        } else if (arg == u"--pass"_s) {
            pass = value;
        } else {
            return fail(u"unknown option "_s + arg);
        }
    }
    if (dataHome.isEmpty() || port < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A demo must never overwrite the proxy settings of someone's real installation.
    if (realDataHomes().contains(canonical(dataHome)))
        return fail(u"refusing to write into the user's own data folder "_s + dataHome);

    // UserData finds its folder through DRAVOLIN_DATA_DIR; set it before the first look.
    qputenv("XDG_DATA_HOME", QFileInfo(dataHome).absoluteFilePath().toLocal8Bit());
    qputenv("DRAVOLIN_DATA_DIR", (QFileInfo(dataHome).absoluteFilePath() + u"/Dravolin"_s).toLocal8Bit());
    if (!QDir().mkpath(UserData::dataDir()))
        return fail(u"cannot create "_s + UserData::dataDir());

    try {
        UserData data;
        data.openTables(UserData::tableNames());
        try {
            data.load();
        } catch (const AppError &e) {
            // load() has put the damaged file aside; start from empty tables.
            std::fprintf(stderr, "make-demo-userdata: %s: %s; starting with empty tables\n",
                         qPrintable(UserData::userDataFileName()), qPrintable(e.message()));
            for (const QString &name : UserData::tableNames()) {
                data.table(name)->close();
                data.table(name)->open();
            }
        }
        MemTable &settings = data.settings();
        settings.first();
        if (settings.isEmpty())
            settings.append();
        else
            settings.edit();
        settings.setValue(u"HOST", host);
        settings.setValue(u"PORT", port);
        settings.setValue(u"LOGIN", login.isEmpty() ? QVariant() : QVariant(login));
        settings.setValue(u"PASS", pass.isEmpty() ? QVariant() : QVariant(pass));
        settings.post();
        data.save();
        std::printf("%s: proxy %s:%d\n", qPrintable(UserData::userDataFileName()), qPrintable(host), port);
    } catch (const AppError &e) {
        return fail(e.message());
    }
    return 0;
}
