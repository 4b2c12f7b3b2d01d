#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

class MemTable;

// Binds one line edit to one field of a table's current record, the way data-aware
// edits behave: the edit shows the current record (the edit buffer while the table
// is being edited) and follows the table's moves and changes; the user's first
// change puts the table into edit state (which starts a new record in an empty
// table). Keys that the field type cannot hold are refused with a beep.
class FieldLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FieldLink)

public:
    enum class Write {
        OnChange, // every change goes into the field at once
        OnExit, // the text goes into the field when the edit is left or the record posted
    };

    FieldLink(MemTable *table, QStringView field, QLineEdit *edit, Write mode, QObject *parent = nullptr);
    ~FieldLink() override;

    // Escape puts back the field's value and selects the text.
    void setEscapeResets(bool on) { m_escapeResets = on; }

    // Writes a changed text into the field. When the text does not convert, the
    // edit's text is selected, the edit takes the focus and the error is thrown.
    void updateRecord();
    // Shows the field's current value again, dropping the user's change.
    void reset();

    bool isModified() const { return m_modified; }
    QLineEdit *edit() const { return m_edit; }
    const QString &fieldName() const { return m_field; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void dataChanged();
    void userEdited();
    void exitCheck();

private:
    bool filterEvent(QEvent *event);
    void show();
    bool acceptsChar(QChar c) const;

    MemTable *m_table;
    QString m_field;
    QPointer<QLineEdit> m_edit;
    Write m_mode;
    QString m_validChars; // empty: any character
    bool m_modified = false;
    bool m_writing = false;
    bool m_escapeResets = false;
    bool m_exitCheckPending = false;
};
