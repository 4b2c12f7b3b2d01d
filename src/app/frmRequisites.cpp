/*
 * Builds the requisites dialog: seven right-aligned bold labels, each with a line edit, and each
 * edit tied to its Requisites field through a FieldLink when data is given. The first instance
 * constructed registers itself as instance() until it is destroyed. Execute resets every link,
 * centres the dialog on its owner and runs it modally, returning true only for Сохранить.
 */
#include "app/frmRequisites.h"

#include "app/DataBinder.h"
#include "data/dmData.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// The instance() registration: set by the first form constructed and cleared only by that same
// form's destructor.
TRequisitesForm *g_instance = nullptr;

constexpr int kClientWidth = 438;
constexpr int kClientHeight = 230;
constexpr int kEditWidth = 276;
constexpr int kEditHeight = 21;
constexpr int kRightMargin = 12;
constexpr int kTop = 12;
// The vertical distance between rows: the seventh row starts at 12 + 6 x 27 = 174 and ends at 195,
// above the buttons at 199.
constexpr int kRowStep = 27;
constexpr int kLabelGap = 6;

} // namespace

TRequisitesForm::TRequisitesForm(TmData *data, QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("RequisitesForm"));
    setWindowTitle(QStringLiteral("Редактирование реквизитов"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const struct
    {
        const char16_t *label;
        const char *field;
    } rows[] = {
        {u"Наименование юр. лица:", "NAME"},
        {u"Юридический адрес:", "ADDR_YUR"},
        {u"Почтовый адрес:", "ADDR_POST"},
        {u"ИНН:", "INN"},
        {u"КПП:", "KPP"},
        {u"Телефон:", "PHONE"},
        {u"Email:", "EMAIL"},
    };

    // The design places; where the font's letters are wider than the design font's,
    // the edits move right and the window widens so that no label is cut.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    int labelWidth = 0;
    for (const auto &row : rows)
        labelWidth = std::max(labelWidth, boldMetrics.horizontalAdvance(QString::fromUtf16(row.label)) + 2);
    // By design the edits start at 438 - 12 - 276 = 150. They move right only when the widest bold
    // label plus 2 exceeds 138, since a label needs 6 pixels on both sides; for example, a width
    // of 150 gives editX 162 and a window 450 pixels wide.
    const int editX = std::max(kClientWidth - kRightMargin - kEditWidth, kLabelGap + labelWidth + kLabelGap);
    const int clientWidth = editX + kEditWidth + kRightMargin;
    setFixedSize(clientWidth, kClientHeight);

    int top = kTop;
    for (const auto &row : rows) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String("DBEdit_") + QLatin1String(row.field));
        edit->setGeometry(editX, top, kEditWidth, kEditHeight);
        auto *label = new QLabel(QString::fromUtf16(row.label), this);
        label->setFont(bold);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each label spans from the left edge to 6 pixels before its edit and is right-aligned, so
        // its text ends next to the edit.
        label->setGeometry(0, top, editX - kLabelGap, kEditHeight);
        label->setBuddy(edit);
        m_edits.append(edit);
        if (data) {
            m_links.append(
                new FieldLink(data->Requisites, QLatin1String(row.field), edit, FieldLink::Write::OnChange, this));
        }
        top += kRowStep;
    }

    // The buttons sit 6 pixels above the bottom edge and line up with the edits' right edge, with
    // Сохранить 6 pixels left of Отмена.
    const int buttonTop = kClientHeight - 6 - 25;
    const int right = editX + kEditWidth;
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    Button1->setGeometry(right - 75, buttonTop, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Сохранить"), this);
    Button2->setGeometry(right - 75 - 6 - 75, buttonTop, 75, 25);
    Button2->setDefault(true);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    for (int i = 1; i < m_edits.size(); ++i)
        setTabOrder(m_edits.at(i - 1), m_edits.at(i));
    // Tab runs down the edits, then to Сохранить, then to Отмена, left to right across the
    // buttons.
    setTabOrder(m_edits.last(), Button2);
    setTabOrder(Button2, Button1);

    if (!g_instance)
        g_instance = this;
}

TRequisitesForm::~TRequisitesForm()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TRequisitesForm *TRequisitesForm::instance()
{
    return g_instance;
}

bool TRequisitesForm::Execute()
{
    // Done on every call, before the dialog shows; the dialog is also re-centred each time, so it
    // follows wherever the owner's frame now is.
    for (FieldLink *link : std::as_const(m_links))
        link->reset();
    if (QWidget *owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    m_edits.first()->setFocus(Qt::OtherFocusReason);
    return exec() == QDialog::Accepted;
}
