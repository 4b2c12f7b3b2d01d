#pragma once

#include "net/UpdateWorker.h"

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class AboutPage;
class CartHistory;
class OrdersPage;
class PricePage;
class QLabel;
class QStatusBar;
class QTabWidget;
class QTimer;
class QUrl;
class RequisitesDialog;
class RequisitesPage;
class SettingsPage;
class SplashScreen;
class AppData;
class ProgramSettings;

// The main window: five pages and the status line. Its creation brings up the
// program's data behind the splash and starts the update worker, which it owns;
// closing it saves the user data file, then stops the worker. It owns the program's
// data and hands each page the parts it needs.
class MainWindow final : public QMainWindow, public UpdateHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The program's data, created during start-up (nullptr if start-up stopped before).
    AppData *data() const { return m_data; }
    // What the program remembers beside the user data (settings.ini), read at creation and
    // written at close.
    ProgramSettings &settings() const { return *m_settings; }

    // Whether start-up got as far as starting the update worker.
    bool workerStarted() const { return m_workerStarted; }
    // The cart's undo history.
    CartHistory *cartHistory() const { return m_cartHistory; }
    // A short note in the status bar beside the worker's text, gone after a moment.
    void showNote(const QString &text);
    // The note of a file just written: where it went, with a link that opens its folder.
    void showSavedNote(const QString &path);
    // Opens a folder for the saved note's link; tests replace it so nothing opens.
    static std::function<bool(const QUrl &folder)> openFolderHook;

    // Whether the update worker's thread still runs.
    bool workerRunning() const { return m_worker && m_worker->isRunning(); }
    // The splash while start-up runs; nullptr once it is gone.
    SplashScreen *splash() const;

    // What the update worker hands over (main thread only).
    void showStatusText(const QString &text) override;
    UpdateAnswer offerUpdate(const QString &version, const QString &dlLink, const QString &about,
                             const QString &aboutUrl) override;
    void reloadPriceList() override;
    ProxySettings proxySettings() const override;
    void priceListChecked() override;

    // F5 and "Обновить сейчас", and every few hours while the program is open: a run of
    // the price list alone (the program update is offered by the first run only). False,
    // with nothing started, while a run is going on.
    bool checkPriceListNow();
    // How often the price list is checked after start-up: settings.ini's update/checkHours
    // (4 by default); tests set it directly.
    void setPriceCheckInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds priceCheckInterval() const;
    // While an order is being sent, hand-overs (the update offer, the price list
    // reload) wait until its outcome has been told.
    void runWhenFree(std::function<void()> handOver) override;
    // How many hand-overs wait for a sending to end.
    int waitingHandOvers() const { return m_waitingHandOvers; }

    // Shows the window in front of the others, and the dialog open over it if there is one.
    void bringToFront();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void startUp();
    // Saves the user data file; false (after the error report) when that failed.
    bool saveAtClose();
    void createPages();
    // The undo keys and the notes of the cart's changes.
    void setUpCartHistory();
    // The cart of the last run, once the price list is there; from then on its file
    // follows the cart.
    void restoreCart();
    void hideNote();
    void openNoteLink(const QString &link);
    void startWorker();
    // The line under the price grid: the list's date and when it was last checked.
    void showListAge();
    // Asks the worker to stop and waits for it, at most kWorkerStopWait.
    void stopWorker();

    std::unique_ptr<ProgramSettings> m_settings;
    AppData *m_data = nullptr;

    // Each widget's object name is its member name.
    QTabWidget *m_pages = nullptr;
    QWidget *m_priceTab = nullptr;
    QWidget *m_ordersTab = nullptr;
    QWidget *m_requisitesTab = nullptr;
    QWidget *m_settingsTab = nullptr;
    QWidget *m_aboutTab = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusText = nullptr; // the worker's text
    QLabel *m_noteLabel = nullptr; // a short note of what was just done
    QTimer *m_noteTimer = nullptr;
    CartHistory *m_cartHistory = nullptr;

    RequisitesDialog *m_requisitesDialog = nullptr; // shown by the prompts' editRequisites

    PricePage *m_pricePage = nullptr;
    OrdersPage *m_ordersPage = nullptr;
    RequisitesPage *m_requisitesPage = nullptr;
    SettingsPage *m_settingsPage = nullptr;
    AboutPage *m_aboutPage = nullptr;

    QTimer *m_priceCheckTimer = nullptr; // the next run of the price list alone
    QTimer *m_listAgeTimer = nullptr; // "сегодня" becomes "вчера"
    std::unique_ptr<UpdateWorker> m_worker;
    QPointer<SplashScreen> m_splash;
    bool m_mainCurrencyLocated = false;
    bool m_workerStarted = false;
    int m_waitingHandOvers = 0;
};
