#include "OrderTestKit.h"
#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/GridTableView.h"
#include "app/TableModel.h"
#include "app/frmOrder.h"
#include "net/VendorEndpoint.h"
#include "support/net/LoopbackServer.h"

#include <QAbstractSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

using Reply = LoopbackServer::Reply;

class TestOrderWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesHaveTheirTextsAndButtons_data();
    void pagesHaveTheirTextsAndButtons();
    void openingShowsCartAndSum_data();
    void openingShowsCartAndSum();
    void editorsWriteThroughAtOnce_data();
    void editorsWriteThroughAtOnce();
    void deletingLastLineHidesSumAndStillSaves();
    void discountsAppliedOnShowAndRememberedOnLeave();
    void requisitesChoiceRebuiltAtEveryShowing();
    void pageFourSavesOneOrderThenClosesOrSends_data();
    void pageFourSavesOneOrderThenClosesOrSends();
    void cancelSavesNoOrder_data();
    void cancelSavesNoOrder();
    void handlerErrorKeepsWizardOpen();

private:
    TOrderForm *openWizard();
    QModelIndex cartIndex(int itemId, int column) const;
    void fillRequisites(const QStringList &names, int current);

    ScriptedPrompts::Script m_script;
    std::unique_ptr<kit::DataModule> m_module;
    std::unique_ptr<TOrderForm> m_form;
    QStringList m_errors;
};

void TestOrderWizard::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Application::errorReportHook = [this](const QString &text) { m_errors.append(text); };
}

void TestOrderWizard::init()
{
    m_script = {};
    m_errors.clear();
    m_module = std::make_unique<kit::DataModule>(&m_script);
    fillRequisites({QStringLiteral("ООО Альфа")}, 1);
}

void TestOrderWizard::cleanup()
{
    m_form.reset();
    m_module.reset();
    VendorEndpoint::clearOverride();
}

void TestOrderWizard::fillRequisites(const QStringList &names, int current)
{
    QList<QHash<QString, QVariant>> rows;
    for (const QString &name : names) {
        QHash<QString, QVariant> r{{QStringLiteral("INN"), QStringLiteral("7701")}};
        if (!name.isEmpty())
            r.insert(QStringLiteral("NAME"), name);
        rows.append(r);
    }
    MemTable &requisites = *m_module->data->Requisites;
    kit::fill(requisites, rows);
    requisites.setRecNo(current);
}

TOrderForm *TestOrderWizard::openWizard()
{
    m_form = std::make_unique<TOrderForm>(m_module->data.get(), nullptr);
    m_form->show();
    return m_form.get();
}

QModelIndex TestOrderWizard::cartIndex(int itemId, int column) const
{
    const int row = m_module->data->Cart->findRow(u"ItemID", itemId);
    return m_form->cartModel()->index(row, column);
}

void TestOrderWizard::pagesHaveTheirTextsAndButtons_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QStringList>("buttonsRightToLeft");

    QTest::newRow("1") << 0 << QStringLiteral("Проверьте список товаров")
                       << QStringLiteral("Сейчас можно проверить список выбранных товаров, и, при необходимости, "
                                         "изменить количество или удалить ненужные позиции.\nЕсли у Вас есть скидка "
                                         "на какие-то позиции, укажите ее в этой таблице.")
                       << QStringList{QStringLiteral("Отмена"), QStringLiteral("Далее >")};
    QTest::newRow("2") << 1 << QStringLiteral("Выбор реквизитов")
                       << QStringLiteral("Выберите реквизиты, с которых Вы будете оплачивать заказ.\nЧтобы добавить "
                                         "дополнительные реквизиты, нажмите кнопку \"Отмена\" и выберите пункт "
                                         "\"Реквизиты\" в главном окне программы.")
                       << QStringList{QStringLiteral("Отмена"), QStringLiteral("Далее >"), QStringLiteral("< Назад")};
    QTest::newRow("3") << 2 << QStringLiteral("Дополнительная информация")
                       << QStringLiteral("Здесь можно указать дополнительную информацию или примечания для менеждера.")
                       << QStringList{QStringLiteral("Отмена"), QStringLiteral("Далее >"), QStringLiteral("< Назад")};
    QTest::newRow("4") << 3 << QStringLiteral("Заказ сохранен")
                       << QStringLiteral(
                              "Ваш заказ успешно сохранен в базу данных программы.\nНажмите \"Отправить\", "
                              "чтобы отправить заказ на сервер, или \"Позже\" для завершениея работы мастера.")
                       << QStringList{QStringLiteral("Позже"), QStringLiteral("Отправить")};
}

void TestOrderWizard::pagesHaveTheirTextsAndButtons()
{
    QFETCH(int, page);
    QFETCH(QString, headline);
    QFETCH(QString, explanation);
    QFETCH(QStringList, buttonsRightToLeft);
    m_module->addToCart(kit::kRubItem);
    TOrderForm *form = openWizard();
    QCOMPARE(form->windowTitle(), QStringLiteral("Оформление заказа"));
    QCOMPARE(form->size(), QSize(592, 416));
    QCOMPARE(form->minimumSize(), QSize(480, 360));
    QCOMPARE(form->currentPage(), 0);

    for (int i = 0; i < page; ++i)
        form->GoNext();
    QCOMPARE(form->currentPage(), page);
    QCOMPARE(form->headline(page)->text(), headline);
    QCOMPARE(form->explanation(page)->text(), explanation);
    QVERIFY(form->explanation(page)->isVisible());

    // The page's visible buttons, right to left; the bold one is the default.
    QList<QPushButton *> shown;
    for (QPushButton *b : form->PageControl->currentWidget()->findChildren<QPushButton *>()) {
        if (b->isVisible())
            shown.append(b);
    }
    std::sort(shown.begin(), shown.end(), [](QPushButton *a, QPushButton *b) { return a->x() > b->x(); });
    QStringList texts;
    for (QPushButton *b : std::as_const(shown)) {
        texts << b->text();
        QCOMPARE(b->size(), QSize(75, 25));
        QCOMPARE(b->isDefault(), b->font().bold());
    }
    QCOMPARE(texts, buttonsRightToLeft);
    QWidget *row = shown.first()->parentWidget();
    QCOMPARE(row->width() - shown.first()->geometry().right() - 1, 5);
    QCOMPARE(shown.at(0)->x() - shown.at(1)->geometry().right() - 1, 3);
    QVERIFY(shown.at(1)->isDefault());
}

void TestOrderWizard::openingShowsCartAndSum_data()
{
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<bool>("note");

    // 200 руб. + 2 × $10 at 30 руб.
    QTest::newRow("priced lines") << QList<int>{kit::kRubItem, kit::kDollarItem, kit::kDollarItem}
                                  << QStringLiteral("800,00 руб.") << false;
    QTest::newRow("a line by agreement") << QList<int>{kit::kRubItem, kit::kAgreementItem}
                                         << QStringLiteral("200,00 руб.") << true;
}

void TestOrderWizard::openingShowsCartAndSum()
{
    QFETCH(QList<int>, items);
    QFETCH(QString, sum);
    QFETCH(bool, note);
    for (int id : items)
        m_module->addToCart(id);
    TOrderForm *form = openWizard();

    QCOMPARE(form->currentPage(), 0);
    QCOMPARE(form->cartModel()->rowCount(), int(QSet<int>(items.begin(), items.end()).size()));
    QVERIFY(form->Label9->isVisible());
    QVERIFY(form->SumLabel->isVisible());
    QCOMPARE(form->Label9->text(), QStringLiteral("Сумма заказа:"));
    QCOMPARE(form->SumLabel->text(), sum);
    QCOMPARE(form->Label10->isVisible(), note);
    QCOMPARE(form->Label10->text(), QStringLiteral("* Сумма расчитана приблизительно и будет уточнена"));
    const QString priceOfRubItem = QStringLiteral("200,00 руб.");
    QCOMPARE(cartIndex(kit::kRubItem, TOrderForm::CartSubTotal).data().toString(), priceOfRubItem);
    QCOMPARE(cartIndex(kit::kRubItem, TOrderForm::CartSubTotalDiscount).data().toString(), priceOfRubItem);
    if (note) {
        QCOMPARE(cartIndex(kit::kAgreementItem, TOrderForm::CartSubTotal).data().toString(), QStringLiteral("дог."));
        QCOMPARE(cartIndex(kit::kAgreementItem, TOrderForm::CartSubTotalDiscount).data().toString(),
                 QStringLiteral("дог."));
    }
}

void TestOrderWizard::editorsWriteThroughAtOnce_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("subTotal");
    QTest::addColumn<QString>("withDiscount");

    const QString unchanged = QStringLiteral("200,00 руб.");
    QTest::newRow("count") << int(TOrderForm::CartCount) << QStringLiteral("3") << QVariant(3)
                           << QStringLiteral("600,00 руб.") << QStringLiteral("600,00 руб.");
    QTest::newRow("count below 1 refused")
        << int(TOrderForm::CartCount) << QStringLiteral("0") << QVariant(1) << unchanged << unchanged;
    QTest::newRow("discount with a fraction") << int(TOrderForm::CartDiscount) << QStringLiteral("12,5")
                                              << QVariant(12.5) << unchanged << QStringLiteral("175,00 руб.");
    QTest::newRow("discount above 100 refused") << int(TOrderForm::CartDiscount) << QStringLiteral("150")
                                                << QVariant(15.0) << unchanged << QStringLiteral("170,00 руб.");
}

void TestOrderWizard::editorsWriteThroughAtOnce()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, subTotal);
    QFETCH(QString, withDiscount);
    m_module->addToCart(kit::kRubItem);
    TOrderForm *form = openWizard();

    auto *editor = qobject_cast<QAbstractSpinBox *>(form->CartTableView->indexWidget(cartIndex(kit::kRubItem, column)));
    QVERIFY(editor);
    QCOMPARE(editor->buttonSymbols(), QAbstractSpinBox::NoButtons);
    editor->setFocus();
    editor->selectAll();
    kit::typeText(editor, typed);

    const MemTable &cart = *m_module->data->Cart;
    const QString field = column == TOrderForm::CartCount ? QStringLiteral("Count") : QStringLiteral("Discount");
    // Written while typing, before the editor is left.
    QCOMPARE(cart.valueAt(0, field).toDouble(), stored.toDouble());
    QCOMPARE(cartIndex(kit::kRubItem, TOrderForm::CartSubTotal).data().toString(), subTotal);
    QCOMPARE(cartIndex(kit::kRubItem, TOrderForm::CartSubTotalDiscount).data().toString(), withDiscount);
    QCOMPARE(form->SumLabel->text(), withDiscount);
}

void TestOrderWizard::deletingLastLineHidesSumAndStillSaves()
{
    m_module->addToCart(kit::kAgreementItem);
    TOrderForm *form = openWizard();
    QVERIFY(form->Label10->isVisible());

    QVERIFY(form->deleteDelegate()->press(cartIndex(kit::kAgreementItem, TOrderForm::CartDel), 0));
    QVERIFY(m_module->data->Cart->isEmpty());
    QCOMPARE(form->cartModel()->rowCount(), 0);
    QCOMPARE(form->CartTableView->emptyText(), QStringLiteral("Добавьте товары в корзину"));
    QVERIFY(!form->Label9->isVisible());
    QVERIFY(!form->SumLabel->isVisible());
    QVERIFY(!form->Label10->isVisible());

    // No checks of its own: the wizard goes on and stores an order without lines.
    form->Button2->click();
    form->Button4->click();
    form->Button7->click();
    QCOMPARE(form->currentPage(), 3);
    const MemTable &orders = *m_module->data->Orders;
    QCOMPARE(orders.recordCount(), 1);
    QCOMPARE(orders.valueAt(0, u"PosCount").toInt(), 0);
    QCOMPARE(orders.valueAt(0, u"Price").toString(), QStringLiteral("0,00 руб."));
}

void TestOrderWizard::discountsAppliedOnShowAndRememberedOnLeave()
{
    kit::fill(*m_module->data->Discounts,
              {{{QStringLiteral("ID"), kit::kRubItem}, {QStringLiteral("DISCOUNT"), 10.0}}});
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    TOrderForm *form = openWizard();
    const MemTable &cart = *m_module->data->Cart;
    QCOMPARE(cart.valueAt(0, u"Discount").toDouble(), 10.0);
    QCOMPARE(cartIndex(kit::kRubItem, TOrderForm::CartSubTotalDiscount).data().toString(),
             QStringLiteral("180,00 руб."));

    QVERIFY(form->cartModel()->setData(cartIndex(kit::kDollarItem, TOrderForm::CartDiscount), 20.0));
    QVERIFY(form->cartModel()->setData(cartIndex(kit::kRubItem, TOrderForm::CartDiscount), 5.0));
    const QString userData = m_module->home.dataDir() + QStringLiteral("/user.dat");
    QVERIFY(!QFileInfo::exists(userData));

    form->Button2->click();
    QCOMPARE(form->currentPage(), 1);
    const MemTable &discounts = *m_module->data->Discounts;
    QCOMPARE(discounts.recordCount(), 2);
    QCOMPARE(discounts.valueAt(discounts.findRow(u"ID", kit::kRubItem), u"DISCOUNT").toDouble(), 5.0);
    QCOMPARE(discounts.valueAt(discounts.findRow(u"ID", kit::kDollarItem), u"DISCOUNT").toDouble(), 20.0);
    QVERIFY(QFileInfo::exists(userData));

    // Back on page 1 the discounts are as they were left.
    form->Button5->click();
    QCOMPARE(form->currentPage(), 0);
    QCOMPARE(cart.valueAt(cart.findRow(u"ItemID", kit::kRubItem), u"Discount").toDouble(), 5.0);
    QCOMPARE(cart.valueAt(cart.findRow(u"ItemID", kit::kDollarItem), u"Discount").toDouble(), 20.0);
    QCOMPARE(form->SumLabel->text(), QStringLiteral("430,00 руб.")); // 190 + 240
}

void TestOrderWizard::requisitesChoiceRebuiltAtEveryShowing()
{
    fillRequisites({QStringLiteral("ООО Альфа"), QString(), QStringLiteral("ИП Гамма")}, 3);
    m_module->addToCart(kit::kRubItem);
    TOrderForm *form = openWizard();
    form->Button2->click();

    auto captionsAndChoice = [form] {
        QStringList captions;
        int checked = 0;
        for (QRadioButton *r : form->requisitesChoices()) {
            captions << r->text();
            if (r->isChecked())
                checked = int(captions.size());
        }
        return std::make_pair(captions, checked);
    };
    const QStringList names{QStringLiteral("ООО Альфа"), QString(), QStringLiteral("ИП Гамма")};
    QCOMPARE(captionsAndChoice(), std::make_pair(names, 3));

    // A choice not yet saved is not carried back from page 3.
    form->requisitesChoices().at(0)->click();
    QCOMPARE(form->chosenRequisites(), 1);
    form->Button4->click();
    form->Button8->click();
    QCOMPARE(form->currentPage(), 1);
    QCOMPARE(captionsAndChoice(), std::make_pair(names, 3));
    QCOMPARE(m_module->data->Requisites->recNo(), 3);

    // The choice takes effect when the order is saved.
    form->requisitesChoices().at(0)->click();
    form->Button4->click();
    form->Button7->click();
    QCOMPARE(form->currentPage(), 3);
    QCOMPARE(m_module->data->Requisites->recNo(), 1);
    QCOMPARE(m_module->data->Orders->valueAt(0, u"NAME").toString(), QStringLiteral("ООО Альфа"));
}

void TestOrderWizard::pageFourSavesOneOrderThenClosesOrSends_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QString>("message");

    const QString failure = QStringLiteral("Заказ не отправлен!\r\n\r\n%1\r\n\r\nВы можете перейти в окно \"Заказы\", "
                                           "экспортировать Ваш заказ в формате Word и отправить нам по электронной "
                                           "почте или факсу.");
    QTest::newRow("later") << false << Reply::close() << QVariant() << QString();
    QTest::newRow("sent")
        << true << Reply::xml(kit::vendorEnvelope("<RESULT status=\"OK\"/>", "<ORDER_ID>57</ORDER_ID>"))
        << QVariant(QStringLiteral("57"))
        << QStringLiteral("Ваш заказ успешно отправлен на сервер. Вы можете сохранить бланк заказа в формате Word в "
                          "окне \"Заказы\"");
    QTest::newRow("refused") << true
                             << Reply::xml(kit::vendorEnvelope(
                                    "<RESULT status=\"ERR\">\xcd\xe5\xe2\xe5\xf0\xed\xfb\xe9 \xc8\xcd\xcd</RESULT>",
                                    ""))
                             << QVariant() << failure.arg(QStringLiteral("Неверный ИНН"));
}

void TestOrderWizard::pageFourSavesOneOrderThenClosesOrSends()
{
    QFETCH(bool, send);
    QFETCH(Reply, reply);
    QFETCH(QVariant, number);
    QFETCH(QString, message);
    LoopbackServer server;
    server.enqueue(reply);
    VendorEndpoint::setOverride(QStringLiteral("127.0.0.1"), server.port());
    m_module->addToCart(kit::kRubItem);
    m_module->addToCart(kit::kDollarItem);
    TOrderForm *form = openWizard();

    form->Button2->click();
    form->Button4->click();
    kit::typeText(form->Memo1, QStringLiteral("Доставка"));
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    kit::typeText(form->Memo1, QStringLiteral("утром"));
    form->Button7->click();

    QCOMPARE(form->currentPage(), 3);
    TmData &data = *m_module->data;
    QCOMPARE(data.Orders->recordCount(), 1);
    QCOMPARE(data.OrderDetails->recordCount(), 2);
    QVERIFY(data.Cart->isEmpty());
    QCOMPARE(data.Orders->recId(), data.OrderDetails->valueAt(0, u"ORDER_ID").toInt());
    QCOMPARE(data.Orders->valueAt(0, u"NOTES").toString(), QStringLiteral("Доставка\r\nутром"));
    QCOMPARE(data.Orders->valueAt(0, u"Price").toString(), QStringLiteral("500,00 руб."));
    QVERIFY(form->Button11->isDefault());
    QVERIFY(m_script.shown.isEmpty());

    (send ? form->Button11 : form->Button10)->click();
    QVERIFY(!form->isVisible());
    QCOMPARE(data.Orders->recordCount(), 1);
    QCOMPARE(data.Orders->valueAt(0, u"NUMBER"), number);
    QCOMPARE(server.requests().size(), send ? 1 : 0);
    QCOMPARE(m_script.shown.size(), send ? 1 : 0);
    if (send)
        QCOMPARE(m_script.shown.at(0).text, message);
}

void TestOrderWizard::cancelSavesNoOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<int>("discountsRemembered");

    QTest::newRow("page 1, Отмена") << 0 << false << 0;
    QTest::newRow("page 2, Отмена") << 1 << false << 1;
    QTest::newRow("page 3, title bar") << 2 << true << 1;
}

void TestOrderWizard::cancelSavesNoOrder()
{
    QFETCH(int, page);
    QFETCH(bool, closeBox);
    QFETCH(int, discountsRemembered);
    m_module->addToCart(kit::kRubItem, 2);
    TOrderForm *form = openWizard();
    for (int i = 0; i < page; ++i)
        form->GoNext();

    if (closeBox) {
        form->close();
    } else {
        QPushButton *cancel[] = {form->Button1, form->Button3, form->Button6};
        cancel[page]->click();
    }
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    TmData &data = *m_module->data;
    QVERIFY(data.Orders->isEmpty());
    QCOMPARE(data.Cart->recordCount(), 1);
    QCOMPARE(data.Cart->valueAt(0, u"Count").toInt(), 2);
    QCOMPARE(data.Discounts->recordCount(), discountsRemembered);
}

void TestOrderWizard::handlerErrorKeepsWizardOpen()
{
    m_module->addToCart(kit::kRubItem);
    TOrderForm *form = openWizard();
    // Without its data folder the user data file cannot be written.
    QVERIFY(QDir(m_module->home.dataDir()).removeRecursively());

    form->Button2->click();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(form->isVisible());
    QCOMPARE(form->currentPage(), 1);
    QCOMPARE(m_module->data->Discounts->recordCount(), 1);
}

QTEST_MAIN(TestOrderWizard)
#include "tst_orderwizard.moc"
