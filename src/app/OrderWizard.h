#pragma once

#include <QDialog>
#include <QList>

class CartGrid;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class AppData;

// The order wizard: check the cart, choose the paying requisites, add notes, and
// see the order saved with the offer to send it. It works on the shared tables
// directly; page 4 stores exactly one order.
class OrderWizard final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderWizard)

public:
    OrderWizard(AppData &data, QWidget *owner);
    ~OrderWizard() override;

    // Opens a new wizard owned by `owner`, modally, and destroys it when it closes.
    static void openModal(AppData &data, QWidget *owner);

    enum Page { Page1, Page2, Page3, Page4 };
    // Cart grid columns.
    enum CartColumn { CartName, CartCount, CartSubTotal, CartDiscount, CartSubTotalDiscount, CartDel };

    int currentPage() const;
    // The stored 1-based Requisites position of the selected choice; 0 without one.
    int chosenRequisites() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void goNext();
    void goBack();
    void closeWizard();
    void enterCartPage();
    void leaveCartPage();
    void enterRequisitesPage();
    void saveOrderAndFinish();
    void sendSavedOrder();
    void deleteCartLine(int buttonIndex);
    void updateCartTotals();

private:
    void buildPages();
    QWidget *makePage(int page, const QString &headline, const QString &explanation, QWidget *content,
                      const QList<QPushButton *> &buttonsRightToLeft, bool explanationInContent = false);
    QPushButton *makeButton(const QString &name, const QString &text, bool isDefault);
    QWidget *buildPage1Content();
    QWidget *buildPage2Content();
    QWidget *buildPage3Content();
    void showPage(int page);
    // Page 1's "Далее >": withdrawn lines are removed when the buyer agrees, and no
    // line may count below 1; false (after saying why) when the wizard stays.
    bool cartReadyToOrder();

    AppData &m_data;
    QWidget *m_choiceList = nullptr;
    QVBoxLayout *m_choiceLayout = nullptr;
    QList<QRadioButton *> m_choices;
    QList<QPushButton *> m_defaultButtons; // per page
    bool m_shown = false;

    // Controls.
    QStackedWidget *m_pages = nullptr;
    QWidget *m_cartSheet = nullptr;
    QWidget *m_requisitesSheet = nullptr;
    QWidget *m_notesSheet = nullptr;
    QWidget *m_savedSheet = nullptr;
    // Page 1.
    CartGrid *m_cartView = nullptr;
    QPushButton *m_cartCancelButton = nullptr; // "Отмена"
    QPushButton *m_cartNextButton = nullptr; // "Далее >"
    // Page 2.
    QScrollArea *m_choiceScroll = nullptr;
    QPushButton *m_requisitesCancelButton = nullptr; // "Отмена"
    QPushButton *m_requisitesNextButton = nullptr; // "Далее >"
    QPushButton *m_requisitesBackButton = nullptr; // "< Назад"
    // Page 3.
    QPlainTextEdit *m_notesEdit = nullptr;
    QPushButton *m_notesCancelButton = nullptr; // "Отмена"
    QPushButton *m_notesNextButton = nullptr; // "Далее >"
    QPushButton *m_notesBackButton = nullptr; // "< Назад"
    // Page 4.
    QPushButton *m_laterButton = nullptr; // "Позже"
    QPushButton *m_sendButton = nullptr; // "Отправить"
};
