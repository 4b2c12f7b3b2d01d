/*
 * Tests the about viewer: that its bundled document is decoded by the charset it declares, how
 * image requests map to the one bundled picture, which link targets reach the desktop, and that
 * clicking a link never navigates inside the viewer. Every link test goes through
 * HtmlViewer::openLinkHook, installed once in initTestCase, which records each target handed to
 * the desktop and answers with m_opens. init resets both before each test so that rows do not see
 * one another's results.
 */
#include "ChildWidgets.h"
#include "app/AboutPage.h"
#include "app/Application.h"
#include "app/HtmlViewer.h"
#include "support/data/LogCapture.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

class TestAboutPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void documentIsDecodedByItsCharset();
    void imageRequest_data();
    void imageRequest();
    void linkFilter_data();
    void linkFilter();
    void clickedLinkGoesOutAsWritten_data();
    void clickedLinkGoesOutAsWritten();
    void failedLinkIsLoggedNotShown();

private:
    // Targets handed to the desktop, in call order; tests compare the whole list, so one click
    // must give at most one entry.
    QStringList m_opened;
    // The hook's answer; false makes the desktop look as if it refused the link.
    bool m_opens = true;
};

void TestAboutPage::initTestCase()
{
    // The hook stands in for the real desktop call for the whole run, so no test opens a browser
    // or mail program.
    HtmlViewer::openLinkHook = [this](const QString &target) {
        m_opened.append(target);
        return m_opens;
    };
}

void TestAboutPage::init()
{
    // Cleared per test because the hook is installed only once.
    m_opened.clear();
    m_opens = true;
}

void TestAboutPage::documentIsDecodedByItsCharset()
{
    HtmlViewer viewer;
    viewer.loadAboutDocument();
    QCOMPARE(viewer.documentTitle(), QStringLiteral("О программе"));
    const QString text = viewer.toPlainText();
    QVERIFY(text.contains(QStringLiteral("Толвани: Прайс-лист")));
    QVERIFY(text.contains(QStringLiteral("Версия 1.0, 01.06.2010")));
    QVERIFY(text.contains(QStringLiteral("Страницы программы:")));
}

void TestAboutPage::imageRequest_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("found");

    // The accepted spellings all return the same bundled picture: the lookup ignores case and
    // takes the dot as written or already turned into an underscore.
    QTest::newRow("as the document names it") << QStringLiteral("tolvany.png") << true;
    QTest::newRow("capitals") << QStringLiteral("TOLVANY.PNG") << true;
    QTest::newRow("mixed case") << QStringLiteral("Tolvany.Png") << true;
    QTest::newRow("underscore already") << QStringLiteral("tolvany_png") << true;
    // A name the resources lack and a relative path that leaves them both give an invalid
    // QVariant.
    QTest::newRow("unknown picture") << QStringLiteral("logo.png") << false;
    QTest::newRow("path outside the resources") << QStringLiteral("../images/splash.png") << false;
}

void TestAboutPage::imageRequest()
{
    QFETCH(QString, source);
    QFETCH(bool, found);
    HtmlViewer viewer;

    const QVariant v = viewer.loadResource(QTextDocument::ImageResource, QUrl(source));
    QCOMPARE(v.isValid(), found);
    // The bytes must equal the resource unchanged, and the size check shows they also decode as a
    // 170 by 170 image.
    if (found) {
        QFile logo(QStringLiteral(":/HTML/TOLVANY_PNG"));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        QCOMPARE(v.toByteArray(), logo.readAll());
        QCOMPARE(QImage::fromData(v.toByteArray()).size(), QSize(170, 170));
    }
}

void TestAboutPage::linkFilter_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("opened");

    // Only web, mail and file transfer schemes pass, matched without regard to case; file and
    // script targets, page anchors, relative names and empty text never reach the hook.
    QTest::newRow("web") << QStringLiteral("http://www.example.invalid/pricelist/") << true;
    QTest::newRow("secure web") << QStringLiteral("https://www.example.invalid/") << true;
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://www.example.invalid/") << true;
    QTest::newRow("mail") << QStringLiteral("mailto:support@example.invalid") << true;
    QTest::newRow("mail in capitals") << QStringLiteral("MailTo:support@example.invalid") << true;
    QTest::newRow("file transfer") << QStringLiteral("ftp://ftp.example.invalid/pub") << true;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("anchor in the page") << QStringLiteral("#top") << false;
    QTest::newRow("relative page") << QStringLiteral("help.html") << false;
    // A leading space means the scheme is no longer a prefix, so the target is refused rather than
    // trimmed.
    QTest::newRow("prefix not at the start") << QStringLiteral(" http://www.example.invalid/") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestAboutPage::linkFilter()
{
    QFETCH(QString, target);
    QFETCH(bool, opened);

    // openLinkTarget is static and goes straight to the hook, so no viewer is needed; an accepted
    // target must arrive unchanged.
    HtmlViewer::openLinkTarget(target);
    QCOMPARE(m_opened, opened ? QStringList{target} : QStringList());
}

void TestAboutPage::clickedLinkGoesOutAsWritten_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // An empty html cell means the real about document, whose mail link is clicked; an empty
    // expected means the hook must not be called.
    QTest::newRow("mail link of the about page") << QString() << QStringLiteral("mailto:support@tolvany.ru");
    // Capitals in scheme and host must survive, so the click passes the href as written rather
    // than a normalised URL.
    QTest::newRow("web link in capitals") << QStringLiteral("<p><a href=\"HTTP://WWW.Tolvany.RU/Price\">link</a></p>")
                                          << QStringLiteral("HTTP://WWW.Tolvany.RU/Price");
    QTest::newRow("local link") << QStringLiteral("<p><a href=\"other.html\">link</a></p>") << QString();
}

void TestAboutPage::clickedLinkGoesOutAsWritten()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    AboutPage page;
    auto *viewer = child<HtmlViewer>(&page, QStringLiteral("viewer"));
    page.resize(700, 900);
    if (html.isEmpty())
        viewer->loadAboutDocument();
    else
        viewer->setHtml(html);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QString before = viewer->toPlainText();

    // Click the middle of the link chosen by the row: the mail link, or the only one.
    int linkPos = -1;
    // Walks the fragments to the first anchor: for the about document only a mailto link counts,
    // otherwise the first link. The outer condition stops the walk once the inner loop has found
    // one, and the fragment's middle keeps the click off the link's edge.
    for (QTextBlock b = viewer->document()->begin(); b.isValid() && linkPos < 0; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString href = f.charFormat().anchorHref();
            if (!href.isEmpty() && (html.isEmpty() ? href.startsWith(u"mailto") : true)) {
                linkPos = f.position() + f.length() / 2;
                break;
            }
        }
    }
    QVERIFY(linkPos >= 0);
    QTextCursor cursor(viewer->document());
    cursor.setPosition(linkPos);
    // The cursor is scrolled into view first; cursorRect is in viewport coordinates, which is why
    // the click goes to viewport().
    viewer->ensureCursorVisible();
    const QPoint at = viewer->cursorRect(cursor).center();
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, at);

    QCOMPARE(m_opened, expected.isEmpty() ? QStringList() : QStringList{expected});
    // Nothing is navigated inside the viewer.
    QCOMPARE(viewer->toPlainText(), before);
    // An empty source and no back history show the viewer did not follow the link itself.
    QVERIFY(viewer->source().isEmpty());
    QVERIFY(!viewer->isBackwardAvailable());
}

void TestAboutPage::failedLinkIsLoggedNotShown()
{
    // The desktop refuses the link: the user sees nothing, the log tells.
    m_opens = false;
    QStringList reports;
    // Catches any report the refusal would show the user, so an empty list proves none was shown.
    Application::errorReportHook = [&reports](const QString &text) { reports.append(text); };
    {
        // The capture is scoped to the one call, so the single warning checked below comes from
        // it.
        const LogCapture capture;
        HtmlViewer::openLinkTarget(QStringLiteral("mailto:support@example.invalid"));
    }
    // Reset at once: the hook is global and would otherwise catch reports of later tests.
    Application::errorReportHook = nullptr;

    QCOMPARE(m_opened, QStringList{QStringLiteral("mailto:support@example.invalid")});
    QCOMPARE(reports, QStringList());
    // Exactly one warning, in the program's category, and it names the refused target.
    QCOMPARE(LogCapture::lines().size(), 1);
    QCOMPARE(LogCapture::lines().at(0).category, QStringLiteral("dravolin.app"));
    QCOMPARE(LogCapture::lines().at(0).type, QtWarningMsg);
    QVERIFY(LogCapture::lines().at(0).text.contains(u"mailto:support@example.invalid"));
}

QTEST_MAIN(TestAboutPage)
#include "tst_aboutpage.moc"
