/*
 * editRequisitesRow opens a row of the requisites table for appending or editing, asks Prompts to
 * edit it and posts it only on a true answer, cancelling the row otherwise or on an exception. The
 * dialog has one labelled line edit per requisite, each linked to the user's requisites table by a
 * FieldLink that writes on every change. ИНН, КПП and Email also get a RequisitesCheck function,
 * whose problem text shows as a warning icon inside the edit and a note under it. Checks run when
 * the dialog opens, when a checked edit loses focus, on each change while it is marked, and for
 * all fields on save.
 */
#include "app/RequisitesDialog.h"

#include "app/FieldLink.h"
#include "app/Look.h"
#include "data/Prompts.h"
#include "data/RequisitesCheck.h"
#include "data/UserData.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The design: a 438×230 client area, edits 276×21 in rows 27 pixels apart, the
// labels' column at least 138 wide; where the font's letters are wider than the
// design font's, the labels' column and the window widen so that no label is cut.
constexpr int kLabelColumn = 138;
constexpr int kEditWidth = 276;
constexpr int kEditHeight = 21;
// The outer margins are kLabelGap on the left, kTop, kRightMargin and kBottom; kButtonGap
// separates the grid from the button row.
constexpr int kRightMargin = 12;
constexpr int kTop = 12;
constexpr int kRowGap = 6;
constexpr int kLabelGap = 6;
constexpr int kButtonGap = 4;
constexpr int kBottom = 6;

} // namespace

bool editRequisitesRow(MemTable &requisites, Prompts &prompts, RequisitesEdit how)
{
    if (how == RequisitesEdit::Append)
        requisites.append();
    else
        requisites.edit(); // an empty table starts a new row
    bool save = false;
    try {
        // If the editor throws, the row is cancelled before rethrowing, so the table does not stay
        // in append or edit mode.
        save = prompts.editRequisites(requisites);
    } catch (...) {
        requisites.cancel();
        throw;
    }
    if (!save) {
        requisites.cancel();
        return false;
    }
    requisites.post();
    return true;
}

RequisitesDialog::RequisitesDialog(UserData *user, QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("requisitesDialog"));
    setWindowTitle(QStringLiteral("Редактирование реквизитов"));
    // A fixed font keeps the design's pixel sizes meaningful; the label widths below are still
    // measured in it.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const struct
    {
        const char16_t *label;
        QStringView field;
        // Null means the field is not checked. Otherwise the function returns an empty text when
        // the value is fine and the problem text when it is not.
        QString (*problem)(const QString &);
    } rows[] = {
        {u"Наименование юр. лица:", RequisitesField::Name, nullptr},
        {u"Юридический адрес:", RequisitesField::LegalAddress, nullptr},
        {u"Почтовый адрес:", RequisitesField::PostalAddress, nullptr},
        {u"ИНН:", RequisitesField::Inn, RequisitesCheck::innProblem},
        {u"КПП:", RequisitesField::Kpp, RequisitesCheck::kppProblem},
        {u"Телефон:", RequisitesField::Phone, nullptr},
        {u"Email:", RequisitesField::Email, RequisitesCheck::emailProblem},
    };

    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    int labelWidth = kLabelColumn;
    // The label column is as wide as the widest bold label plus 2 pixels, but never narrower than
    // 138.
    for (const auto &row : rows)
        labelWidth = std::max(labelWidth, boldMetrics.horizontalAdvance(QString::fromUtf16(row.label)) + 2);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kLabelGap);
    grid->setVerticalSpacing(kRowGap);
    grid->setColumnMinimumWidth(0, labelWidth);
    int r = 0;
    for (const auto &row : rows) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String("edit_") + row.field);
        edit->setFixedSize(kEditWidth, kEditHeight);
        auto *label = new QLabel(QString::fromUtf16(row.label), this);
        label->setFont(bold);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        ++r;
        m_edits.append(edit);
        // Without a user no FieldLink is made, and the edits are tied to no table.
        if (user)
            m_links.append(new FieldLink(&user->requisites(), row.field, edit, FieldLink::Write::OnChange, this));
        if (!row.problem)
            continue;
        // The note's row stays empty, and takes no room, while the field is fine.
        auto *note = new QLabel(this);
        note->setObjectName(QLatin1String("note_") + row.field);
        note->setWordWrap(true);
        note->setMaximumWidth(kEditWidth);
        note->hide();
        grid->addWidget(note, r, 1);
        ++r;
        auto *mark = new QAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QString(), edit);
        mark->setObjectName(QLatin1String("mark_") + row.field);
        edit->addAction(mark, QLineEdit::TrailingPosition);
        mark->setVisible(false);
        m_checked.append({edit, row.problem, mark, note});
        // The lambda keeps the index, not a reference into m_checked, because later appends in
        // this loop can move the elements.
        const qsizetype at = m_checked.size() - 1;
        // Checked once the field is left (eventFilter), and again with every change while
        // it is marked, so that a mark goes as soon as the text is right.
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this, at] {
            if (m_checked[at].mark->isVisible())
                check(m_checked[at]);
        });
    }

    m_cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedSize(75, 25);
    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setFixedSize(75, 25);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &RequisitesDialog::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLabelGap, kTop, kRightMargin, kBottom);
    layout->setSpacing(kButtonGap);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // SetFixedSize gives the dialog exactly the layout's size hint and keeps it unresizable; the
    // dialog grows and shrinks as notes show and hide.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The size is known before the dialog is first placed.
    layout->activate();

    // Tab goes down the edits in row order, then to "Сохранить", then to "Отмена".
    for (int i = 1; i < m_edits.size(); ++i)
        setTabOrder(m_edits.at(i - 1), m_edits.at(i));
    setTabOrder(m_edits.last(), m_saveButton);
    setTabOrder(m_saveButton, m_cancelButton);
}

RequisitesDialog::~RequisitesDialog() = default;

// The dialog object is reused. Each opening resets every link, centres the dialog on the owner's
// frame and checks all fields again. It returns true only when save accepted the dialog.
bool RequisitesDialog::editCurrentRow()
{
    for (FieldLink *link : std::as_const(m_links))
        link->reset();
    if (QWidget *owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    // A stored card at fault shows it at once; its values stay as they are.
    for (Checked &checked : m_checked)
        check(checked);
    m_edits.first()->setFocus(Qt::OtherFocusReason);
    return exec() == QDialog::Accepted;
}

bool RequisitesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed only on checked edits; the loop finds the entry for the edit that
    // lost focus. The event is always passed on, so the focus change itself goes ahead.
    if (event->type() == QEvent::FocusOut) {
        for (Checked &checked : m_checked) {
            if (checked.edit == watched)
                check(checked);
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool RequisitesDialog::check(Checked &checked)
{
    // The same problem text goes to the mark, the edit's tooltip, the accessible description and
    // the note, so an empty text clears all of them at once.
    const QString problem = checked.problem(checked.edit->text());
    const bool fine = problem.isEmpty();
    checked.mark->setVisible(!fine);
    checked.mark->setToolTip(problem);
    checked.edit->setToolTip(problem);
    checked.edit->setAccessibleDescription(problem);
    checked.note->setText(problem);
    // In the look of the moment: the look can change between two openings.
    QPalette notePalette = checked.note->palette();
    notePalette.setColor(QPalette::WindowText, Look::fault());
    checked.note->setPalette(notePalette);
    checked.note->setVisible(!fine);
    return fine;
}

void RequisitesDialog::save()
{
    Checked *first = nullptr;
    for (Checked &checked : m_checked) {
        // Every field is checked, not just up to the first failure, so all marks and notes are
        // current. The first failing field is kept for the focus.
        if (!check(checked) && !first)
            first = &checked;
    }
    if (first) {
        // The card is the user's: it is saved as typed if they say so.
        QMessageBox box(QMessageBox::Warning, windowTitle(), QStringLiteral("Сохранить с ошибками?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("saveWithErrorsBox"));
        QStringList reasons;
        // Marks were just set by the checks above, so the visible ones are exactly the fields that
        // failed now, and their notes give the reasons in row order.
        for (const Checked &checked : std::as_const(m_checked)) {
            if (checked.mark->isVisible())
                reasons.append(checked.note->text());
        }
        box.setInformativeText(reasons.join(u'\n'));
        box.setDefaultButton(QMessageBox::No);
        // Any answer but Yes keeps the dialog open, with the first failing edit focused and its
        // text selected.
        if (box.exec() != QMessageBox::Yes) {
            first->edit->setFocus(Qt::OtherFocusReason);
            first->edit->selectAll();
            return;
        }
    }
    accept();
}
