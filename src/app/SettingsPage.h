#pragma once

#include <QList>
#include <QWidget>

class FieldLink;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TmData;

// The proxy server settings: four edits over the one row of `Settings`, saved or
// dropped with "Сохранить" and "Отмена".
class SettingsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    explicit SettingsPage(TmData *data, QWidget *parent = nullptr);
    ~SettingsPage() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void Button3Click();
    void Button4Click();

private:
    TmData *m_data;
    QList<FieldLink *> m_links;

    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *DBEdit1 = nullptr; // HOST
    QLineEdit *DBEdit2 = nullptr; // PORT
    QLineEdit *DBEdit3 = nullptr; // LOGIN
    QLineEdit *DBEdit4 = nullptr; // PASS
    QPushButton *Button3 = nullptr; // "Сохранить"
    QPushButton *Button4 = nullptr; // "Отмена"
};
