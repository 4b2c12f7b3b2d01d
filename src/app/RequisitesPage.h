#pragma once

#include <QWidget>

class CardDelegate;
class CardListView;
class QModelIndex;
class QPushButton;
class TableCursorLink;
class TableModel;
class AppData;

// The user's requisites, one card per row of Requisites, with "Изменить" and
// "Удалить" on every card and "Добавить реквизиты" above them. Adding and
// changing go through the requisites dialog (editRequisitesRow).
class RequisitesPage : public QWidget
{
    Q_OBJECT

public:
    explicit RequisitesPage(AppData &data, QWidget *parent = nullptr);
    ~RequisitesPage() override;

    enum CardButton { EditButton = 0, DeleteButton = 1 };

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void addRequisites();
    void cardButtonClicked(const QModelIndex &index, int button);

private:
    void runCardAction(int buttonIndex);

    AppData &m_data;
    QPushButton *m_addButton = nullptr;
    CardListView *m_cardView = nullptr; // RequisitesGrid
    TableModel *m_model = nullptr;
    CardDelegate *m_cards = nullptr;
    TableCursorLink *m_link = nullptr;
};
