/*
 * Builds the settings page: a proxy frame of four labelled edits with "Сохранить" and "Отмена",
 * and under it a look box with two radio buttons. The constructor runs createControls,
 * layOutFrame, setUpKeys and bindFields in that order. The layout steps measure the labels in
 * their fonts, so the frame keeps its design size when the letters fit and grows only when they do
 * not. The edits are bound to the Settings row through FieldLink objects kept in m_links: saving
 * pushes them into the row before posting, and dropping resets them after cancelling. The chosen
 * look takes effect on toggling and is written to ProgramSettings when one was set.
 */
#include "app/SettingsPage.h"

#include "app/AppLog.h"
#include "app/Application.h"
#include "app/FieldLink.h"
#include "app/Look.h"
#include "data/ProgramSettings.h"
#include "data/UserData.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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
// Positions are measured from the frame's top-left corner. kFirstRow is the top of the host and
// port row, and kLeftEditX and kRightEditX are the left edges of the two edit columns.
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
    // The label's text advance in its own bold font plus 2 pixels of slack; layOutFrame compares
    // this width with the design's label columns.
    return label->fontMetrics().horizontalAdvance(label->text()) + 2;
}

} // namespace

SettingsPage::SettingsPage(UserData *user, QWidget *parent) : QWidget(parent), m_user(user)
{
    setObjectName(QStringLiteral("SettingsPage"));
    createControls();
    layOutFrame();
    setUpKeys();
    bindFields();
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::createControls()
{
    m_proxyBox = new QGroupBox(QStringLiteral("Настройка прокси-сервера"), this);
    m_proxyBox->setObjectName(QStringLiteral("proxyBox"));
    m_proxyHint = new QLabel(QStringLiteral("Если Вы выходите в Интернет через прокси-сервер, укажите его настройки."),
                             m_proxyBox);
    m_proxyHint->setObjectName(QStringLiteral("proxyHint"));
    m_proxyHint->setWordWrap(true);
    m_proxyHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hostLabel = boldLabel(QStringLiteral("Адрес:"), "hostLabel", m_proxyBox);
    m_portLabel = boldLabel(QStringLiteral("Порт:"), "portLabel", m_proxyBox);
    m_loginLabel = boldLabel(QStringLiteral("Логин:"), "loginLabel", m_proxyBox);
    m_passwordLabel = boldLabel(QStringLiteral("Пароль:"), "passwordLabel", m_proxyBox);
    m_proxyHostEdit = edit("proxyHostEdit", kEditWidth, m_proxyBox);
    m_proxyPortEdit = edit("proxyPortEdit", kPortWidth, m_proxyBox);
    m_proxyLoginEdit = edit("proxyLoginEdit", kEditWidth, m_proxyBox);
    m_proxyPasswordEdit = edit("proxyPasswordEdit", kEditWidth, m_proxyBox);
    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), m_proxyBox);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setFixedSize(kButtonWidth, kButtonHeight);
    m_cancelButton = new QPushButton(QStringLiteral("Отмена"), m_proxyBox);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedSize(kButtonWidth, kButtonHeight);
    QFont bold = m_saveButton->font();
    bold.setBold(true);
    m_saveButton->setFont(bold);

    // The password is stored as typed but not shown on screen.
    m_proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    m_proxyPortEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_hostLabel->setBuddy(m_proxyHostEdit);
    m_portLabel->setBuddy(m_proxyPortEdit);
    m_loginLabel->setBuddy(m_proxyLoginEdit);
    m_passwordLabel->setBuddy(m_proxyPasswordEdit);

    m_lookBox = new QGroupBox(QStringLiteral("Оформление"), this);
    m_lookBox->setObjectName(QStringLiteral("lookBox"));
    m_lightLookButton = new QRadioButton(QStringLiteral("Светлое"), m_lookBox);
    m_lightLookButton->setObjectName(QStringLiteral("lightLookButton"));
    m_darkLookButton = new QRadioButton(QStringLiteral("Тёмное"), m_lookBox);
    m_darkLookButton->setObjectName(QStringLiteral("darkLookButton"));
    (Look::current() == Look::Kind::Dark ? m_darkLookButton : m_lightLookButton)->setChecked(true);
    auto *looks = new QHBoxLayout(m_lookBox);
    looks->addWidget(m_lightLookButton);
    looks->addWidget(m_darkLookButton);
    looks->addStretch();
}

void SettingsPage::layOutFrame()
{
    // The labels' columns: as wide as the design leaves them, or as their letters need.
    const int leftLabels =
        std::max(kLeftEditX - kGap - kMargin, std::max(textWidth(m_hostLabel), textWidth(m_loginLabel)));
    const int leftEditX = kMargin + leftLabels + kGap;
    // A wider left label shrinks the right label column first. Left labels 60 pixels wide give
    // leftEditX 74 and rightLabels 259 − 6 − 220 = 33, which keeps rightEditX at 259 as long as
    // the right labels need 33 pixels or less.
    const int rightLabels = std::max(kRightEditX - kGap - (leftEditX + kEditWidth + kGap),
                                     std::max(textWidth(m_portLabel), textWidth(m_passwordLabel)) + kMargin - kGap);
    const int rightEditX = leftEditX + kEditWidth + kGap + rightLabels + kGap;
    const int frameWidth = std::max(kFrameWidth, rightEditX + kEditWidth + kMargin);

    // The text over the edits is as high as its wrapped lines, and the first row of
    // edits no higher than the design's.
    const QMargins frameMargins = m_proxyBox->contentsMargins();
    const int textTop = frameMargins.top() + 2;
    // The hint wraps to the frame's inner width, 8 pixels in from each side.
    const int textHeight = m_proxyHint->heightForWidth(frameWidth - 2 * kMargin);
    // Ignored horizontally so the unwrapped text's length cannot widen the frame; its height is
    // fixed to what the wrap needs.
    m_proxyHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Padding a short hint up to kFirstRow − 4 − textTop puts the grid, 4 pixels under the hint,
    // at kFirstRow.
    m_proxyHint->setFixedHeight(std::max(textHeight, kFirstRow - 4 - textTop));
    // row2 is the top of the login and password row: 40 + 21 + 6 = 67 when the hint fits, and
    // lower by as many pixels as the hint overflows.
    const int row2 = std::max(kFirstRow, textTop + textHeight + 4) + kRowHeight + kRowGap;
    // With row2 = 67 the frame needs 67 + 21 + 6 + 25 + 8 = 127, the design height; a taller hint
    // grows the frame by the same amount.
    const int frameHeight = std::max(kFrameHeight, row2 + kRowHeight + kGap + kButtonHeight + kMargin);
    m_proxyBox->setFixedSize(frameWidth, frameHeight);
    fillFrame(leftLabels, rightLabels);

    // The frame 8 pixels in from the page's corner.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(kMargin, kMargin, 0, 0);
    layout->addWidget(m_proxyBox, 0, 0);
    // The look box takes the proxy frame's width so that the two boxes line up.
    m_lookBox->setFixedWidth(frameWidth);
    layout->addWidget(m_lookBox, 1, 0);
    // Stretching the empty row 2 and column 1 keeps both boxes at the page's top-left instead of
    // spreading them over the page.
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(1, 1);
}

void SettingsPage::fillFrame(int leftLabels, int rightLabels)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kGap);
    grid->setVerticalSpacing(kRowGap);
    // The minimum widths carry layOutFrame's measured label columns so that the edits land at the
    // computed x positions; column 4 takes all the spare width.
    grid->setColumnMinimumWidth(0, leftLabels);
    grid->setColumnMinimumWidth(2, rightLabels);
    grid->setColumnStretch(4, 1);
    grid->addWidget(m_hostLabel, 0, 0);
    grid->addWidget(m_proxyHostEdit, 0, 1);
    grid->addWidget(m_portLabel, 0, 2);
    // Column 3 also holds the 140-pixel password edit, so the 53-pixel port edit is pinned to the
    // column's left edge.
    grid->addWidget(m_proxyPortEdit, 0, 3, Qt::AlignLeft);
    grid->addWidget(m_loginLabel, 1, 0);
    grid->addWidget(m_proxyLoginEdit, 1, 1);
    grid->addWidget(m_passwordLabel, 1, 2);
    grid->addWidget(m_proxyPasswordEdit, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kGap);
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cancelButton);

    const QMargins frameMargins = m_proxyBox->contentsMargins();
    auto *inFrame = new QVBoxLayout(m_proxyBox);
    // Each margin is 8 minus the group box's own margin, clamped at zero, so the content sits 8
    // pixels in from the frame when the box's margins are smaller. The top of 2 matches the +2 in
    // textTop in layOutFrame.
    inFrame->setContentsMargins(std::max(0, kMargin - frameMargins.left()), 2,
                                std::max(0, kMargin - frameMargins.right()),
                                std::max(0, kMargin - frameMargins.bottom()));
    inFrame->setSpacing(0);
    inFrame->addWidget(m_proxyHint);
    inFrame->addSpacing(4);
    inFrame->addLayout(grid);
    // The stretch sends the buttons to the frame's bottom when the frame is taller than its rows.
    inFrame->addStretch();
    inFrame->addLayout(buttons);
}

void SettingsPage::setUpKeys()
{
    // A focused button answers Enter itself; elsewhere on the page Enter means "Сохранить".
    m_saveButton->setAutoDefault(true);
    m_cancelButton->setAutoDefault(true);

    // Tab goes down the left column, then from the password edit up to the port edit, then to
    // Cancel before Save, and on to the look box.
    setTabOrder(m_proxyHostEdit, m_proxyLoginEdit);
    setTabOrder(m_proxyLoginEdit, m_proxyPasswordEdit);
    setTabOrder(m_proxyPasswordEdit, m_proxyPortEdit);
    setTabOrder(m_proxyPortEdit, m_cancelButton);
    setTabOrder(m_cancelButton, m_saveButton);
    setTabOrder(m_saveButton, m_lightLookButton);

    connect(m_saveButton, &QPushButton::clicked, this, &SettingsPage::saveSettings);
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsPage::dropChanges);
    // Only the light button is connected: in the exclusive pair, any change toggles it on or off,
    // and chooseLook reads the dark button to learn which one is checked.
    connect(m_lightLookButton, &QRadioButton::toggled, this, &SettingsPage::chooseLook);
}

void SettingsPage::bindFields()
{
    // Without a user no links are made and m_links stays empty; saveSettings and dropChanges then
    // return at once.
    if (m_user) {
        MemTable *settings = &m_user->settings();
        const std::pair<QLineEdit *, QStringView> bindings[] = {
            {m_proxyHostEdit, SettingsField::Host},
            {m_proxyPortEdit, SettingsField::Port},
            {m_proxyLoginEdit, SettingsField::Login},
            {m_proxyPasswordEdit, SettingsField::Password},
        };
        for (const auto &[e, field] : bindings) {
            // Each link is set to write on exit (Write::OnExit) and to reset on Escape. The list
            // keeps the links for the save and drop buttons.
            auto *link = new FieldLink(settings, field, e, FieldLink::Write::OnExit, this);
            link->setEscapeResets(true);
            m_links.append(link);
        }
    }
}

void SettingsPage::saveSettings()
{
    if (!m_user)
        return;
    Application::guarded([this] {
        MemTable *settings = &m_user->settings();
        // With no row in edit there are no changes to post, and nothing is written.
        if (!settings->isEditing())
            return;
        // The edits' texts go into the row first; a port that is no number stops here
        // and the row stays in edit.
        for (FieldLink *link : std::as_const(m_links))
            link->updateRecord();
        // Enter typed in an edit leaves the focus there, so a link that writes on exit may not
        // have written its text yet; this is why every link is pushed before the post.
        settings->post();
    });
}

void SettingsPage::dropChanges()
{
    if (!m_user)
        return;
    Application::guarded([this] {
        MemTable *settings = &m_user->settings();
        // The row is cancelled before the links are reset, so the reset runs against the row's
        // stored values.
        if (settings->isEditing())
            settings->cancel();
        for (FieldLink *link : std::as_const(m_links))
            link->reset();
    });
}

void SettingsPage::keyPressEvent(QKeyEvent *event)
{
    // Enter with a modifier goes to the base class, and Enter that a focused button accepts never
    // comes here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        saveSettings();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsPage::chooseLook()
{
    const Look::Kind kind = m_darkLookButton->isChecked() ? Look::Kind::Dark : Look::Kind::Light;
    // This also stops a repeat call when the light button's toggle fires for the look already in
    // use.
    if (kind == Look::current())
        return;
    Look::apply(kind);
    // Without ProgramSettings the look is applied but not stored.
    if (!m_programSettings)
        return;
    m_programSettings->setValue(Look::settingsKey(), Look::name(kind));
    // save() returns an empty string on success and the reason otherwise. A failure is only
    // logged, and the look stays applied.
    if (const QString failure = m_programSettings->save(); !failure.isEmpty())
        qCWarning(lcApp).noquote()
            << QStringLiteral("the chosen look was not remembered in %1: %2").arg(m_programSettings->path(), failure);
}
