#include "app/frmSplash.h"

#include "app/Application.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kMargin = 3;
} // namespace

TSplash::TSplash(QWidget *owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    Application::initResources();
    setObjectName(QStringLiteral("Splash"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kWidth, kHeight);

    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    Image1->setScaledContents(true);

    Status = new QLabel(this);
    Status->setAlignment(Qt::AlignCenter);
    const int h = Status->fontMetrics().height() + 2;
    Status->setGeometry(kMargin, kHeight - kMargin - h, kWidth - 2 * kMargin, h);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

TSplash::~TSplash() = default;
