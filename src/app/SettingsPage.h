#pragma once

#include <QList>
#include <QWidget>

class FieldLink;
class ProgramSettings;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class UserData;

// The proxy server settings: four edits over the one row of `Settings`, saved or
// dropped with "Сохранить" and "Отмена". Below them the program's look ("Оформление"),
// applied at once and remembered in settings.ini.
class SettingsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    // The proxy edits bind to `user`'s Settings row; without `user` they bind to nothing.
    explicit SettingsPage(UserData *user, QWidget *parent = nullptr);
    ~SettingsPage() override;

    // Where the chosen look is remembered; the page shows the look in use either way.
    void setProgramSettings(ProgramSettings *settings) { m_programSettings = settings; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void saveSettings();
    void dropChanges();
    void chooseLook();

private:
    // The construction's steps, in this order.
    void createControls();
    void layOutFrame(); // sizes the frame: it grows with wider letters
    void fillFrame(int leftLabels, int rightLabels); // the frame's rows and buttons
    void setUpKeys(); // tab order, Enter, the buttons' slots
    void bindFields(); // the edits over the row of `Settings`

    UserData *m_user;
    ProgramSettings *m_programSettings = nullptr;
    QList<FieldLink *> m_links;

    QGroupBox *m_proxyBox = nullptr;
    QLabel *m_proxyHint = nullptr;
    QLabel *m_hostLabel = nullptr;
    QLabel *m_portLabel = nullptr;
    QLabel *m_loginLabel = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_proxyHostEdit = nullptr; // HOST
    QLineEdit *m_proxyPortEdit = nullptr; // PORT
    QLineEdit *m_proxyLoginEdit = nullptr; // LOGIN
    QLineEdit *m_proxyPasswordEdit = nullptr; // PASS
    QPushButton *m_saveButton = nullptr; // "Сохранить"
    QPushButton *m_cancelButton = nullptr; // "Отмена"
    QGroupBox *m_lookBox = nullptr; // "Оформление"
    QRadioButton *m_lightLookButton = nullptr; // "Светлое"
    QRadioButton *m_darkLookButton = nullptr; // "Тёмное"
};
