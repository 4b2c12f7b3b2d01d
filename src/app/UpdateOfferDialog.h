#pragma once

#include "net/UpdateHost.h"

#include <QDialog>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QUrl;
class QWidget;

// Builds, shows modally and frees the update offer dialog; returns its answer:
// Declined (the decline button or the countdown) or Dismissed ("Открыть сайт" or
// the close box). Returns Declined without showing anything when `dlLink` is empty.
UpdateAnswer showUpdateOffer(const QString &version, const QString &dlLink, const QString &about,
                             const QString &aboutUrl);

// The update offer: version, description, a button to the page about the new
// version and a decline button that counts down and answers "no" by itself.
class UpdateOfferDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateOfferDialog)

public:
    // A top-level window of its own (own taskbar entry), hence no parent.
    UpdateOfferDialog();
    ~UpdateOfferDialog() override;

    // Fills the labels and the page address, then fits the window to its content.
    void setOffer(const QString &version, const QString &about, const QString &aboutUrl);

    // How the dialog was left; Dismissed also when it ended without an answer.
    UpdateAnswer answer() const { return m_answer; }

    // Seconds left in the countdown.
    int counter() const { return m_counter; }

    // The page address carried by m_aboutButton.
    QString aboutUrl() const { return m_aboutUrl; }

    // Length of the countdown and its tick; tests shorten them.
    static int countdownSeconds;
    static int tickIntervalMs;

    // Only web addresses from the server are handed to the desktop: http and https.
    static bool isOpenableAddress(const QString &address);
    // Opens a web address in the user's browser (true when it was); tests replace it
    // so that no browser is ever started. Reset with an empty function to restore
    // the default.
    static void setLinkOpener(std::function<bool(const QUrl &)> opener);
    // An address that does not open is logged, not shown.
    static void openLink(const QString &address);

public slots:
    // Escape and the like: the dialog has no cancel button, so nothing happens.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void countDown();
    void openAboutPage();

private:
    void buildWindow();
    void fitToContent();
    // Ends the dialog with `answer`.
    void finish(UpdateAnswer answer);

    int m_counter = 0;
    UpdateAnswer m_answer = UpdateAnswer::Dismissed;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_aboutLabel = nullptr;
    QFrame *m_separator = nullptr;
    QWidget *m_buttonPanel = nullptr;
    QPushButton *m_aboutButton = nullptr;
    QPushButton *m_noButton = nullptr;
    QTimer *m_countdownTimer = nullptr;
    QString m_aboutUrl;
};
