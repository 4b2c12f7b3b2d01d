/*
 * Keeps a line edit and one field of a MemTable's current record in step. The constructor limits
 * input by the field's type and connects the table's change signals to dataChanged. dataChanged
 * reloads the text through show, unless this link is itself writing or holds an unsaved change
 * during editing. userEdited marks the text modified and puts the table into edit state; in
 * OnChange mode it then writes at once through updateRecord. In OnExit mode a focus loss queues
 * exitCheck, which writes after the focus move is over. The event filter refuses characters the
 * field type cannot hold and, when enabled, handles Escape.
 */
#include "app/FieldLink.h"

#include "app/Application.h"
#include "data/MemTable.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

FieldLink::FieldLink(MemTable *table, QStringView field, QLineEdit *edit, Write mode, QObject *parent)
    : QObject(parent), m_table(table), m_field(field.toString()), m_edit(edit), m_mode(mode)
{
    // A field name the table does not know gets no length limit and no character check.
    const int fi = table->fieldIndex(field);
    if (fi >= 0) {
        const FieldDef &def = table->field(fi);
        switch (def.type) {
        case FieldType::String:
            // A string field's size caps the edit's length; a size of 0 or less leaves the length
            // unlimited.
            if (def.size > 0)
                edit->setMaxLength(def.size);
            break;
        case FieldType::Integer:
            m_validChars = QStringLiteral("+-0123456789");
            break;
        case FieldType::Float:
        case FieldType::Currency:
            // The current locale's decimal point is added to the accepted characters, and E or e
            // allows an exponent.
            m_validChars = QStringLiteral("+-0123456789Ee") + QLocale().decimalPoint();
            break;
        default:
            break;
        }
    }

    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &FieldLink::userEdited);
    // Every move, state change, buffer change or row change reloads the edit; dataChanged decides
    // whether a pending user change survives.
    connect(table, &MemTable::modelReset, this, &FieldLink::dataChanged);
    connect(table, &MemTable::currentChanged, this, &FieldLink::dataChanged);
    connect(table, &MemTable::stateChanged, this, &FieldLink::dataChanged);
    connect(table, &MemTable::bufferChanged, this, &FieldLink::dataChanged);
    connect(table, &MemTable::rowChanged, this, &FieldLink::dataChanged);
    connect(table, &MemTable::rowInserted, this, &FieldLink::dataChanged);
    connect(table, &MemTable::rowRemoved, this, &FieldLink::dataChanged);
    // Shows the current value at once, before any signal arrives.
    show();
}

FieldLink::~FieldLink()
{
    if (m_edit)
        m_edit->removeEventFilter(this);
}

void FieldLink::show()
{
    if (!m_edit)
        return;
    // A closed table, or a value that is not valid, shows as empty text.
    const QVariant v = m_table->isOpen() ? m_table->value(m_field) : QVariant();
    m_edit->setText(v.isValid() ? v.toString() : QString());
}

void FieldLink::dataChanged()
{
    // Skips the reload caused by this link's own setValue, which would otherwise replace the text
    // while the user types.
    if (m_writing)
        return;
    // The user's unsaved text survives changes of other fields of the same record.
    if (m_modified && m_table->isEditing())
        return;
    // Reached outside edit state, or with no pending change, so any user text is dropped and the
    // edit shows the field again.
    m_modified = false;
    Application::guarded([this] { show(); });
}

void FieldLink::userEdited()
{
    const bool wasModified = m_modified;
    m_modified = true;
    if (!m_table->isEditing()) {
        // The first change starts editing. If edit() fails, guarded reports the error, the earlier
        // modified flag comes back and the edit shows the field's value again.
        if (!Application::guarded([this] { m_table->edit(); })) {
            m_modified = wasModified;
            show();
            return;
        }
    }
    if (m_mode == Write::OnChange)
        Application::guarded([this] { updateRecord(); });
}

void FieldLink::updateRecord()
{
    // The pending flag is cleared first, so a queued exitCheck that runs after an explicit call
    // does nothing.
    m_exitCheckPending = false;
    if (!m_modified || !m_edit)
        return;
    // A table no longer in edit state has no buffer to write into, so the change is discarded.
    if (!m_table->isEditing()) {
        m_modified = false;
        return;
    }
    const QString text = m_edit->text();
    try {
        // m_writing is on only around setValue, so the change signals fired from inside it do not
        // reload the edit. It is cleared on both paths before the error is rethrown.
        m_writing = true;
        // An empty text is stored as a null value, not as an empty string.
        m_table->setValue(m_field, text.isEmpty() ? QVariant() : QVariant(text));
        m_writing = false;
    } catch (...) {
        m_writing = false;
        m_edit->selectAll();
        m_edit->setFocus(Qt::OtherFocusReason);
        throw;
    }
    // Only a successful write clears the modified flag; after an error the user's text stays and
    // stays marked as modified.
    m_modified = false;
    // Typed-as-you-go edits keep the user's text and cursor; otherwise show what the
    // field made of it.
    if (m_mode == Write::OnExit)
        show();
}

void FieldLink::reset()
{
    m_modified = false;
    m_exitCheckPending = false;
    show();
}

void FieldLink::exitCheck()
{
    // Runs once the focus change that left the edit is over, so that the report and
    // the return of the focus do not fight with it.
    if (!m_exitCheckPending)
        return;
    Application::guarded([this] { updateRecord(); });
}

bool FieldLink::acceptsChar(QChar c) const
{
    // With no character list every character passes; otherwise only characters in the list pass.
    return m_validChars.isEmpty() || m_validChars.contains(c);
}

bool FieldLink::eventFilter(QObject *watched, QEvent *event)
{
    // Events of any object other than the linked edit go through untouched.
    if (watched != m_edit)
        return false;
    // Called from inside Qt's event delivery: an error is reported here and the event
    // is taken, so that nothing unwinds through Qt.
    bool filtered = true;
    Application::guarded([&] { filtered = filterEvent(event); });
    return filtered;
}

bool FieldLink::filterEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape is claimed at ShortcutOverride so that no shortcut bound to Escape takes the key
        // before the KeyPress below reaches the edit.
        if (m_escapeResets && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_escapeResets && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            reset();
            m_edit->selectAll();
            return true;
        }
        const QString text = key->text();
        // Typed text of a writable edit is checked character by character, and key combinations
        // with Ctrl pass unchecked.
        if (!text.isEmpty() && !m_edit->isReadOnly() && !(key->modifiers() & Qt::ControlModifier)) {
            for (QChar c : text) {
                // Control characters (below 0x20, and 0x7f) are not checked. One refused character
                // beeps and swallows the whole key.
                if (c.unicode() >= 0x20 && c.unicode() != 0x7f && !acceptsChar(c)) {
                    Application::beep();
                    return true;
                }
            }
        }
        break;
    }
    case QEvent::FocusOut: {
        // Only a move of the focus inside the window leaves the edit; another window
        // coming to the front (a message box) does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only an OnExit link with a change queues a write. The zero-delay timer makes exitCheck
        // run after the current focus handling returns.
        if (m_mode == Write::OnExit && m_modified && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            m_exitCheckPending = true;
            QTimer::singleShot(0, this, &FieldLink::exitCheck);
        }
        break;
    }
    default:
        break;
    }
    // Any event not taken above goes on to the edit.
    return false;
}
