#pragma once

#include <QWidget>

class QLabel;

// The start-up picture with one status line; shown while the data loads.
class TSplash final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSplash)

public:
    explicit TSplash(QWidget *owner = nullptr);
    ~TSplash() override;

    // The status line under the picture.
    void setStatus(const QString &text);

private:
    QLabel *Image1 = nullptr;
    QLabel *Status = nullptr;
};
