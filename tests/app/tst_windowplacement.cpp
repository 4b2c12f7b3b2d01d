/*
 * Tests WindowPlacement and ProgramSettings. The pure helpers fitInto, centredIn and restorable
 * are checked against fixed rectangles. placeMainWindow and placeDialog run on real widgets
 * against the primary screen's available geometry. The main-window cases write a geometry through
 * rememberMainWindow into one ProgramSettings, let it go out of scope, and place the window from a
 * new ProgramSettings, so only what was saved to the file counts. The settings cases check that
 * values survive a save and a reload, and that a damaged file yields defaults.
 */
#include "app/WindowPlacement.h"
#include "data/ProgramSettings.h"
#include "support/data/TestEnv.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdlib>

using namespace Qt::StringLiterals;

// Windows land inside a screen that is there, at any scale; the main window comes back where
// it was left, and what it remembers lives in settings.ini in the data folder.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void fitInto_data();
    void fitInto();
    void restorable_data();
    void restorable();
    void mainWindowPlaced_data();
    void mainWindowPlaced();
    void dialogShrinksToItsScreen();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void damagedSettingsGiveNothing();
};

void TestWindowPlacement::fitInto_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("placed");

    // The four rows that use this area are sized like a 1366×768 screen less a taskbar. The other
    // two rows bring their own area.
    const QRect area(0, 0, 1366, 728);
    QTest::newRow("fits: left alone") << QRect(100, 50, 792, 566) << area << QRect(100, 50, 792, 566);
    // A 1366×768 screen at 2× scale offers 683×364 logical pixels; the window used to open
    // at (−110, −182), its title bar off screen.
    QTest::newRow("screen smaller than the window")
        << QRect(-110, -182, 792, 566) << QRect(0, 0, 683, 364) << QRect(0, 0, 683, 364);
    // Traced: the right edge 1600 passes 1366, so x becomes 1366 − 400 = 966. The bottom edge 1000
    // passes 728, so y becomes 728 − 300 = 428. The size is kept because it fits.
    QTest::newRow("off to the bottom right") << QRect(1200, 700, 400, 300) << area << QRect(966, 428, 400, 300);
    QTest::newRow("off to the top left") << QRect(-50, -20, 400, 300) << area << QRect(0, 0, 400, 300);
    // The result follows the area's own origin and lands at (1366, 40), not at (0, 0).
    QTest::newRow("area not at the origin")
        << QRect(0, 0, 400, 300) << QRect(1366, 40, 1024, 728) << QRect(1366, 40, 400, 300);
    // Only the width is clipped to 1366, and x is pulled to the area's left edge. y stays at 10
    // because the height fits.
    QTest::newRow("too wide only") << QRect(10, 10, 2000, 300) << area << QRect(0, 10, 1366, 300);
}

void TestWindowPlacement::fitInto()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, area);
    QTEST(WindowPlacement::fitInto(wanted, area), "placed");
    // centredIn is checked on every row as well. Its rectangle must lie in the area with the
    // wanted size clipped to the area, so 792×566 in 683×364 gives 683×364.
    const QRect centred = WindowPlacement::centredIn(wanted.size(), area);
    QVERIFY(area.contains(centred));
    QCOMPARE(centred.size(), wanted.size().boundedTo(area.size()));
}

void TestWindowPlacement::restorable_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<bool>("restored");

    const QRect left(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 984);
    QTest::newRow("on the only screen") << QRect(100, 100, 792, 566) << QList<QRect>{left} << true;
    // The whole rectangle, 2000 to 2792, lies inside the right screen, which runs from 1920 to
    // 3200.
    QTest::newRow("on the second screen") << QRect(2000, 100, 792, 566) << QList<QRect>{left, right} << true;
    QTest::newRow("its screen is gone") << QRect(2000, 100, 792, 566) << QList<QRect>{left} << false;
    // It spans 1500 to 2292 and crosses the 1920 boundary, so neither area holds it whole and it
    // is not restored.
    QTest::newRow("across two screens") << QRect(1500, 100, 792, 566) << QList<QRect>{left, right} << false;
    // 1920×1080 cannot fit in 1366×728, so the saved rectangle is refused rather than shrunk.
    QTest::newRow("larger than the screen now")
        << QRect(0, 0, 1920, 1080) << QList<QRect>{QRect(0, 0, 1366, 728)} << false;
    QTest::newRow("nothing remembered") << QRect() << QList<QRect>{left} << false;
}

void TestWindowPlacement::restorable()
{
    QFETCH(QRect, saved);
    QFETCH(QList<QRect>, areas);
    QFETCH(bool, restored);
    const std::optional<QRect> r = WindowPlacement::restorable(saved, areas);
    QCOMPARE(r.has_value(), restored);
    // A restored rectangle must come back unchanged, never moved or clipped.
    if (restored)
        QCOMPARE(*r, saved);
}

void TestWindowPlacement::mainWindowPlaced_data()
{
    QTest::addColumn<QRect>("remembered"); // null: nothing remembered
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("restored");

    QTest::newRow("first start: centred") << QRect() << false << false;
    QTest::newRow("left on this screen") << QRect(100, 90, 500, 300) << false << true;
    QTest::newRow("left maximised") << QRect(100, 90, 500, 300) << true << true;
    // x = 5000 is taken as beyond the primary screen, so the window falls back to being centred.
    QTest::newRow("its screen is gone") << QRect(5000, 90, 500, 300) << false << false;
    // A saved size larger than the screen is not restored, even when the window was left
    // maximised.
    QTest::newRow("larger than this screen") << QRect(0, 0, 5000, 4000) << true << false;
}

void TestWindowPlacement::mainWindowPlaced()
{
    QFETCH(QRect, remembered);
    QFETCH(bool, maximized);
    QFETCH(bool, restored);

    // ProgramSettings reads and writes settings.ini under home.dataDir(), as settingsRoundTrip
    // checks, so each row starts from its own file.
    const TestDataHome home;
    {
        ProgramSettings settings;
        if (!remembered.isNull()) {
            QWidget left;
            left.setGeometry(remembered);
            WindowPlacement::rememberMainWindow(&left, settings);
            // The maximised flag is written straight to the key that placeMainWindow reads back.
            settings.setValue(u"window/maximized"_s, maximized);
            // save() returns an empty string on success and error text otherwise.
            QCOMPARE(settings.save(), QString());
        }
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // A temporary ProgramSettings reads the file just saved. 792×566 is the size used when nothing
    // is restorable.
    WindowPlacement::placeMainWindow(&window, QSize(792, 566), ProgramSettings());
    if (restored) {
        QCOMPARE(window.geometry(), remembered);
        QCOMPARE(window.windowState().testFlag(Qt::WindowMaximized), maximized);
    } else {
        // Centred with its frame, which the platform may add (no more than a title bar).
        QVERIFY(area.contains(window.geometry()));
        // Only the centres are compared. Up to 8 pixels of horizontal and 40 of vertical offset
        // allow for a frame and a title bar.
        const QPoint offset = window.geometry().center() - WindowPlacement::centredIn(QSize(792, 566), area).center();
        QVERIFY2(std::abs(offset.x()) <= 8 && std::abs(offset.y()) <= 40,
                 qPrintable(u"%1, %2"_s.arg(offset.x()).arg(offset.y())));
        QVERIFY(!window.windowState().testFlag(Qt::WindowMaximized));
    }
}

// A dialog larger than its screen is as large as the screen, its minimum size included.
void TestWindowPlacement::dialogShrinksToItsScreen()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget dialog;
    // The minimum width is 100 more than the screen while the height of 360 fits, so only the
    // width has to give way.
    dialog.setMinimumSize(area.width() + 100, 360);
    // The requested size exceeds the screen by 200 each way. There is no parent, so the dialog is
    // centred on the screen.
    WindowPlacement::placeDialog(&dialog, area.size() + QSize(200, 200), nullptr, WindowPlacement::Centre::OnScreen);
    // As large as the screen less the frame the platform may add.
    QVERIFY(area.contains(dialog.geometry()));
    // The minimum width must drop to at most the screen width, and at most 16 below it, which
    // allows for a frame.
    QVERIFY2(dialog.minimumWidth() <= area.width() && dialog.minimumWidth() >= area.width() - 16,
             qPrintable(QString::number(dialog.minimumWidth())));
    // The minimum height fits the screen and must stay untouched.
    QCOMPARE(dialog.minimumHeight(), 360);
}

void TestWindowPlacement::settingsRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("number") << QVariant(-182);
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("word") << QVariant(u"dark"_s);
    // This text holds quotes, a backslash, '=' and ';', which INI syntax treats specially, so it
    // checks the escaping both ways.
    QTest::newRow("text with quotes, spaces, = and ;") << QVariant(u"a \"b\" = c; d\\e"_s);
    QTest::newRow("Cyrillic") << QVariant(u"Тёмное"_s);
}

void TestWindowPlacement::settingsRoundTrip()
{
    QFETCH(QVariant, value);
    const TestDataHome home;
    ProgramSettings written;
    written.setValue(u"look/name"_s, value);
    written.setValue(u"window/x"_s, 7);
    QCOMPARE(written.save(), QString());
    // Separators are normalised so that a native backslash path compares equal to the
    // forward-slash one.
    QCOMPARE(QDir::fromNativeSeparators(written.path()),
             QDir::fromNativeSeparators(home.dataDir() + u"/settings.ini"_s));

    const ProgramSettings read;
    QCOMPARE(read.value(u"look/name"_s).toString(), value.toString());
    QCOMPARE(read.intValue(u"window/x"_s, -1), 7);
    // A key that was never written gives the caller's default.
    QCOMPARE(read.intValue(u"window/y"_s, -1), -1);
    if (value.typeId() == QMetaType::Bool)
        QCOMPARE(read.value(u"look/name"_s).toBool(), value.toBool());
}

void TestWindowPlacement::damagedSettingsGiveNothing()
{
    const TestDataHome home;
    QFile file(ProgramSettings::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes 33 bytes: a section header with no closing bracket, an unterminated quote and bytes
    // that are not valid text, including a zero. The length is given because the literal has a
    // zero byte inside it.
    file.write("[window\nx=\"unterminated\n\xff\xfe\x00garbage", 33);
    file.close();
    const ProgramSettings settings;
    // A damaged file must yield the default, not an exception or a partial value.
    QCOMPARE(settings.intValue(u"window/width"_s, 792), 792);

    QWidget window;
    WindowPlacement::placeMainWindow(&window, QSize(300, 200), settings);
    // With nothing usable in settings, the window takes the default size passed to
    // placeMainWindow.
    QCOMPARE(window.size(), QSize(300, 200));
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
