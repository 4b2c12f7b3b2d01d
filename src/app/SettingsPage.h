#pragma once

#include <QList>
#include <QWidget>

class FieldLink;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class UserData;

// The proxy server settings: four edits over the one row of `Settings`, saved or
// dropped with "Сохранить" and "Отмена".
class SettingsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    // The proxy edits bind to `user`'s Settings row; without `user` they bind to nothing.
    explicit SettingsPage(UserData *user, QWidget *parent = nullptr);
    ~SettingsPage() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void saveSettings();
    void dropChanges();

private:
    // The construction's steps, in this order.
    void createControls();
    void layOutFrame(); // sizes the frame: it grows with wider letters
    void fillFrame(int leftLabels, int rightLabels); // the frame's rows and buttons
    void setUpKeys(); // tab order, Enter, the buttons' slots
    void bindFields(); // the edits over the row of `Settings`

    UserData *m_user;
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
};
