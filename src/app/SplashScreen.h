#pragma once

#include <QWidget>

class QLabel;

// The start-up picture with one status line; shown while the data loads.
class SplashScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashScreen)

public:
    explicit SplashScreen(QWidget *owner = nullptr);
    ~SplashScreen() override;

    // The status line under the picture.
    void setStatus(const QString &text);

private:
    QLabel *m_picture = nullptr;
    QLabel *m_status = nullptr;
};
