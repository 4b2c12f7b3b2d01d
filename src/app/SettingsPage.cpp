#include "app/SettingsPage.h"

#include "app/Application.h"
#include "app/FieldLink.h"
#include "data/dmData.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The frame's design size and places; where the font's letters are wider than the
// design font's, the edits' columns move right, the frame widens and grows down so
// that nothing is cut.
constexpr int kFrameWidth = 409;
constexpr int kFrameHeight = 127;
constexpr int kRowHeight = 21;
constexpr int kRowGap = 6;
constexpr int kFirstRow = 40;
constexpr int kLeftEditX = 56;
constexpr int kRightEditX = 259;
constexpr int kEditWidth = 140;
constexpr int kPortWidth = 53;
constexpr int kGap = 6;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QLabel *boldLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit *edit(const char *name, int width, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFixedSize(width, kRowHeight);
    return e;
}

int textWidth(const QLabel *label)
{
    return label->fontMetrics().horizontalAdvance(label->text()) + 2;
}

} // namespace

SettingsPage::SettingsPage(TmData *data, QWidget *parent) : QWidget(parent), m_data(data)
{
    setObjectName(QStringLiteral("SettingsPage"));
    GroupBox3 = new QGroupBox(QStringLiteral("Настройка прокси-сервера"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    Label7 = new QLabel(QStringLiteral("Если Вы выходите в Интернет через прокси-сервер, укажите его настройки."),
                        GroupBox3);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1 = boldLabel(QStringLiteral("Адрес:"), "Label1", GroupBox3);
    Label2 = boldLabel(QStringLiteral("Порт:"), "Label2", GroupBox3);
    Label3 = boldLabel(QStringLiteral("Логин:"), "Label3", GroupBox3);
    Label4 = boldLabel(QStringLiteral("Пароль:"), "Label4", GroupBox3);
    DBEdit1 = edit("DBEdit1", kEditWidth, GroupBox3);
    DBEdit2 = edit("DBEdit2", kPortWidth, GroupBox3);
    DBEdit3 = edit("DBEdit3", kEditWidth, GroupBox3);
    DBEdit4 = edit("DBEdit4", kEditWidth, GroupBox3);
    Button3 = new QPushButton(QStringLiteral("Сохранить"), GroupBox3);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setFixedSize(kButtonWidth, kButtonHeight);
    Button4 = new QPushButton(QStringLiteral("Отмена"), GroupBox3);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setFixedSize(kButtonWidth, kButtonHeight);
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

    // The labels' columns: as wide as the design leaves them, or as their letters need.
    const int leftLabels = std::max(kLeftEditX - kGap - kMargin, std::max(textWidth(Label1), textWidth(Label3)));
    const int leftEditX = kMargin + leftLabels + kGap;
    const int rightLabels = std::max(kRightEditX - kGap - (leftEditX + kEditWidth + kGap),
                                     std::max(textWidth(Label2), textWidth(Label4)) + kMargin - kGap);
    const int rightEditX = leftEditX + kEditWidth + kGap + rightLabels + kGap;
    const int frameWidth = std::max(kFrameWidth, rightEditX + kEditWidth + kMargin);

    // The text over the edits is as high as its wrapped lines, and the first row of
    // edits no higher than the design's.
    const QMargins frameMargins = GroupBox3->contentsMargins();
    const int textTop = frameMargins.top() + 2;
    const int textHeight = Label7->heightForWidth(frameWidth - 2 * kMargin);
    Label7->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Label7->setFixedHeight(std::max(textHeight, kFirstRow - 4 - textTop));
    const int row2 = std::max(kFirstRow, textTop + textHeight + 4) + kRowHeight + kRowGap;
    const int frameHeight = std::max(kFrameHeight, row2 + kRowHeight + kGap + kButtonHeight + kMargin);
    GroupBox3->setFixedSize(frameWidth, frameHeight);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kGap);
    grid->setVerticalSpacing(kRowGap);
    grid->setColumnMinimumWidth(0, leftLabels);
    grid->setColumnMinimumWidth(2, rightLabels);
    grid->setColumnStretch(4, 1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(DBEdit1, 0, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(DBEdit2, 0, 3, Qt::AlignLeft);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(DBEdit3, 1, 1);
    grid->addWidget(Label4, 1, 2);
    grid->addWidget(DBEdit4, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kGap);
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);

    auto *inFrame = new QVBoxLayout(GroupBox3);
    inFrame->setContentsMargins(std::max(0, kMargin - frameMargins.left()), 2,
                                std::max(0, kMargin - frameMargins.right()),
                                std::max(0, kMargin - frameMargins.bottom()));
    inFrame->setSpacing(0);
    inFrame->addWidget(Label7);
    inFrame->addSpacing(4);
    inFrame->addLayout(grid);
    inFrame->addStretch();
    inFrame->addLayout(buttons);

    // The frame 8 pixels in from the page's corner.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(kMargin, kMargin, 0, 0);
    layout->addWidget(GroupBox3, 0, 0);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);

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
