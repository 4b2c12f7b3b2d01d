/*
 * Asks the user whether to take an offered program update, in a fixed-width window that counts
 * down and answers on its own. ShowUpdateConfirm builds the form, fills it through setOffer (which
 * sizes and centres it) and runs it modally. The answer is the code passed to done(). A timer
 * started in the constructor lowers FCounter once per tickIntervalMs and presses the decline
 * button when the count reaches zero. The site button stops the timer, hands the offered address
 * to openLink and answers cancel; Escape and reject() do nothing, so only the two buttons, the
 * close box or the countdown end the dialog.
 */
#include "app/frmUpdateConfirm.h"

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

// Shared by the button's first caption and ShowUrl, which puts the caption back without the
// seconds once the countdown stops.
QString declineCaption()
{
    return QStringLiteral("Нет, в другой раз");
}

// A function-local static that stays empty until setLinkOpener is called; while it is empty,
// openLink falls back to QDesktopServices::openUrl.
std::function<bool(const QUrl &)> &linkOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

} // namespace

// Both are static and read in the constructor (the interval by setInterval, the seconds through
// FormCreate), so changing them affects only forms built afterwards.
int TTolvanyUpdateForm::countdownSeconds = 30;
int TTolvanyUpdateForm::tickIntervalMs = 1000;

TTolvanyUpdateForm::TTolvanyUpdateForm()
    : QDialog(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("TolvanyUpdateForm"));
    setWindowTitle(QStringLiteral("Доступно обновление программы"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setTextFormat(Qt::PlainText);

    AboutLabel = new QLabel(this);
    AboutLabel->setObjectName(QStringLiteral("AboutLabel"));
    AboutLabel->setTextFormat(Qt::PlainText); // server text, never rich text
    AboutLabel->setWordWrap(true);
    AboutLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(2);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(34);

    btnAbout = new QPushButton(QStringLiteral("Открыть сайт"), Panel1);
    btnAbout->setObjectName(QStringLiteral("btnAbout"));
    btnAbout->setFixedSize(142, 25);
    btnNo = new QPushButton(declineCaption(), Panel1);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnNo->setFixedSize(142, 25);
    setTabOrder(btnAbout, btnNo);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(3, 6, 3, 3);
    buttons->setSpacing(11);
    buttons->addWidget(btnAbout);
    buttons->addWidget(btnNo);
    buttons->addStretch();

    auto *labels = new QVBoxLayout;
    labels->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    labels->setSpacing(2 * kMargin);
    labels->addWidget(Label1);
    labels->addWidget(AboutLabel);
    labels->addWidget(Bevel1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(labels);
    outer->addWidget(Panel1);

    CounterTimer = new QTimer(this);
    CounterTimer->setObjectName(QStringLiteral("CounterTimer"));
    CounterTimer->setInterval(tickIntervalMs);
    connect(CounterTimer, &QTimer::timeout, this, &TTolvanyUpdateForm::CounterTimerTimer);
    // The decline button answers AnswerNo, which is also what the countdown produces, since it
    // clicks this button.
    connect(btnNo, &QPushButton::clicked, this, [this] { done(AnswerNo); });
    connect(btnAbout, &QPushButton::clicked, this, &TTolvanyUpdateForm::ShowUrl);

    FormCreate();
    // The countdown runs from the moment the dialog exists.
    CounterTimer->start();
}

TTolvanyUpdateForm::~TTolvanyUpdateForm() = default;

void TTolvanyUpdateForm::FormCreate()
{
    FCounter = countdownSeconds;
}

// The site button is enabled only for a non-empty address, and showEvent then gives it focus. The
// layout is refitted because the description's length decides the height.
void TTolvanyUpdateForm::setOffer(const QString &version, const QString &about, const QString &aboutUrl)
{
    Label1->setText(QStringLiteral("Версия: ") + version);
    AboutLabel->setText(about);
    m_aboutUrl = aboutUrl;
    btnAbout->setEnabled(!aboutUrl.isEmpty());
    fitToContent();
}

void TTolvanyUpdateForm::fitToContent()
{
    // The width is the design width; the wrapped description decides the height.
    setMinimumSize(0, 0);
    // Together with the line above, this lifts a size fixed by an earlier call so the layout can
    // measure again.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    // Asks how tall the layout must be when the client area is kClientWidth (301) pixels wide; a
    // longer description wraps into more lines and gives a larger height.
    int height = layout()->totalHeightForWidth(kClientWidth);
    // Without a description nothing in the window wraps, and the layout has no height
    // for a width to give.
    if (height < 0)
        height = layout()->totalSizeHint().height();
    setFixedSize(kClientWidth, height);
    // Centres the frame, title bar included, on the primary screen's available area; with no
    // primary screen the form stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// With the default 30 seconds, the ticks give captions ending in 29, 28 and so on; at 0 the click
// answers AnswerNo, the same as pressing the button.
void TTolvanyUpdateForm::CounterTimerTimer()
{
    Application::guarded([this] {
        --FCounter;
        btnNo->setText(QStringLiteral("Нет, в другой раз - %1").arg(FCounter));
        if (FCounter == 0)
            btnNo->click();
    });
}

void TTolvanyUpdateForm::ShowUrl()
{
    // Stopped first, so no tick can click the decline button while the browser opens or after the
    // answer is given.
    CounterTimer->stop();
    btnNo->setText(declineCaption());
    Application::guarded([this] { openLink(m_aboutUrl); });
    done(AnswerCancel);
}

// Does nothing, so requests to reject the dialog do not answer the offer; the close box answers
// through closeEvent instead.
void TTolvanyUpdateForm::reject()
{
}

void TTolvanyUpdateForm::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed here rather than passed to QDialog, which would otherwise turn it into a
    // rejection.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTolvanyUpdateForm::closeEvent(QCloseEvent *event)
{
    // The close box answers "cancel".
    CounterTimer->stop();
    // done() is called only while the form is shown, so a close that arrives after the answer does
    // not overwrite it.
    if (isVisible())
        done(AnswerCancel);
    event->accept();
}

void TTolvanyUpdateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
#ifdef Q_OS_WIN
    // Its own taskbar button even while the main window owns the taskbar entry.
    const HWND hwnd = reinterpret_cast<HWND>(winId());
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
#endif
    // Focus goes to the site button when there is an address to open, otherwise to the decline
    // button.
    if (btnAbout->isEnabled())
        btnAbout->setFocus();
    else
        btnNo->setFocus();
}

// Accepted only when the strictly parsed address is valid, names a host and uses http or https in
// any letter case. A file address fails for having no host, and an ftp address fails on its
// scheme.
bool TTolvanyUpdateForm::isOpenableAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 || scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

void TTolvanyUpdateForm::setLinkOpener(std::function<bool(const QUrl &)> opener)
{
    linkOpener() = std::move(opener);
}

void TTolvanyUpdateForm::openLink(const QString &address)
{
    // The address came from the network: anything but a web page is ignored.
    if (!isOpenableAddress(address))
        return;
    const QUrl url(address, QUrl::StrictMode);
    // An installed opener replaces the desktop service and reports success the same way, as a
    // bool.
    const bool opened = linkOpener() ? linkOpener()(url) : QDesktopServices::openUrl(url);
    // The offer is answered either way; the user is not troubled with a failed browser.
    if (!opened)
        qCWarning(lcApp) << "could not open the page of the new version" << url.toString();
}

// Returns AnswerNo at once, without showing anything, when there is no download link; otherwise it
// returns the code the form's done() received.
int ShowUpdateConfirm(const QString &version, const QString &dlLink, const QString &about, const QString &aboutUrl)
{
    int answer = TTolvanyUpdateForm::AnswerNo;
    if (dlLink.isEmpty())
        return answer;
    // Owned by the unique_ptr, so the form is deleted when the function returns, whichever answer
    // ended exec().
    auto form = std::make_unique<TTolvanyUpdateForm>();
    form->setOffer(version, about, aboutUrl);
    form->setWindowModality(Qt::ApplicationModal);
    answer = form->exec();
    return answer;
}
