/*
 * Shows an offer of a new program version: a bold version line, a wrapped plain-text description
 * and two buttons, one to open the version's page and one to decline. A timer started in the
 * constructor ticks every tickIntervalMs, counts a counter down on the decline button's caption
 * and clicks that button at zero. Opening the page stops the countdown, opens the address only if
 * it is an http or https web address, and answers Dismissed, as does the window's close box;
 * Escape and reject do nothing. showUpdateOffer runs the dialog modally and returns the answer
 * recorded in m_answer.
 */
#include "app/UpdateOfferDialog.h"

#include "app/AppLog.h"
#include "app/Application.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Design width of the client area; the height follows the description.
constexpr int kClientWidth = 301;
constexpr int kMargin = 3;

// Shared by the constructor and openAboutPage, which puts the caption back without the seconds
// count.
QString declineCaption()
{
    return QStringLiteral("Нет, в другой раз");
}

// A function-local static, so it exists before first use; while empty, links go to
// QDesktopServices.
std::function<bool(const QUrl &)> &linkOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

} // namespace

// Both are read when a dialog is built (the interval in the constructor, the seconds in
// buildWindow), so a change affects only dialogs created afterwards.
int UpdateOfferDialog::countdownSeconds = 30;
int UpdateOfferDialog::tickIntervalMs = 1000;

UpdateOfferDialog::UpdateOfferDialog()
    : QDialog(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("updateOfferDialog"));
    setWindowTitle(QStringLiteral("Доступно обновление программы"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont bold = m_versionLabel->font();
    bold.setBold(true);
    m_versionLabel->setFont(bold);
    m_versionLabel->setTextFormat(Qt::PlainText);

    m_aboutLabel = new QLabel(this);
    m_aboutLabel->setObjectName(QStringLiteral("aboutLabel"));
    m_aboutLabel->setTextFormat(Qt::PlainText); // server text, never rich text
    m_aboutLabel->setWordWrap(true);
    m_aboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_separator = new QFrame(this);
    m_separator->setObjectName(QStringLiteral("separator"));
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    m_separator->setFixedHeight(2);

    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    m_buttonPanel->setFixedHeight(34);

    m_aboutButton = new QPushButton(QStringLiteral("Открыть сайт"), m_buttonPanel);
    m_aboutButton->setObjectName(QStringLiteral("aboutButton"));
    m_aboutButton->setFixedSize(142, 25);
    m_noButton = new QPushButton(declineCaption(), m_buttonPanel);
    m_noButton->setObjectName(QStringLiteral("noButton"));
    m_noButton->setFixedSize(142, 25);
    setTabOrder(m_aboutButton, m_noButton);
    auto *buttons = new QHBoxLayout(m_buttonPanel);
    buttons->setContentsMargins(3, 6, 3, 3);
    buttons->setSpacing(11);
    buttons->addWidget(m_aboutButton);
    buttons->addWidget(m_noButton);
    buttons->addStretch();

    auto *labels = new QVBoxLayout;
    labels->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    labels->setSpacing(2 * kMargin);
    labels->addWidget(m_versionLabel);
    labels->addWidget(m_aboutLabel);
    labels->addWidget(m_separator);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(labels);
    outer->addWidget(m_buttonPanel);

    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setObjectName(QStringLiteral("countdownTimer"));
    m_countdownTimer->setInterval(tickIntervalMs);
    connect(m_countdownTimer, &QTimer::timeout, this, &UpdateOfferDialog::countDown);
    connect(m_noButton, &QPushButton::clicked, this, [this] { finish(UpdateAnswer::Declined); });
    connect(m_aboutButton, &QPushButton::clicked, this, &UpdateOfferDialog::openAboutPage);

    // Sets the counter before the timer starts, so the first tick counts down from
    // countdownSeconds.
    buildWindow();
    // The countdown runs from the moment the dialog exists.
    m_countdownTimer->start();
}

UpdateOfferDialog::~UpdateOfferDialog() = default;

void UpdateOfferDialog::buildWindow()
{
    m_counter = countdownSeconds;
}

void UpdateOfferDialog::setOffer(const QString &version, const QString &about, const QString &aboutUrl)
{
    m_versionLabel->setText(QStringLiteral("Версия: ") + version);
    m_aboutLabel->setText(about);
    m_aboutUrl = aboutUrl;
    m_aboutButton->setEnabled(!aboutUrl.isEmpty());
    fitToContent();
}

void UpdateOfferDialog::fitToContent()
{
    // The width is the design width; the wrapped description decides the height.
    setMinimumSize(0, 0);
    // Lifts the fixed size from any earlier call, which would otherwise clamp the layout to the
    // old height.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Activated first so the height below reflects the texts that were just set.
    layout()->activate();
    int height = layout()->totalHeightForWidth(kClientWidth);
    // Without a description nothing in the window wraps, and the layout has no height
    // for a width to give.
    if (height < 0)
        height = layout()->totalSizeHint().height();
    setFixedSize(kClientWidth, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // Centres the frame, title bar included, and not just the client area.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void UpdateOfferDialog::countDown()
{
    // With countdownSeconds at 30, the first tick shows 29 and the thirtieth reaches 0 and clicks
    // the button.
    Application::guarded([this] {
        --m_counter;
        m_noButton->setText(QStringLiteral("Нет, в другой раз - %1").arg(m_counter));
        if (m_counter == 0)
            m_noButton->click();
    });
}

void UpdateOfferDialog::openAboutPage()
{
    // Stopped first, so no later tick can click the decline button after the page has been chosen.
    m_countdownTimer->stop();
    m_noButton->setText(declineCaption());
    // A failure while opening the link is reported inside guarded and does not prevent the answer
    // below.
    Application::guarded([this] { openLink(m_aboutUrl); });
    finish(UpdateAnswer::Dismissed);
}

void UpdateOfferDialog::finish(UpdateAnswer answer)
{
    m_answer = answer;
    // Every answer ends the dialog as Accepted; the caller reads the real answer through answer().
    done(QDialog::Accepted);
}

// Left empty, so paths that would call reject do not close the dialog.
void UpdateOfferDialog::reject()
{
}

void UpdateOfferDialog::keyPressEvent(QKeyEvent *event)
{
    // Swallowed here because QDialog's own handling of Escape would reject the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void UpdateOfferDialog::closeEvent(QCloseEvent *event)
{
    // The close box answers "cancel".
    m_countdownTimer->stop();
    // Only while visible, so a close arriving after done has hidden the dialog keeps the answer
    // already given.
    if (isVisible())
        finish(UpdateAnswer::Dismissed);
    event->accept();
}

void UpdateOfferDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
#ifdef Q_OS_WIN
    // Its own taskbar button even while the main window owns the taskbar entry.
    const HWND hwnd = reinterpret_cast<HWND>(winId());
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
#endif
    // The page button takes the focus only when an address was given; otherwise the decline button
    // does.
    if (m_aboutButton->isEnabled())
        m_aboutButton->setFocus();
    else
        m_noButton->setFocus();
}

bool UpdateOfferDialog::isOpenableAddress(const QString &address)
{
    // Strict parsing plus a required host and an http or https scheme; a file address or a mail
    // address is refused.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 || scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

void UpdateOfferDialog::setLinkOpener(std::function<bool(const QUrl &)> opener)
{
    linkOpener() = std::move(opener);
}

void UpdateOfferDialog::openLink(const QString &address)
{
    // The address came from the network: anything but a web page is ignored.
    if (!isOpenableAddress(address))
        return;
    const QUrl url(address, QUrl::StrictMode);
    // An opener set through setLinkOpener replaces the desktop service and reports success itself.
    const bool opened = linkOpener() ? linkOpener()(url) : QDesktopServices::openUrl(url);
    // The offer is answered either way; the user is not troubled with a failed browser.
    if (!opened)
        qCWarning(lcApp) << "could not open the page of the new version" << url.toString();
}

UpdateAnswer showUpdateOffer(const QString &version, const QString &dlLink, const QString &about,
                             const QString &aboutUrl)
{
    // Without a download link no dialog is shown and the offer counts as declined.
    if (dlLink.isEmpty())
        return UpdateAnswer::Declined;
    // Created without a parent and deleted when the function returns, after its answer has been
    // read.
    auto form = std::make_unique<UpdateOfferDialog>();
    form->setOffer(version, about, aboutUrl);
    form->setWindowModality(Qt::ApplicationModal);
    form->exec();
    return form->answer();
}
