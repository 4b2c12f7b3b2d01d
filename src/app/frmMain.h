#pragma once

#include "net/uUpdate.h"

#include <QMainWindow>
#include <QPointer>

class AboutPage;
class OrdersPage;
class PricePage;
class QLabel;
class QStatusBar;
class QTabWidget;
class RequisitesPage;
class SettingsPage;
class TSplash;
class TmData;

// The main window: five pages and the status line. Its creation brings up the
// program's data behind the splash and starts the update worker; closing it saves
// the user data file.
class TMainForm final : public QMainWindow, public UpdateHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The data module, created during start-up (nullptr if start-up stopped before).
    TmData *data() const { return mData; }

    // Whether start-up got as far as starting the update worker.
    bool workerStarted() const { return m_workerStarted; }
    // The splash while start-up runs; nullptr once it is gone.
    TSplash *splash() const;

    // What the update worker hands over (main thread only).
    void ShowStatusText(const QString &text) override;
    int OfferUpdate(const QString &version, const QString &dlLink, const QString &about,
                    const QString &aboutUrl) override;
    void ReloadPriceList() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    // Saves the user data file; false (after the error report) when that failed.
    bool FormClose();
    void createPages();
    void startWorker();

    TmData *mData = nullptr;

    // Each widget's object name is its member name.
    QTabWidget *PageControl = nullptr;
    QWidget *tsPrice = nullptr;
    QWidget *tsOrders = nullptr;
    QWidget *tsRequisites = nullptr;
    QWidget *tsSettings = nullptr;
    QWidget *tsAbout = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusText = nullptr; // the status bar's one text panel

    PricePage *pricePage = nullptr;
    OrdersPage *ordersPage = nullptr;
    RequisitesPage *requisitesPage = nullptr;
    SettingsPage *settingsPage = nullptr;
    AboutPage *aboutPage = nullptr;

    QPointer<TSplash> m_splash;
    bool m_mainCurrencyLocated = false;
    bool m_workerStarted = false;
};
