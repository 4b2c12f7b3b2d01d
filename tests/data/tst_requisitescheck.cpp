/*
 * Table-driven checks of the RequisitesCheck validators for INN, KPP and e-mail texts. Each *_data
 * method lists input texts together with whether they should pass. The matching test method passes
 * each text to its validator and expects an empty problem text exactly for the passing ones. An
 * empty text passes all three.
 */
#include "data/RequisitesCheck.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The requisites as the dialog checks them: which texts are at fault, and which are not.
class TestRequisitesCheck : public QObject
{
    Q_OBJECT

private slots:
    void inn_data();
    void inn();
    void kpp_data();
    void kpp();
    void email_data();
    void email();
};

void TestRequisitesCheck::inn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fine");

    // An empty or blank INN counts as not filled in, so it raises no problem.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("spaces only") << u"   "_s << true;
    QTest::newRow("10 digits, check digit right") << u"7707083893"_s << true;
    QTest::newRow("10 digits, another right one") << u"7830002293"_s << true;
    // Spaces around the number are trimmed before checking, but a space between digits still
    // fails.
    QTest::newRow("10 digits, spaces around") << u" 7707083893 "_s << true;
    QTest::newRow("10 digits, check digit wrong") << u"7707083894"_s << false;
    QTest::newRow("10 digits, two digits swapped") << u"7707038893"_s << false;
    // A weighted sum of 10 modulo 11 is 10, and its check digit 0.
    QTest::newRow("10 digits, remainder 10 gives check digit 0") << u"0010000000"_s << true;
    QTest::newRow("10 digits, remainder 10 is no digit 1") << u"0010000001"_s << false;
    QTest::newRow("12 digits, both check digits right") << u"500100732259"_s << true;
    QTest::newRow("12 digits, 11th wrong") << u"500100732269"_s << false;
    QTest::newRow("12 digits, 12th wrong") << u"500100732258"_s << false;
    // A 12-digit INN is checked by its own two check digits, so a valid 10-digit number padded
    // with zeros fails.
    QTest::newRow("12 digits, the 10-digit rule does not apply") << u"770708389300"_s << false;
    QTest::newRow("9 digits") << u"770708389"_s << false;
    QTest::newRow("11 digits") << u"77070838931"_s << false;
    QTest::newRow("13 digits") << u"5001007322590"_s << false;
    QTest::newRow("a letter") << u"770708389A"_s << false;
    QTest::newRow("a space inside") << u"77070 83893"_s << false;
    // Only ASCII digits count, so digits from other scripts fail even when the check digits would
    // match.
    QTest::newRow("Arabic-Indic digits") << u"\u0667\u0667\u0660\u0667\u0660\u0668\u0663\u0668\u0669\u0663"_s << false;
}

void TestRequisitesCheck::inn()
{
    QFETCH(QString, text);
    QFETCH(bool, fine);
    // Only whether a problem text is returned is checked, not its wording.
    QCOMPARE(RequisitesCheck::innProblem(text).isEmpty(), fine);
}

void TestRequisitesCheck::kpp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fine");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("9 digits") << u"773601001"_s << true;
    // Latin capitals are allowed in the 5th and 6th positions, each on its own or both together;
    // all other positions must be digits.
    QTest::newRow("letters 5th and 6th") << u"7736AB001"_s << true;
    QTest::newRow("a letter 5th only") << u"7736A1001"_s << true;
    QTest::newRow("a letter 6th only") << u"77360Z001"_s << true;
    QTest::newRow("letter 4th") << u"773A01001"_s << false;
    QTest::newRow("letter 7th") << u"773601A01"_s << false;
    QTest::newRow("small letters") << u"7736ab001"_s << false;
    // Cyrillic capitals that look like Latin ones still fail.
    QTest::newRow("Cyrillic capitals") << u"7736АВ001"_s << false;
    QTest::newRow("8 characters") << u"77360100"_s << false;
    QTest::newRow("10 characters") << u"7736010010"_s << false;
    QTest::newRow("a dash") << u"7736-1001"_s << false;
}

void TestRequisitesCheck::kpp()
{
    QFETCH(QString, text);
    QFETCH(bool, fine);
    QCOMPARE(RequisitesCheck::kppProblem(text).isEmpty(), fine);
}

void TestRequisitesCheck::email_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fine");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("plain") << u"vet@example.ru"_s << true;
    // Non-ASCII local parts and domains pass.
    QTest::newRow("Cyrillic domain") << u"почта@пример.рф"_s << true;
    QTest::newRow("spaces around") << u" vet@example.ru "_s << true;
    QTest::newRow("no @") << u"vet.example.ru"_s << false;
    QTest::newRow("nothing before @") << u"@example.ru"_s << false;
    QTest::newRow("nothing after @") << u"vet@"_s << false;
    QTest::newRow("two @") << u"vet@clinic@example.ru"_s << false;
    QTest::newRow("a space inside") << u"vet clinic@example.ru"_s << false;
    // A comma-separated list fails because it contains two @ signs and a space.
    QTest::newRow("two addresses") << u"a@example.ru, b@example.ru"_s << false;
}

void TestRequisitesCheck::email()
{
    QFETCH(QString, text);
    QFETCH(bool, fine);
    QCOMPARE(RequisitesCheck::emailProblem(text).isEmpty(), fine);
}

QTEST_APPLESS_MAIN(TestRequisitesCheck)
#include "tst_requisitescheck.moc"
