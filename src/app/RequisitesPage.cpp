/*
 * Shows the user's requisites table as a list of cards, one per row, each drawn by CardDelegate
 * from the captioned fields in kRows with "Изменить" and "Удалить" buttons, under a "Добавить
 * реквизиты" button. A card button first makes its card the table's current row, then either opens
 * the requisites dialog over that row or asks before removing it. Adding goes through the same
 * dialog with a new row. TableCursorLink keeps the list's current index and the table's current
 * row together.
 */
#include "app/RequisitesPage.h"

#include "app/Application.h"
#include "app/CardDelegate.h"
#include "app/CardListView.h"
#include "app/PagePictures.h"
#include "app/RequisitesDialog.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/AppData.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One card line: the Requisites field it shows and the caption put before it.
struct CardRow
{
    QStringView field;
    const char16_t *caption;
};

// The card rows in order: field and caption.
constexpr CardRow kRows[] = {
    {RequisitesField::Name, u"Наименование юр. лица"},
    {RequisitesField::LegalAddress, u"Юридический адрес"},
    {RequisitesField::PostalAddress, u"Почтовый адрес"},
    {RequisitesField::Inn, u"ИНН"},
    {RequisitesField::Kpp, u"КПП"},
    {RequisitesField::Phone, u"Телефон"},
    {RequisitesField::Email, u"E-mail"},
};

} // namespace

RequisitesPage::RequisitesPage(AppData &data, QWidget *parent) : QWidget(parent), m_data(data)
{
    setObjectName(QStringLiteral("RequisitesPage"));

    QList<TableModel::Column> columns;
    QList<CardDelegate::Row> rows;
    // Each card row is appended before its column, so it points at the column built in the same
    // pass: ИНН, the fourth entry, gets column index 3.
    for (const CardRow &r : kRows) {
        const QString caption = QString::fromUtf16(r.caption);
        rows.append({int(columns.size()), caption});
        columns.append(TableModel::Column::ofField(r.field, caption));
    }
    // A card is read out as its captioned rows.
    MemTable *requisites = &m_data.user().requisites();
    // Only the first column carries the spoken text. It is built from the table on each call, so
    // it reads all seven fields of the given row as "Наименование юр. лица: <name>; Юридический
    // адрес: <address>; …" joined by "; ".
    columns[0].accessibleText = [requisites](int row) {
        QStringList parts;
        for (const CardRow &r : kRows)
            parts.append(QString::fromUtf16(r.caption) + QStringLiteral(": ") +
                         requisites->valueAt(row, r.field).toString());
        return parts.join(QStringLiteral("; "));
    };
    m_model = new TableModel(requisites, columns, this);

    m_addButton = new QPushButton(PagePictures::requisitesAdd(), QStringLiteral("Добавить реквизиты"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setFixedSize(171, 25);
    m_addButton->setDefault(true);
    connect(m_addButton, &QPushButton::clicked, this, &RequisitesPage::addRequisites);

    m_cardView = new CardListView(this);
    m_cardView->setObjectName(QStringLiteral("cardView"));
    m_cardView->setAccessibleName(QStringLiteral("Реквизиты"));
    m_cardView->setFrameShape(QFrame::NoFrame);
    m_cardView->setEmptyText(QStringLiteral("У Вас еще нет реквизитов"));
    m_cardView->setSpacing(5); // 10 pixels between cards: half on either side
    m_cardView->setUniformItemSizes(true);
    m_cardView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cardView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cardView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cardView->setMouseTracking(true);
    m_cardView->setModel(m_model);

    CellButton edit = CellButton::caption(QStringLiteral("Изменить"), 80);
    edit.isDefault = true;
    CellButton remove = CellButton::caption(QStringLiteral("Удалить"), 80);
    remove.key = Qt::Key_Delete;
    remove.name = QStringLiteral("Удалить реквизиты");
    // The order of this list gives the indices that arrive as `button`: "Изменить" is 0
    // (EditButton) and "Удалить" is 1 (DeleteButton), so reordering the buttons means changing the
    // enum too. "Изменить" is the card's default button, and Delete presses "Удалить".
    m_cards = new CardDelegate(rows, {edit, remove}, this);
    m_cardView->setItemDelegate(m_cards);
    m_cards->attach(m_cardView);
    connect(m_cards, &ButtonDelegate::buttonClicked, this, &RequisitesPage::cardButtonClicked);

    // Called once here so that the list starts on the table's current row.
    m_link = new TableCursorLink(m_cardView, m_model);
    m_link->syncViewToTable();

    // The button 3 pixels in from the corner; the cards from 45 pixels down.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(3, 3, 0, 17);
    top->addWidget(m_addButton);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_cardView);
}

RequisitesPage::~RequisitesPage() = default;

void RequisitesPage::addRequisites()
{
    Application::guarded(
        [this] { editRequisitesRow(m_data.user().requisites(), m_data.prompts(), RequisitesEdit::Append); });
}

void RequisitesPage::cardButtonClicked(const QModelIndex &index, int button)
{
    // The card whose button was clicked becomes the current row first.
    const QVariant row = index.data(TableModel::TableRowRole);
    // A model index with no table row (TableRowRole) gives nothing to act on, and the click is
    // dropped.
    if (!row.isValid())
        return;
    Application::guarded([&] {
        if (m_cardView->currentIndex() != index)
            m_cardView->setCurrentIndex(index);
        // runCardAction acts only on the table's current row, so that row must be this card's
        // before the call.
        m_data.user().requisites().setCurrentRow(row.toInt());
        runCardAction(button);
    });
}

void RequisitesPage::runCardAction(int buttonIndex)
{
    MemTable &requisites = m_data.user().requisites();
    // An empty table has no current row to edit or delete.
    if (requisites.isEmpty())
        return;
    switch (buttonIndex) {
    case EditButton:
        editRequisitesRow(requisites, m_data.prompts(), RequisitesEdit::EditCurrent);
        break;
    case DeleteButton: {
        // The prompt names the current row's Наименование. Only Yes removes the row; any other
        // answer leaves the table unchanged.
        const QString text = QStringLiteral("Удалить реквизиты ") + requisites.asString(RequisitesField::Name) + u'?';
        if (m_data.prompts().messageBox(text, QString(), Prompts::Icon::Question, Prompts::Buttons::YesNo) ==
            Prompts::Answer::Yes)
            requisites.remove();
        break;
    }
    default:
        // Indices other than the two card buttons are ignored.
        break;
    }
}

void RequisitesPage::keyPressEvent(QKeyEvent *event)
{
    // "Добавить реквизиты" is the page's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return or Enter that reaches the page unaccepted lands here, with any modifier.
        // animateClick shows the press and then emits clicked, which opens the dialog through
        // addRequisites.
        m_addButton->animateClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
