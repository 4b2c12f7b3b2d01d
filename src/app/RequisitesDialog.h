#pragma once

#include <QDialog>
#include <QList>

class FieldLink;
class MemTable;
class Prompts;
class QLineEdit;
class QPushButton;
class UserData;

// How a requisites row comes to the dialog.
enum class RequisitesEdit { Append, EditCurrent };

// The one way the user appends or changes a requisites row, called by the windows: appends
// a row to `requisites` or puts its current row into edit, shows the requisites dialog
// over it (prompts.editRequisites), then posts the row for "Сохранить" or cancels it for
// "Отмена" (or an error). True when the row was posted. Tables never open the dialog
// themselves.
bool editRequisitesRow(MemTable &requisites, Prompts &prompts, RequisitesEdit how);

// The requisites dialog of the main window: edits over the `Requisites` row that is
// being appended or edited. "Сохранить" answers OK, "Отмена" Cancel; the caller
// posts or cancels the row. The edits are named "edit_" and their field.
class RequisitesDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequisitesDialog)

public:
    // The edits bind to `user`'s Requisites; without `user` they bind to nothing.
    RequisitesDialog(UserData *user, QWidget *mainWindow);
    ~RequisitesDialog() override;

    // Shows the dialog modally over the row being appended or edited; true for OK.
    bool editCurrentRow();

private:
    QList<QLineEdit *> m_edits;
    QList<FieldLink *> m_links;
    QPushButton *m_cancelButton = nullptr; // "Отмена"
    QPushButton *m_saveButton = nullptr; // "Сохранить"
};
