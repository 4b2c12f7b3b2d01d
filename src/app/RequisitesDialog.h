#pragma once

#include <QDialog>
#include <QList>

class FieldLink;
class MemTable;
class QLineEdit;
class QPushButton;
class DataModule;

// The one requisites dialog of the program: edits over the `Requisites` row that is
// being appended or edited. "Сохранить" answers OK, "Отмена" Cancel; the caller
// posts or cancels the row. The edits are named "edit_" and their field.
class RequisitesDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequisitesDialog)

public:
    RequisitesDialog(DataModule *data, QWidget *mainWindow);
    ~RequisitesDialog() override;

    // The instance created at start-up, or nullptr.
    static RequisitesDialog *instance();

    // Shows the dialog modally over the row being appended or edited; true for OK.
    bool editCurrentRow();

private:
    QList<QLineEdit *> m_edits;
    QList<FieldLink *> m_links;
    QPushButton *m_cancelButton = nullptr; // "Отмена"
    QPushButton *m_saveButton = nullptr; // "Сохранить"
};
