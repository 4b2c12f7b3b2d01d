/*
 * Shows a frameless 400 x 300 start-up picture centred on the primary screen's free area, with a
 * one-line status label laid over the bottom of the picture; setStatus replaces that label's text.
 */
#include "app/frmSplash.h"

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

TSplash::TSplash(QWidget *owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // Resources are registered first so that the :/images path below can load.
    Application::initResources();
    setObjectName(QStringLiteral("Splash"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kWidth, kHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    // The picture is stretched to fit the label, which the outer layout makes fill the whole
    // window.
    Image1->setScaledContents(true);

    // The status line lies over the bottom of the picture.
    Status = new QLabel(Image1);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setAlignment(Qt::AlignCenter);
    // One text line high, the font height plus 2 pixels; the stretch above it pushes the line down
    // to 3 pixels above the picture's bottom edge.
    Status->setFixedHeight(Status->fontMetrics().height() + 2);
    auto *overPicture = new QVBoxLayout(Image1);
    overPicture->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    overPicture->setSpacing(0);
    overPicture->addStretch();
    overPicture->addWidget(Status);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

TSplash::~TSplash() = default;

void TSplash::setStatus(const QString &text)
{
    Status->setText(text);
}
