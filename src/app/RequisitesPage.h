#pragma once

#include <QWidget>

class CardDelegate;
class CardListView;
class QModelIndex;
class QPushButton;
class TableCursorLink;
class TableModel;
class TmData;

// The user's requisites, one card per row of Requisites, with "Изменить" and
// "Удалить" on every card and "Добавить реквизиты" above them. Adding and
// changing go through the requisites dialog that the data module opens.
class RequisitesPage : public QWidget
{
    Q_OBJECT

public:
    explicit RequisitesPage(TmData *data, QWidget *parent = nullptr);
    ~RequisitesPage() override;

    QPushButton *BitBtn1 = nullptr;
    CardListView *RequisitesCardView = nullptr; // RequisitesGrid

    TableModel *model() const { return m_model; }
    CardDelegate *cardDelegate() const { return m_cards; }

    enum CardButton { EditButton = 0, DeleteButton = 1 };

public slots:
    void BitBtn1Click();
    void RequisitesCardViewRow1PropertiesButtonClick(int buttonIndex);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void cardButtonClicked(const QModelIndex &index, int button);

    TmData *m_data;
    TableModel *m_model = nullptr;
    CardDelegate *m_cards = nullptr;
    TableCursorLink *m_link = nullptr;
};
