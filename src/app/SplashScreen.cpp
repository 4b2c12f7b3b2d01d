/*
 * Builds a fixed 400×300 frameless splash window in which a scaled picture fills the whole window
 * and a centred status label sits over the picture's bottom edge, placed there by a layout
 * installed on the picture itself. The window is centred on the primary screen's available area
 * once, in the constructor, and setStatus only replaces the label's text.
 */
#include "app/SplashScreen.h"

#include "app/Application.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kMargin = 3;
} // namespace

SplashScreen::SplashScreen(QWidget *owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    Application::initResources();
    setObjectName(QStringLiteral("splash"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kWidth, kHeight);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    m_picture->setScaledContents(true);

    // The status line lies over the bottom of the picture.
    m_status = new QLabel(m_picture);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    // One line of text in the label's own font plus 2 pixels, so a status never wraps into a
    // second line.
    m_status->setFixedHeight(m_status->fontMetrics().height() + 2);
    auto *overPicture = new QVBoxLayout(m_picture);
    overPicture->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    overPicture->setSpacing(0);
    // The stretch takes all the height above the label, pushing it down to 3 pixels above the
    // picture's bottom edge.
    overPicture->addStretch();
    overPicture->addWidget(m_status);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_picture);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, an available area centred at (960, 520) puts the window's top left at (760,
        // 370).
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::setStatus(const QString &text)
{
    m_status->setText(text);
}
