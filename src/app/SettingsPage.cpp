#include "app/SettingsPage.h"

#include "app/Application.h"
#include "app/DataBinder.h"
#include "data/dmData.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// The frame's design size and places; where the font's letters are wider than the
// design font's, the controls move right and down so that nothing is cut.
constexpr int kFrameWidth = 409;
constexpr int kFrameHeight = 127;
constexpr int kRowHeight = 21;
constexpr int kRowStep = 27;
constexpr int kLeftEditX = 56;
constexpr int kRightEditX = 259;
constexpr int kLabelGap = 6;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

int textWidth(const QLabel *label)
{
    return label->fontMetrics().horizontalAdvance(label->text()) + 2;
}

// Right-aligned so that the label ends kLabelGap pixels left of its edit.
void placeLabel(QLabel *label, const QLineEdit *edit, int left)
{
    label->setGeometry(left, edit->y(), edit->x() - kLabelGap - left, edit->height());
}

} // namespace

SettingsPage::SettingsPage(TmData *data, QWidget *parent) : QWidget(parent), m_data(data)
{
    GroupBox3 = new QGroupBox(QStringLiteral("Настройка прокси-сервера"), this);
    Label7 = new QLabel(QStringLiteral("Если Вы выходите в Интернет через прокси-сервер, укажите его настройки."),
                        GroupBox3);
    Label7->setWordWrap(true);
    Label1 = boldLabel(QStringLiteral("Адрес:"), GroupBox3);
    Label2 = boldLabel(QStringLiteral("Порт:"), GroupBox3);
    Label3 = boldLabel(QStringLiteral("Логин:"), GroupBox3);
    Label4 = boldLabel(QStringLiteral("Пароль:"), GroupBox3);
    DBEdit1 = new QLineEdit(GroupBox3);
    DBEdit2 = new QLineEdit(GroupBox3);
    DBEdit3 = new QLineEdit(GroupBox3);
    DBEdit4 = new QLineEdit(GroupBox3);
    Button3 = new QPushButton(QStringLiteral("Сохранить"), GroupBox3);
    Button4 = new QPushButton(QStringLiteral("Отмена"), GroupBox3);
    QFont bold = Button3->font();
    bold.setBold(true);
    Button3->setFont(bold);

    // The password is stored as typed but not shown on screen.
    DBEdit4->setEchoMode(QLineEdit::Password);
    DBEdit2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setBuddy(DBEdit1);
    Label2->setBuddy(DBEdit2);
    Label3->setBuddy(DBEdit3);
    Label4->setBuddy(DBEdit4);

    // Geometry: the design places, widened only where the letters need it.
    const int leftEditX = std::max(kLeftEditX, kMargin + std::max(textWidth(Label1), textWidth(Label3)) + kLabelGap);
    const int rightEditX =
        std::max(kRightEditX, leftEditX + 140 + kMargin + std::max(textWidth(Label2), textWidth(Label4)) + kLabelGap);
    const int frameWidth = std::max(kFrameWidth, rightEditX + 140 + kMargin);
    const int textTop = GroupBox3->contentsMargins().top() + 2;
    const int textHeight = Label7->heightForWidth(frameWidth - 2 * kMargin);
    Label7->setGeometry(kMargin, textTop, frameWidth - 2 * kMargin, textHeight);
    const int row1 = std::max(40, textTop + textHeight + 4);
    const int row2 = row1 + kRowStep;
    DBEdit1->setGeometry(leftEditX, row1, 140, kRowHeight);
    DBEdit2->setGeometry(rightEditX, row1, 53, kRowHeight);
    DBEdit3->setGeometry(leftEditX, row2, 140, kRowHeight);
    DBEdit4->setGeometry(rightEditX, row2, 140, kRowHeight);
    placeLabel(Label1, DBEdit1, 2);
    placeLabel(Label3, DBEdit3, 2);
    placeLabel(Label2, DBEdit2, leftEditX + 142);
    placeLabel(Label4, DBEdit4, leftEditX + 142);
    const int frameHeight = std::max(kFrameHeight, row2 + kRowHeight + 6 + kButtonHeight + kMargin);
    const int buttonTop = frameHeight - kMargin - kButtonHeight;
    Button4->setGeometry(frameWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    Button3->setGeometry(Button4->x() - 6 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    GroupBox3->setGeometry(kMargin, kMargin, frameWidth, frameHeight);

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
