/*
 * Tests the update offer dialog and the showUpdateOffer call that shows it and waits for an
 * answer. The helpers find the dialog's children by object name. They drive the countdown one
 * second at a time through its countDown slot, so no test has to wait. runOffer polls from a
 * zero-interval timer until a visible modal dialog exists and hands it once to a test lambda. init
 * installs a link opener that records every URL into m_opened and returns m_opens, and it resets
 * the countdown to 30 ticks of 1000 ms. The cases cover the countdown, which exits give Declined
 * or Dismissed, which about addresses reach the opener, how a failed open is logged, and the
 * window's fixed layout.
 */
#include "app/UpdateOfferDialog.h"

#include "ChildWidgets.h"
#include "app/Application.h"
#include "support/data/LogCapture.h"
#include "support/data/TestEnv.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

// A private runtime folder for the offscreen platform, set before the application starts.
const TestDataHome g_home;

// Runs showUpdateOffer and, once its dialog is up, lets `act` work on it.
// `shown` tells whether a dialog appeared at all.
UpdateAnswer runOffer(const QString &dlLink, const QString &about, const QString &aboutUrl,
                      const std::function<void(UpdateOfferDialog &)> &act, bool *shown = nullptr)
{
    // Guards act so it runs once, since the timer keeps firing for as long as the dialog stays up
    // and while act's own clicks are processed.
    bool seen = false;
    // A timer on this thread can only fire while showUpdateOffer processes events, so the lambda
    // runs inside that call while it waits for an answer.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *form = qobject_cast<UpdateOfferDialog *>(QApplication::activeModalWidget());
        // Until the dialog is shown, activeModalWidget is null or is not an UpdateOfferDialog, so
        // the poll simply waits for the next pass.
        if (!form || !form->isVisible() || seen)
            return;
        seen = true;
        act(*form);
    });
    poll.start();
    // Returns only once the dialog is answered, so act has already run and finished by the time
    // this line completes.
    const UpdateAnswer answer = showUpdateOffer(QStringLiteral("1.1"), dlLink, about, aboutUrl);
    // Stays false when the call returns without ever showing a visible modal dialog, as the empty
    // download link case expects.
    if (shown)
        *shown = seen;
    return answer;
}

QPushButton *btnNo(const UpdateOfferDialog &form)
{
    // These object names tie the tests to the names the dialog gives its children; a renamed child
    // makes child fail.
    return child<QPushButton>(&form, QStringLiteral("noButton"));
}

QPushButton *btnAbout(const UpdateOfferDialog &form)
{
    return child<QPushButton>(&form, QStringLiteral("aboutButton"));
}

QTimer *counterTimer(const UpdateOfferDialog &form)
{
    return child<QTimer>(&form, QStringLiteral("countdownTimer"));
}

// One second of the countdown, without waiting for it.
void tick(UpdateOfferDialog &form)
{
    // Calls the slot by name, which reaches it even if it is not public. A QVERIFY failure returns
    // only from tick, not from the calling test.
    QVERIFY(QMetaObject::invokeMethod(&form, "countDown"));
}

} // namespace

class TestUpdateConfirm : public QObject
{
    Q_OBJECT

private:
    // Every URL handed to the link opener, in call order; at most one is expected per run.
    QList<QUrl> m_opened;
    // What the opener reports back; setting it to false makes every open fail.
    bool m_opens = true;

private slots:
    void init()
    {
        m_opened.clear();
        m_opens = true;
        // The opener is static and shared by all dialogs. It captures this, so cleanupTestCase
        // clears it before the test object goes away.
        UpdateOfferDialog::setLinkOpener([this](const QUrl &url) {
            m_opened.append(url);
            return m_opens;
        });
        // Both settings are static, so a test that shortens them, as countdownRunsOutUnattended
        // does, would leak into later tests without this reset.
        UpdateOfferDialog::countdownSeconds = 30;
        UpdateOfferDialog::tickIntervalMs = 1000;
    }
    void cleanupTestCase() { UpdateOfferDialog::setLinkOpener({}); }

    void countdown_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("answered");
        // The caption gets a number only after a tick and shows 30 minus the ticks: 1 tick gives
        // 29, 29 ticks give 1. The 30th tick shows 0 and finishes the dialog.
        QTest::newRow("before the first tick") << 0 << QStringLiteral("Нет, в другой раз") << false;
        QTest::newRow("first tick") << 1 << QStringLiteral("Нет, в другой раз - 29") << false;
        QTest::newRow("one second left") << 29 << QStringLiteral("Нет, в другой раз - 1") << false;
        QTest::newRow("last tick answers no") << 30 << QStringLiteral("Нет, в другой раз - 0") << true;
    }
    void countdown()
    {
        QFETCH(int, ticks);
        QFETCH(QString, caption);
        QFETCH(bool, answered);
        UpdateOfferDialog form;
        form.setOffer(QStringLiteral("1.1"), QStringLiteral("Новое"), QStringLiteral("http://127.0.0.1/about"));
        // setOffer takes the start value from countdownSeconds and the timer interval from
        // tickIntervalMs, both set in init.
        QCOMPARE(form.counter(), 30);
        QVERIFY(counterTimer(form)->isActive());
        QCOMPARE(counterTimer(form)->interval(), 1000);
        // Counts how often the dialog ended; it must stay at zero until the 30th tick.
        QSignalSpy finished(&form, &QDialog::finished);
        for (int i = 0; i < ticks; ++i)
            tick(form);
        QCOMPARE(btnNo(form)->text(), caption);
        QCOMPARE(finished.count(), answered ? 1 : 0);
        if (answered)
            QCOMPARE(form.answer(), UpdateAnswer::Declined);
    }

    void countdownRunsOutUnattended()
    {
        // Three 1 ms ticks let the real timer run out inside the dialog's wait within
        // milliseconds, with no button touched.
        UpdateOfferDialog::countdownSeconds = 3;
        UpdateOfferDialog::tickIntervalMs = 1;
        QString caption;
        QString version;
        bool shown = false;
        const UpdateAnswer answer = runOffer(
            QStringLiteral("http://127.0.0.1/dl"), QStringLiteral("Новое"), QStringLiteral("http://127.0.0.1/about"),
            [&](UpdateOfferDialog &form) {
            // Read while the dialog is up, because nothing of it is reachable once runOffer
            // returns.
            caption = form.windowTitle();
            version = child<QLabel>(&form, QStringLiteral("versionLabel"))->text();
            QVERIFY(child<QLabel>(&form, QStringLiteral("versionLabel"))->font().bold());
            // A top-level window with a close box but no minimize or maximize buttons.
            QVERIFY(!form.parentWidget());
            QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
            QVERIFY(!(form.windowFlags() & Qt::WindowMinMaxButtonsHint));
            },
            &shown);
        QVERIFY(shown);
        QCOMPARE(answer, UpdateAnswer::Declined);
        QCOMPARE(caption, QStringLiteral("Доступно обновление программы"));
        QCOMPARE(version, QStringLiteral("Версия: 1.1"));
        // Running out declines without sending anything to the opener.
        QVERIFY(m_opened.isEmpty());
    }

    void noDialogWithoutDownloadLink()
    {
        // Starts true so the check proves that runOffer set it false; the click in act must never
        // happen.
        bool shown = true;
        const UpdateAnswer answer = runOffer(
            QString(), QStringLiteral("Новое"), QStringLiteral("http://127.0.0.1/about"),
            [](UpdateOfferDialog &form) { btnAbout(form)->click(); }, &shown);
        QCOMPARE(answer, UpdateAnswer::Declined);
        QVERIFY(!shown);
    }

    // How the user leaves the dialog, and which page (if any) reaches the browser.
    void answers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("aboutUrl");
        QTest::addColumn<UpdateAnswer>("answer");
        // In these rows, Declined comes from the decline button, from Escape followed by decline,
        // or from an empty address. Dismissed comes from the close box or the open-site button,
        // whether or not anything opened.
        const UpdateAnswer no = UpdateAnswer::Declined;
        const UpdateAnswer closed = UpdateAnswer::Dismissed;
        // The URL the opener should receive; empty means it must not be called.
        QTest::addColumn<QString>("opened");
        const QString page = QStringLiteral("http://127.0.0.1/about?v=1.1");
        QTest::newRow("decline button") << "no" << page << no << QString();
        QTest::newRow("close box") << "close" << page << closed << QString();
        QTest::newRow("escape does nothing") << "escape" << page << no << QString();
        QTest::newRow("open site") << "about" << page << closed << page;
        QTest::newRow("enter presses open site") << "enter" << page << closed << page;
        // An upper-case scheme still opens. File, javascript, mailto, scheme-less and host-less
        // addresses still dismiss the dialog but reach no opener.
        QTest::newRow("upper-case https scheme") << "about"
                                                 << "HTTPS://127.0.0.1/a" << closed << "https://127.0.0.1/a";
        QTest::newRow("file address not opened") << "about"
                                                 << "file:///etc/passwd" << closed << QString();
        QTest::newRow("script address not opened") << "about"
                                                   << "javascript:alert(1)" << closed << QString();
        QTest::newRow("mail address not opened") << "about"
                                                 << "mailto:a@127.0.0.1" << closed << QString();
        QTest::newRow("no scheme not opened") << "about"
                                              << "127.0.0.1/about" << closed << QString();
        QTest::newRow("no host not opened") << "about"
                                            << "http://" << closed << QString();
        // With no address the open-site button is disabled, so the action falls back to the
        // decline button and gives Declined.
        QTest::newRow("empty address disables the button") << "about" << QString() << no << QString();
    }
    void answers()
    {
        QFETCH(QString, action);
        QFETCH(QString, aboutUrl);
        QFETCH(UpdateAnswer, answer);
        QFETCH(QString, opened);
        bool enabled = false;
        bool stillOpen = false;
        bool timerAfter = true;
        QString captionAfter;
        const UpdateAnswer result = runOffer(QStringLiteral("http://127.0.0.1/dl"), QStringLiteral("Новое"), aboutUrl,
                                             [&](UpdateOfferDialog &form) {
            enabled = btnAbout(form)->isEnabled();
            // Two ticks put a number in the caption, so the later check that the caption was put
            // back proves something.
            tick(form); // some seconds pass first
            tick(form);
            if (action == u"no") {
                btnNo(form)->click();
            } else if (action == u"close") {
                form.close();
            } else if (action == u"escape") {
                // Escape must leave the dialog open; stillOpen records that, and the decline click
                // then ends the dialog so runOffer can return.
                QTest::keyClick(&form, Qt::Key_Escape);
                stillOpen = form.isVisible();
                btnNo(form)->click();
            } else if (action == u"enter") {
                // Return goes to whatever widget holds focus, and the expected result is the same
                // as clicking open-site.
                QTest::keyClick(form.focusWidget(), Qt::Key_Return);
            } else {
                btnAbout(form)->click();
                // A click on a disabled button does nothing and the dialog would wait forever, so
                // decline ends it.
                if (!btnAbout(form)->isEnabled())
                    btnNo(form)->click(); // nothing else ends it
            }
            // Read after the action, while the form object still exists even if it is already
            // hidden.
            timerAfter = counterTimer(form)->isActive();
            captionAfter = btnNo(form)->text();
        });
        QCOMPARE(result, answer);
        QCOMPARE(enabled, !aboutUrl.isEmpty());
        if (action == u"escape")
            QVERIFY(stillOpen);
        // Zero when the address was refused or never tried, otherwise exactly one call with the
        // expected URL.
        QCOMPARE(m_opened.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(m_opened.first(), QUrl(opened));
        // Only the open-site path is checked here; the close box also dismisses but its countdown
        // state is not asserted.
        if (result == UpdateAnswer::Dismissed && action != u"close") {
            // "Открыть сайт" stops the countdown and puts the caption back.
            QVERIFY(!timerAfter);
            QCOMPARE(captionAfter, QStringLiteral("Нет, в другой раз"));
        }
    }

    void failedOpenIsLoggedNotShown()
    {
        // Makes the opener report failure for this run.
        m_opens = false;
        QStringList reports;
        // Collects anything that would be shown to the user as an error; it must stay empty.
        Application::errorReportHook = [&reports](const QString &text) { reports.append(text); };
        UpdateAnswer answer = UpdateAnswer::Declined;
        {
            // Captures log output only for the duration of this block; the static lines() is read
            // after the block ends.
            const LogCapture capture;
            answer = runOffer(QStringLiteral("http://127.0.0.1/dl"), QStringLiteral("Новое"),
                              QStringLiteral("http://127.0.0.1/about"),
                              [](UpdateOfferDialog &form) { btnAbout(form)->click(); });
        }
        // Cleared so later tests do not append to reports, a local that will no longer exist.
        Application::errorReportHook = nullptr;

        // Answered as an opened page would be; the user sees no error.
        QCOMPARE(answer, UpdateAnswer::Dismissed);
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/about"))});
        QCOMPARE(reports, QStringList());
        QList<LogLine> ours;
        for (const LogLine &line : LogCapture::lines()) {
            // Only the application's own category is counted, so unrelated Qt messages cannot
            // change the count of one warning.
            if (line.category == u"dravolin.app")
                ours.append(line);
        }
        QCOMPARE(ours.size(), 1);
        QCOMPARE(ours.at(0).type, QtWarningMsg);
        QVERIFY(ours.at(0).text.contains(u"http://127.0.0.1/about"));
    }

    void noDescriptionKeepsTheWindowWhole()
    {
        // Any matching warning fails the test, which catches a layout that computes a negative
        // size when there is no description.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
        UpdateOfferDialog form;
        form.setOffer(QStringLiteral("1.1"), QString(), QStringLiteral("http://127.0.0.1/"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The window width is fixed at 301, and the 34-high button strip spans it at the bottom.
        QCOMPARE(form.width(), 301);
        auto *version = child<QLabel>(&form, QStringLiteral("versionLabel"));
        auto *strip = child<QWidget>(&form, QStringLiteral("buttonPanel"));
        // The version label is at least one line tall and ends above the strip, even with no
        // description between them.
        QVERIFY(version->height() >= version->fontMetrics().height());
        QVERIFY(version->geometry().bottom() < strip->y());
        QCOMPARE(strip->geometry(), QRect(0, form.height() - 34, 301, 34));
    }

    void longDescriptionGrowsTheWindow()
    {
        UpdateOfferDialog shortForm;
        shortForm.setOffer(QStringLiteral("1.1"), QStringLiteral("Исправления."), QStringLiteral("http://127.0.0.1/"));
        shortForm.show();
        QString text;
        // Forty repetitions give a description far longer than ten wrapped lines at the fixed
        // width.
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Новая версия исправляет ошибки и ускоряет загрузку. ");
        UpdateOfferDialog longForm;
        longForm.setOffer(QStringLiteral("1.1"), text, QStringLiteral("http://127.0.0.1/"));
        longForm.show();

        // The width stays fixed while the height grows to fit the text.
        QCOMPARE(longForm.width(), shortForm.width());
        QVERIFY(longForm.height() > shortForm.height());
        // Wrapped within the window, shown whole above the separator.
        auto *about = child<QLabel>(&longForm, QStringLiteral("aboutLabel"));
        auto *panel = child<QWidget>(&longForm, QStringLiteral("buttonPanel"));
        const QRect label = about->geometry();
        QVERIFY(label.right() < longForm.width());
        // The label is tall enough for its wrapped text at its actual width, so no line is cut
        // off.
        QVERIFY(label.height() >= about->heightForWidth(label.width()));
        QVERIFY(label.height() > 10 * about->fontMetrics().height());
        QVERIFY(label.bottom() < child<QFrame>(&longForm, QStringLiteral("separator"))->geometry().top());
        QVERIFY(panel->geometry().bottom() < longForm.height());
        // The buttons' strip at the bottom, whatever the description's length.
        for (UpdateOfferDialog *form : {&shortForm, &longForm}) {
            auto *strip = child<QWidget>(form, QStringLiteral("buttonPanel"));
            QCOMPARE(strip->geometry(), QRect(0, form->height() - 34, 301, 34));
            // Positions are relative to the strip: two 142×25 buttons, 3 px from each side (156 +
            // 142 = 298, and 301 − 298 = 3), with 11 px between them (145 to 156).
            QCOMPARE(btnAbout(*form)->geometry(), QRect(3, 6, 142, 25));
            QCOMPARE(btnNo(*form)->geometry(), QRect(156, 6, 142, 25));
        }
    }
};

// Creates the QApplication that showUpdateOffer and activeModalWidget rely on. The moc include
// supplies the meta-object for the test class declared in this file.
QTEST_MAIN(TestUpdateConfirm)
#include "tst_updateconfirm.moc"
