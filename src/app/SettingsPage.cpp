#include "SettingsPage.h"

#include "Application.h"
#include "DataBinder.h"
#include "dmData.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kRowHeight = 21;
constexpr int kFirstRowTop = 40;
constexpr int kRowStep = 27;
constexpr int kLeftEditX = 56;
constexpr int kRightEditX = 259;
constexpr int kLabelGap = 6;

QLabel *rightAlignedLabel(const QString &text, int editX, int labelLeft, int top, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(labelLeft, top, editX - kLabelGap - labelLeft, kRowHeight);
    return label;
}

QLineEdit *edit(int x, int top, int width, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setGeometry(x, top, width, kRowHeight);
    return e;
}

} // namespace

SettingsPage::SettingsPage(TmData *data, QWidget *parent) : QWidget(parent), m_data(data)
{
    GroupBox3 = new QGroupBox(QStringLiteral("Настройка прокси-сервера"), this);
    GroupBox3->setGeometry(8, 8, 409, 127);

    Label7 = new QLabel(QStringLiteral("Если Вы выходите в Интернет через прокси-сервер, укажите его настройки."),
                        GroupBox3);
    Label7->setWordWrap(true);
    Label7->setGeometry(8, 16, 409 - 16, kFirstRowTop - 16 - 2);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    const int row1 = kFirstRowTop;
    const int row2 = kFirstRowTop + kRowStep;
    Label1 = rightAlignedLabel(QStringLiteral("Адрес:"), kLeftEditX, 4, row1, GroupBox3);
    DBEdit1 = edit(kLeftEditX, row1, 140, GroupBox3);
    Label2 = rightAlignedLabel(QStringLiteral("Порт:"), kRightEditX, kLeftEditX + 144, row1, GroupBox3);
    DBEdit2 = edit(kRightEditX, row1, 53, GroupBox3);
    Label3 = rightAlignedLabel(QStringLiteral("Логин:"), kLeftEditX, 4, row2, GroupBox3);
    DBEdit3 = edit(kLeftEditX, row2, 140, GroupBox3);
    Label4 = rightAlignedLabel(QStringLiteral("Пароль:"), kRightEditX, kLeftEditX + 144, row2, GroupBox3);
    DBEdit4 = edit(kRightEditX, row2, 140, GroupBox3);
    // The password is stored as typed but not shown on screen.
    DBEdit4->setEchoMode(QLineEdit::Password);
    DBEdit2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Label1->setBuddy(DBEdit1);
    Label2->setBuddy(DBEdit2);
    Label3->setBuddy(DBEdit3);
    Label4->setBuddy(DBEdit4);

    Button4 = new QPushButton(QStringLiteral("Отмена"), GroupBox3);
    Button4->setGeometry(409 - 8 - 75, 127 - 8 - 25, 75, 25);
    Button3 = new QPushButton(QStringLiteral("Сохранить"), GroupBox3);
    Button3->setGeometry(Button4->x() - 6 - 75, Button4->y(), 75, 25);
    QFont bold = Button3->font();
    bold.setBold(true);
    Button3->setFont(bold);
    // A focused button answers Enter itself; elsewhere on the page Enter means "Сохранить".
    Button3->setAutoDefault(true);
    Button4->setAutoDefault(true);

    setTabOrder(DBEdit1, DBEdit3);
    setTabOrder(DBEdit3, DBEdit4);
    setTabOrder(DBEdit4, DBEdit2);
    setTabOrder(DBEdit2, Button4);
    setTabOrder(Button4, Button3);

    connect(Button3, &QPushButton::clicked, this, &SettingsPage::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &SettingsPage::Button4Click);

    if (m_data) {
        MemTable *settings = m_data->Settings;
        const std::pair<QLineEdit *, QString> bindings[] = {
            {DBEdit1, QStringLiteral("HOST")},
            {DBEdit2, QStringLiteral("PORT")},
            {DBEdit3, QStringLiteral("LOGIN")},
            {DBEdit4, QStringLiteral("PASS")},
        };
        for (const auto &[e, field] : bindings) {
            auto *link = new FieldLink(settings, field, e, FieldLink::Write::OnExit, this);
            link->setEscapeResets(true);
            m_links.append(link);
        }
    }
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::Button3Click()
{
    if (!m_data)
        return;
    Application::guarded([this] {
        MemTable *settings = m_data->Settings;
        if (!settings->isEditing())
            return;
        // The edits' texts go into the row first; a port that is no number stops here
        // and the row stays in edit.
        for (FieldLink *link : std::as_const(m_links))
            link->updateRecord();
        settings->post();
    });
}

void SettingsPage::Button4Click()
{
    if (!m_data)
        return;
    Application::guarded([this] {
        MemTable *settings = m_data->Settings;
        if (settings->isEditing())
            settings->cancel();
        for (FieldLink *link : std::as_const(m_links))
            link->reset();
    });
}

void SettingsPage::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        Button3Click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
