#include "app/RequisitesDialog.h"

#include "app/FieldLink.h"
#include "data/Prompts.h"
#include "data/UserData.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The design: a 438×230 client area, edits 276×21 in rows 27 pixels apart, the
// labels' column at least 138 wide; where the font's letters are wider than the
// design font's, the labels' column and the window widen so that no label is cut.
constexpr int kLabelColumn = 138;
constexpr int kEditWidth = 276;
constexpr int kEditHeight = 21;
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
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const struct
    {
        const char16_t *label;
        QStringView field;
    } rows[] = {
        {u"Наименование юр. лица:", RequisitesField::Name},
        {u"Юридический адрес:", RequisitesField::LegalAddress},
        {u"Почтовый адрес:", RequisitesField::PostalAddress},
        {u"ИНН:", RequisitesField::Inn},
        {u"КПП:", RequisitesField::Kpp},
        {u"Телефон:", RequisitesField::Phone},
        {u"Email:", RequisitesField::Email},
    };

    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    int labelWidth = kLabelColumn;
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
        if (user)
            m_links.append(new FieldLink(&user->requisites(), row.field, edit, FieldLink::Write::OnChange, this));
    }

    m_cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedSize(75, 25);
    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setFixedSize(75, 25);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &QDialog::accept);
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
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The size is known before the dialog is first placed.
    layout->activate();

    for (int i = 1; i < m_edits.size(); ++i)
        setTabOrder(m_edits.at(i - 1), m_edits.at(i));
    setTabOrder(m_edits.last(), m_saveButton);
    setTabOrder(m_saveButton, m_cancelButton);
}

RequisitesDialog::~RequisitesDialog() = default;

bool RequisitesDialog::editCurrentRow()
{
    for (FieldLink *link : std::as_const(m_links))
        link->reset();
    if (QWidget *owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    m_edits.first()->setFocus(Qt::OtherFocusReason);
    return exec() == QDialog::Accepted;
}
