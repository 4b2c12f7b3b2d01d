/*
 * Implements the prompts with Qt widgets. The message box, the confirmation and the overwrite
 * question all go through runBox, which runs a modal QMessageBox and returns the button pressed;
 * fromQt turns that button into a Prompts answer. The save dialog turns "name|pattern" filters
 * into Qt's form, keeps the default extension in step with the chosen filter and reports which
 * filter was used. Editing requisites and notes about saved files are passed to functions
 * installed later, and do nothing useful until then.
 */
#include "app/WidgetPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

QMessageBox::Icon toQtIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    // None gets no icon, and so does any value not listed above.
    case Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

Prompts::Answer fromQt(int result)
{
    switch (result) {
    case QMessageBox::Yes:
        return Prompts::Answer::Yes;
    case QMessageBox::No:
        return Prompts::Answer::No;
    case QMessageBox::Ok:
        return Prompts::Answer::Ok;
    // Any other result, such as a box closed without Yes, No or Ok, counts as Cancel.
    default:
        return Prompts::Answer::Cancel;
    }
}

QWidget *dialogParent()
{
    // QApplication::activeWindow is null when no window of the program is active, and the box then
    // has no owner.
    return QApplication::activeWindow();
}

int runBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // exec blocks until the box is closed and returns the standard button that ended it.
    return box.exec();
}

} // namespace

Prompts::Answer WidgetPrompts::messageBox(const QString &text, const QString &caption, Icon icon, Buttons buttons)
{
    const bool yesNo = buttons == Buttons::YesNo;
    // The second delete question is a system box without an owner; the others
    // sit over the active window.
    QWidget *parent = caption.isEmpty() ? dialogParent() : nullptr;
    // An empty caption is replaced by the program's title. A Yes/No box starts on Yes; any other
    // box has a single Ok.
    const int result = runBox(parent, toQtIcon(icon), caption.isEmpty() ? appTitle() : caption, text,
                              yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                              yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    return fromQt(result);
}

Prompts::Answer WidgetPrompts::confirm(const QString &text)
{
    // Yes is the default button, so Enter confirms.
    return fromQt(runBox(dialogParent(), QMessageBox::Question, QStringLiteral("Подтверждение"), text,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes));
}

QString WidgetPrompts::toQtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are taken in pairs; an odd last part is ignored. For example,
    // "RTF|*.rtf;*.doc|Text|*.txt" gives "RTF (*.rtf *.doc);;Text (*.txt)". Semicolons become
    // spaces because Qt separates patterns with spaces.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append(parts.at(i) + QStringLiteral(" (") +
                       QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')'));
    return entries.join(QStringLiteral(";;"));
}

QString WidgetPrompts::saveFileName(const QString &filter, const QString &initialName)
{
    int type = 0;
    // The filter index is not wanted here and is dropped.
    return saveFileNameOfType(filter, initialName, type);
}

QString WidgetPrompts::saveFileNameOfType(const QString &filter, const QString &initialName, int &type)
{
    // The dialog asks before replacing an existing file (QFileDialog's default),
    // offers no read-only choice and can be resized.
    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString qtFilter = toQtFilter(filter);
    dialog.setNameFilter(qtFilter);
    // A name typed without an extension gets the one of the chosen filter.
    auto suffixOf = [](const QString &nameFilter) {
        const qsizetype star = nameFilter.indexOf(QStringLiteral("*."));
        if (star < 0)
            return QString();
        // For example, "RTF (*.rtf *.doc)" gives "rtf *.doc)", which is cut at the space to "rtf".
        // "*.*" gives an empty suffix, so no extension is added.
        QString suffix = nameFilter.mid(star + 2);
        for (qsizetype i = 0; i < suffix.size(); ++i) {
            if (!suffix.at(i).isLetterOrNumber()) {
                suffix.truncate(i);
                break;
            }
        }
        return suffix;
    };
    // The dialog opens on the first filter, so its suffix applies first.
    dialog.setDefaultSuffix(suffixOf(qtFilter.section(QStringLiteral(";;"), 0, 0)));
    // The dialog is the context object, so the connection ends with the dialog and the captured
    // reference is not used after it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString &chosen) { dialog.setDefaultSuffix(suffixOf(chosen)); });
    dialog.setSizeGripEnabled(true);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // A filter not found in the list gives -1, which becomes 0. `type` is set only when the dialog
    // is accepted.
    type = std::max(0, int(qtFilter.split(QStringLiteral(";;")).indexOf(dialog.selectedNameFilter())));
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

bool WidgetPrompts::confirmOverwrite(const QString &path)
{
    const QString text =
        QStringLiteral("%1 уже существует.\nВы хотите заменить его?").arg(QDir::toNativeSeparators(path));
    // No is the default button, so Enter does not replace the file; only Yes returns true.
    return runBox(dialogParent(), QMessageBox::Warning, QStringLiteral("Подтвердить сохранение"), text,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void WidgetPrompts::fileSaved(const QString &path)
{
    if (m_savedNotifier)
        m_savedNotifier(path);
}

bool WidgetPrompts::editRequisites(MemTable &requisites)
{
    return m_requisitesEditor ? m_requisitesEditor(requisites) : false;
}
