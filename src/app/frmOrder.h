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
class TmData;

// The order wizard: check the cart, choose the paying requisites, add notes, and
// see the order saved with the offer to send it. It works on the shared tables
// directly; page 4 stores exactly one order.
class TOrderForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TOrderForm)

public:
    TOrderForm(TmData *data, QWidget *owner);
    ~TOrderForm() override;

    // Opens a new wizard owned by `owner`, modally, and destroys it when it closes.
    static void Execute(TmData *data, QWidget *owner);

    enum Page { Page1, Page2, Page3, Page4 };
    // Cart grid columns.
    enum CartColumn { CartName, CartCount, CartSubTotal, CartDiscount, CartSubTotalDiscount, CartDel };

    int currentPage() const;
    // The stored 1-based Requisites position of the selected choice; 0 without one.
    int chosenRequisites() const;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void GoNext();
    void GoBack();
    void CloseOrder();
    void TabSheet1Show();
    void TabSheet1Hide();
    void TabSheet2Show();
    void SaveOrder();
    void Button11Click();
    void CartTableViewDelPropertiesButtonClick(int buttonIndex);
    void CartTableViewDataControllerSummaryAfterSummary();

private:
    void FormCreate();
    QWidget *makePage(int page, const QString &headline, const QString &explanation, QWidget *content,
                      const QList<QPushButton *> &buttonsRightToLeft, bool explanationInContent = false);
    QPushButton *makeButton(const QString &name, const QString &text, bool isDefault);
    QWidget *buildPage1Content();
    QWidget *buildPage2Content();
    QWidget *buildPage3Content();
    void showPage(int page);

    TmData *m_data;
    QWidget *m_choiceList = nullptr;
    QVBoxLayout *m_choiceLayout = nullptr;
    QList<QRadioButton *> m_choices;
    QList<QPushButton *> m_defaultButtons; // per page
    bool m_shown = false;

    // Controls.
    QStackedWidget *PageControl = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *TabSheet3 = nullptr;
    QWidget *TabSheet4 = nullptr;
    // Page 1.
    CartGrid *CartTableView = nullptr;
    QPushButton *Button1 = nullptr; // "Отмена"
    QPushButton *Button2 = nullptr; // "Далее >"
    // Page 2.
    QScrollArea *ScrollBox1 = nullptr;
    QPushButton *Button3 = nullptr; // "Отмена"
    QPushButton *Button4 = nullptr; // "Далее >"
    QPushButton *Button5 = nullptr; // "< Назад"
    // Page 3.
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button6 = nullptr; // "Отмена"
    QPushButton *Button7 = nullptr; // "Далее >"
    QPushButton *Button8 = nullptr; // "< Назад"
    // Page 4.
    QPushButton *Button10 = nullptr; // "Позже"
    QPushButton *Button11 = nullptr; // "Отправить"
};
