#pragma once

#include <QDialog>
#include <QList>

class FieldLink;
class MemTable;
class Prompts;
class QAction;
class QLabel;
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
// ИНН, КПП and e-mail are checked once filled (RequisitesCheck): a field at fault
// shows a warning sign, its reason as tooltip and accessible description, and a
// note under it ("note_" and its field); "Сохранить" then asks "Сохранить с
// ошибками?", No by default. The row is saved as typed when the answer is Yes.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A checked edit with its mark and note.
    struct Checked
    {
        QLineEdit *edit = nullptr;
        QString (*problem)(const QString &) = nullptr;
        QAction *mark = nullptr; // the warning sign inside the edit
        QLabel *note = nullptr; // the reason under the edit
    };

    // Checks the edit and shows or clears its mark; true when it is fine.
    bool check(Checked &checked);
    // Checks every field and, when one is at fault, asks whether to save anyway.
    void save();

    QList<QLineEdit *> m_edits;
    QList<Checked> m_checked;
    QList<FieldLink *> m_links;
    QPushButton *m_cancelButton = nullptr; // "Отмена"
    QPushButton *m_saveButton = nullptr; // "Сохранить"
};
