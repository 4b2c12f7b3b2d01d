#pragma once

#include <QDialog>
#include <QList>

class FieldLink;
class MemTable;
class QLineEdit;
class QPushButton;
class TmData;

// The one requisites dialog of the program: edits over the `Requisites` row that is
// being appended or edited. "Сохранить" answers OK, "Отмена" Cancel; the caller
// posts or cancels the row. The edits are named "DBEdit_" and their field.
class TRequisitesForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRequisitesForm)

public:
    TRequisitesForm(TmData *data, QWidget *mainWindow);
    ~TRequisitesForm() override;

    // The instance created at start-up, or nullptr.
    static TRequisitesForm *instance();

    // Shows the dialog modally over the row being appended or edited; true for OK.
    bool Execute();

private:
    QList<QLineEdit *> m_edits;
    QList<FieldLink *> m_links;
    QPushButton *Button1 = nullptr; // "Отмена"
    QPushButton *Button2 = nullptr; // "Сохранить"
};
