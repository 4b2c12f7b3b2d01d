// A process that is killed while it saves the user data file must leave a file that
// loads completely: the contents of the save before, or of the one under way.

#include "data/AppError.h"
#include "data/UserData.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killedSaverLeavesLoadableFile();

private:
    struct Contents
    {
        int generation = -1;
        QList<int> counts;
    };
    // Loads the file like the program does at start-up; fails the test when it is damaged
    // or when its tables do not all carry one generation.
    Contents load(const QString &path);
    static int lastNumber(const QByteArray &output, const QByteArray &word);
};

TestCrashSafety::Contents TestCrashSafety::load(const QString &path)
{
    Contents c;
    UserData data;
    data.openTables(UserData::tableNames());
    try {
        data.loadTablesFromFile(path, UserData::tableNames());
    } catch (const AppError &e) {
        QTest::qFail(qPrintable(u"the user data file does not load: "_s + e.message()), __FILE__, __LINE__);
        return c;
    }
    for (const QString &name : UserData::tableNames())
        c.counts.append(data.table(name)->recordCount());
    data.settings().first();
    c.generation = data.settings().asInteger(u"PORT");
    // Every discount carries the generation of the save that wrote it.
    const int discount = data.discounts().fieldIndex(u"DISCOUNT");
    for (int row = 0; row < data.discounts().recordCount(); ++row) {
        if (data.discounts().valueAt(row, discount).toInt() != c.generation) {
            QTest::qFail(qPrintable(u"discount row %1 holds generation %2 in a file of generation %3"_s.arg(row)
                                        .arg(data.discounts().valueAt(row, discount).toInt())
                                        .arg(c.generation)),
                         __FILE__, __LINE__);
            c.generation = -1;
            break;
        }
    }
    return c;
}

int TestCrashSafety::lastNumber(const QByteArray &output, const QByteArray &word)
{
    int number = -1;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(QByteArray(word + ' ')))
            number = line.mid(word.size() + 1).toInt();
    }
    return number;
}

void TestCrashSafety::killedSaverLeavesLoadableFile()
{
    const QString saver = qEnvironmentVariable("USERDATA_SAVER");
    QVERIFY2(QFileInfo::exists(saver), "USERDATA_SAVER names no helper program");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString dataDir = home.filePath(u"Dravolin"_s);
    const QString path = dataDir + u"/user.dat"_s;

    // The first file, made by one complete save.
    QProcess first;
    first.start(saver, {home.path(), u"1"_s});
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    const Contents initial = load(path);
    QCOMPARE(initial.generation, 1);

    const quint32 seed = qEnvironmentVariableIsSet("CRASH_SEED") ? quint32(qEnvironmentVariableIntValue("CRASH_SEED"))
                                                                 : QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u (set CRASH_SEED to repeat them)", seed);
    QRandomGenerator random(seed);

    int known = initial.generation; // the newest generation known to be complete on disk
    int interrupted = 0;
    for (int kill = 1; kill <= 200; ++kill) {
        QProcess process;
        // Under Wine a process start now and then fails outright; that is not what this
        // test is about, so a start is tried a few times.
        for (int attempt = 0; attempt < 3 && process.state() != QProcess::Running; ++attempt) {
            process.start(saver, {home.path()});
            if (!process.waitForStarted())
                qWarning("kill %d: the saver did not start (%s)", kill, qPrintable(process.errorString()));
        }
        QVERIFY(process.state() == QProcess::Running);
        // Kill moments spread over the load and the first few saves.
        QThread::usleep(random.bounded(200000));
        process.kill();
        QVERIFY(process.waitForFinished(60000));
        const QByteArray output = process.readAllStandardOutput();
        QVERIFY2(lastNumber(output, "loaded") < 0 || lastNumber(output, "loaded") == known,
                 qPrintable(u"kill %1: the saver loaded generation %2, expected %3"_s.arg(kill)
                                .arg(lastNumber(output, "loaded"))
                                .arg(known)));
        known = std::max(known, lastNumber(output, "saved"));
        // Once loaded, the saver does nothing but save.
        interrupted += lastNumber(output, "loaded") >= 0 ? 1 : 0;

        // A killed save may leave its temporary file behind; only user.dat counts. A file
        // put aside as damaged means the saver found user.dat broken.
        QVERIFY2(!QFileInfo::exists(path + u".damaged"_s), qPrintable(u"kill %1: user.dat was damaged"_s.arg(kill)));
        for (const QString &name : QDir(dataDir).entryList(QDir::Files)) {
            if (name != u"user.dat"_s)
                QFile::remove(dataDir + u'/' + name);
        }

        const Contents now = load(path);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"after kill %1 (seed %2)"_s.arg(kill).arg(seed)));
        QCOMPARE(now.counts, initial.counts);
        // The previous save, or the one that was finishing when the kill came.
        QVERIFY2(now.generation == known || now.generation == known + 1,
                 qPrintable(u"kill %1: generation %2 on disk, expected %3 or %4"_s.arg(kill)
                                .arg(now.generation)
                                .arg(known)
                                .arg(known + 1)));
        known = now.generation;
    }
    qInfo("%d of 200 kills came while saving; last generation %d", interrupted, known);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
