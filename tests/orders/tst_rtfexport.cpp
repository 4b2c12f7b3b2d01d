/*
 * Checks the order export to RTF. buildOrderRtf turns the current order, its detail lines and
 * price data into a list of document lines, and rtfEscape prepares text for those lines.
 * exportOrderToRtf asks for a file name through the fixture's scripted prompts, writes the lines
 * and reports failures as messages. ReferenceOrder builds a target order next to another order
 * whose line sits between the target's two lines, so each test also shows that foreign lines stay
 * out. Row checks find lines by fixed offsets: kHeadLines lines of head, kRowLines lines per
 * detail line, then three closing lines.
 */
#include "OrderFixture.h"
#include "data/Cp1251.h"
#include "orders/OrderOps.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using fixture::Rub;
using fixture::Usd;

namespace {

// Line indexes (0-based) in the document.
constexpr int kNumberLine = 3;
// Lines before the first detail row. The last of them, index 25, ends the header row's definition,
// as orderWithoutLines checks.
constexpr int kHeadLines = 26;
// A whole document has kHeadLines + kRowLines × lines + 3 lines: two for the totals row and one
// for the closing brace. The two-line reference order gives 26 + 26 + 3 = 55.
constexpr int kRowLines = 13;

// Returns an empty array when the file cannot be opened, which documentMatchesReference reports as
// a missing reference.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY in a void helper only returns from the helper: a failed open marks the test failed, but
// the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The order of the reference document: number 1532, two lines, plain notes,
// between another order's line.
struct ReferenceOrder
{
    // Detail lines are added target, other, target, so the foreign line lies between the target's
    // rows and must be skipped. The target's amounts are 20 and 162, which gives 182 in all.
    ReferenceOrder()
    {
        const int other = w.addOrder(QStringLiteral("1001"), QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 1);
        target = w.addOrder(QStringLiteral("1532"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250)), 0);
        // edit, setValue and post act on the orders table's current row. documentMatchesReference
        // later expects that row to be the target.
        MemTable &orders = w.data.user().orders();
        orders.edit();
        orders.setValue(u"NOTES", QStringLiteral("Доставка до 12:00, въезд со двора"));
        orders.post();
        w.addDetail(target, QStringLiteral("Бинт стерильный"), 10.0, Rub, 2, 0.0, QStringLiteral("20,00 руб."));
        w.addDetail(other, QStringLiteral("Чужая строка"), 1.0, Rub, 1, 0.0, QStringLiteral("1,00 руб."));
        // The fixture's rate turns 2 dollars into 60 roubles per unit (see lineCells). Three units
        // less 10 % make 162.
        w.addDetail(target, QStringLiteral("Вакцина"), 2.0, Usd, 3, 10.0, QStringLiteral("162,00 руб."));
    }
    // Changes one field of the current order row. orderValues passes QVariant() here to test
    // missing values.
    void set(QStringView field, const QVariant &value)
    {
        MemTable &orders = w.data.user().orders();
        orders.edit();
        orders.setValue(field, value);
        orders.post();
    }
    fixture::World w;
    int target = 0;
};

} // namespace

class TestRtfExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixture::useRussianLocale(); }
    void documentMatchesReference();
    void rtfEscape_data();
    void rtfEscape();
    void orderValues_data();
    void orderValues();
    void lineCells_data();
    void lineCells();
    void orderWithoutLines();
    void fileNameRule_data();
    void fileNameRule();
    void dialogStartsWithLastName();
    void writeFailureIsShown();
    void opensInWordProcessor();
};

void TestRtfExport::documentMatchesReference()
{
    ReferenceOrder o;
    AppData &d = o.w.data;
    // Makes a non-first detail row current; the export must put it back, as the recNo() == 2 check
    // below shows.
    d.user().orderDetails().setRecNo(2);
    QTemporaryDir out;
    // The scripted save dialog returns this path without an ending, and the export writes it with
    // .rtf appended.
    o.w.script.fileNames = {out.filePath(QStringLiteral("заказ"))};

    exportOrderToRtf(d.user(), d.price(), d.prompts());

    const QByteArray expected = readFile(testDataPath(QStringLiteral("orders/two_lines_plain_notes.rtf")));
    QVERIFY(!expected.isEmpty());
    // Compared line by line first, so a failure names the first line that differs instead of a
    // whole-file mismatch.
    const QStringList expectedLines = Cp1251::decode(expected).split(QStringLiteral("\r\n"));
    const QStringList built = buildOrderRtf(d.user(), d.price());
    QCOMPARE(built.size(), 55);
    // built has 55 lines, so the reference must have 56 parts once split on CR LF.
    QCOMPARE(expectedLines.size(), 56); // the last line's CR LF leaves an empty tail
    for (int i = 0; i < built.size(); ++i)
        QCOMPARE(built.at(i), expectedLines.at(i));
    // The written bytes must equal the reference exactly, including encoding and CR LF line ends.
    QCOMPARE(readFile(out.filePath(QStringLiteral("заказ.rtf"))), expected);
    // After exporting, no message is shown, the current detail row and the current order are as
    // before, and the detail table's controls are enabled.
    QVERIFY(o.w.messages().isEmpty());
    QCOMPARE(d.user().orderDetails().recNo(), 2);
    QCOMPARE(d.user().orders().recId(), o.target);
    QVERIFY(!d.user().orderDetails().controlsDisabled());
}

void TestRtfExport::rtfEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("braces") << QStringLiteral("ООО {Рога}") << QStringLiteral("ООО \\{Рога\\}");
    // Backslashes must be escaped before braces. Escaping the braces first would add backslashes
    // that the second pass then doubles; a\{b must become a, an escaped backslash, then \{.
    QTest::newRow("backslash first") << QStringLiteral("a\\{b") << QStringLiteral("a\\\\\\{b");
    // Only the exact CR LF pair becomes \par followed by CR LF. A lone CR, a lone LF and the
    // reversed pair pass through unchanged.
    QTest::newRow("CR LF becomes a paragraph")
        << QStringLiteral("раз\r\nдва\r\n") << QStringLiteral("раз\\par\r\nдва\\par\r\n");
    QTest::newRow("lone CR and LF stay") << QStringLiteral("a\rb\nc") << QStringLiteral("a\rb\nc");
    QTest::newRow("LF CR is no pair") << QStringLiteral("a\n\rb") << QStringLiteral("a\n\rb");
}

void TestRtfExport::rtfEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(::rtfEscape(text), escaped);
}

void TestRtfExport::orderValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");

    // A null NUMBER prints the underscore placeholder after the number sign, while a missing date
    // (below) prints nothing at all.
    QTest::newRow("never sent") << QStringLiteral("NUMBER") << QVariant() << kNumberLine
                                << QStringLiteral(
                                       "\\viewkind4\\uc1\\pard\\keepn\\s1\\sb240\\sa60\\kerning32\\b\\f0\\fs32 "
                                       "Заказ № __________\\f1\\par");
    // A time of 00:00:00.400 still leaves the time out, so only the date is printed.
    QTest::newRow("midnight leaves the time out")
        << QStringLiteral("DATETIME") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 400))) << 4
        << QStringLiteral("\\pard\\kerning0\\fs24 05.03.2024\\par\\b0\\par");
    QTest::newRow("no date, no placeholder")
        << QStringLiteral("DATETIME") << QVariant() << 4 << QStringLiteral("\\pard\\kerning0\\fs24 \\par\\b0\\par");
    QTest::newRow("braces and backslash in the name")
        << QStringLiteral("NAME") << QVariant(QStringLiteral("ООО {Рога} \\ Копыта")) << 5
        << QStringLiteral("\\pard\\s2\\sb100\\sa100\\b\\fs36 ООО \\{Рога\\} \\\\ Копыта\\par");
    // A null KPP and an empty EMAIL string both print the placeholder, so null and empty
    // requisites look alike.
    QTest::newRow("no KPP") << QStringLiteral("KPP") << QVariant() << 9
                            << QStringLiteral("\\b КПП:\\b0  __________\\line");
    QTest::newRow("empty e-mail") << QStringLiteral("EMAIL") << QVariant(QString()) << 11
                                  << QStringLiteral("\\b E-mail:\\b0  __________\\line");
    // NOTES go through rtfEscape, so the CR LF becomes \par; the line then closes with \par\par.
    QTest::newRow("notes of two lines") << QStringLiteral("NOTES") << QVariant(QStringLiteral("раз\r\nдва")) << 12
                                        << QStringLiteral("\\b Дополнительно:\\b0  раз\\par\r\nдва\\par\\par");
    QTest::newRow("no notes, no placeholder")
        << QStringLiteral("NOTES") << QVariant() << 12 << QStringLiteral("\\b Дополнительно:\\b0  \\par\\par");
}

// Each row changes one field of the reference order and checks a single line. The line count stays
// 55, so no value may add or drop lines.
void TestRtfExport::orderValues()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, line);
    QFETCH(QString, expected);

    ReferenceOrder o;
    o.set(field, value);
    const QStringList doc = buildOrderRtf(o.w.data.user(), o.w.data.price());
    QCOMPARE(doc.size(), 55);
    QCOMPARE(doc.at(line), expected);
}

void TestRtfExport::lineCells_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<int>("currency");
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QVariant>("discount");
    QTest::addColumn<QVariant>("priceDiscount");
    QTest::addColumn<QStringList>("cells"); // name, unit price, count, discount, amount
    QTest::addColumn<QString>("total");

    const QString rub20 = QStringLiteral("20,00 руб.");
    // Totals: 10 × 2 = 20, and a 10 % discount gives 18, 12.5 % gives 17.50 and 33.333… % gives
    // 13.33. The amount cell shows the stored PriceDiscount text, while the total is computed
    // anew.
    QTest::newRow("empty discount counts in full")
        << QStringLiteral("Бинт") << QVariant(10.0) << Rub << QVariant(2) << QVariant() << QVariant(rub20)
        << QStringList{QStringLiteral("Бинт"), QStringLiteral("10,00 руб."), QStringLiteral("2"), QStringLiteral("-"),
                       rub20}
        << QStringLiteral("20,00 руб.");
    QTest::newRow("discount 10") << QStringLiteral("Бинт") << QVariant(10.0) << Rub << QVariant(2) << QVariant(10.0)
                                 << QVariant(rub20)
                                 << QStringList{QStringLiteral("Бинт"), QStringLiteral("10,00 руб."),
                                                QStringLiteral("2"), QStringLiteral("10%"), rub20}
                                 << QStringLiteral("18,00 руб.");
    QTest::newRow("fractional discount, regional separator")
        << QStringLiteral("Бинт") << QVariant(10.0) << Rub << QVariant(2) << QVariant(12.5) << QVariant(rub20)
        << QStringList{QStringLiteral("Бинт"), QStringLiteral("10,00 руб."), QStringLiteral("2"),
                       QStringLiteral("12,5%"), rub20}
        << QStringLiteral("17,50 руб.");
    // The shared number form: 15 significant digits, an "E" exponent below 0.00001.
    QTest::newRow("discount with 16 significant digits")
        << QStringLiteral("Бинт") << QVariant(10.0) << Rub << QVariant(2) << QVariant(33.33333333333333)
        << QVariant(rub20)
        << QStringList{QStringLiteral("Бинт"), QStringLiteral("10,00 руб."), QStringLiteral("2"),
                       QStringLiteral("33,3333333333333%"), rub20}
        << QStringLiteral("13,33 руб.");
    // 0.0000099 falls below the exponent threshold and prints in E form. The total stays 20,00
    // because the discount is too small to show in kopecks.
    QTest::newRow("discount below 0.00001")
        << QStringLiteral("Бинт") << QVariant(10.0) << Rub << QVariant(2) << QVariant(0.0000099) << QVariant(rub20)
        << QStringList{QStringLiteral("Бинт"), QStringLiteral("10,00 руб."), QStringLiteral("2"),
                       QStringLiteral("9,9E-6%"), rub20}
        << QStringLiteral("20,00 руб.");
    // Today's rates count, not the stored text.
    QTest::newRow("foreign currency at today's rate")
        << QStringLiteral("Вакцина") << QVariant(2.0) << Usd << QVariant(3) << QVariant(10.0)
        << QVariant(QStringLiteral("100,00 руб."))
        << QStringList{QStringLiteral("Вакцина"), QStringLiteral("60,00 руб."), QStringLiteral("3"),
                       QStringLiteral("10%"), QStringLiteral("100,00 руб.")}
        << QStringLiteral("162,00 руб.");
    // An empty name and price print the placeholder, and an empty count and amount print a dash.
    // The total is 0,00.
    QTest::newRow("empty price, count and amount")
        << QString() << QVariant() << Rub << QVariant() << QVariant() << QVariant()
        << QStringList{QStringLiteral("__________"), QStringLiteral("__________"), QStringLiteral("-"),
                       QStringLiteral("-"), QStringLiteral("-")}
        << QStringLiteral("0,00 руб.");
    // Braces in the item name are escaped in its cell like any other text.
    QTest::newRow("braces in the name") << QStringLiteral("Мазь {new}") << QVariant(1.0) << Rub << QVariant(1)
                                        << QVariant(0.0) << QVariant(QStringLiteral("1,00 руб."))
                                        << QStringList{QStringLiteral("Мазь \\{new\\}"), QStringLiteral("1,00 руб."),
                                                       QStringLiteral("1"), QStringLiteral("0%"),
                                                       QStringLiteral("1,00 руб.")}
                                        << QStringLiteral("1,00 руб.");
}

void TestRtfExport::lineCells()
{
    QFETCH(QString, name);
    QFETCH(QVariant, price);
    QFETCH(int, currency);
    QFETCH(QVariant, count);
    QFETCH(QVariant, discount);
    QFETCH(QVariant, priceDiscount);
    QFETCH(QStringList, cells);
    QFETCH(QString, total);

    fixture::World w;
    // QVariant() arguments leave the order's number and date null. Only the cells of the single
    // line matter here.
    const int id = w.addOrder(QVariant(), QVariant());
    w.addDetail(id, name, price, currency, count, discount, priceDiscount);
    const QStringList doc = buildOrderRtf(w.data.user(), w.data.price());
    // One detail row gives 26 + 13 + 3 = 42 lines.
    QCOMPARE(doc.size(), kHeadLines + kRowLines + 3);
    const int row = kHeadLines;
    // Offset 6 in the row holds the running line number 1, and offsets 7 to 11 hold the five cells
    // in column order.
    QCOMPARE(doc.at(row + 6), QStringLiteral("\\cellx9000\\pard\\intbl\\qc\\b0 1"));
    QCOMPARE(doc.at(row + 7), QStringLiteral("\\cell\\pard\\intbl ") + cells.at(0));
    QCOMPARE(doc.at(row + 8), QStringLiteral("\\cell\\pard\\intbl ") + cells.at(1));
    QCOMPARE(doc.at(row + 9), QStringLiteral("\\cell\\pard\\intbl\\qc\\b ") + cells.at(2));
    QCOMPARE(doc.at(row + 10), QStringLiteral("\\cell\\b0 ") + cells.at(3));
    QCOMPARE(doc.at(row + 11), QStringLiteral("\\cell\\pard\\intbl\\qr ") + cells.at(4));
    QVERIFY2(doc.at(row + kRowLines + 1)
                 .endsWith(QStringLiteral("\\qr ") + total + QStringLiteral("\\cell\\row\\pard\\fs24\\par")),
             qPrintable(doc.at(row + kRowLines + 1)));
}

void TestRtfExport::orderWithoutLines()
{
    fixture::World w;
    // Order 6 has a line and order 7 has none. A 0,00 total shows that order 7 is the one exported
    // and that order 6's line is not counted.
    const int other = w.addOrder(QStringLiteral("6"), QVariant());
    w.addDetail(other, QStringLiteral("Чужая строка"), 1.0, Rub, 1, 0.0, QStringLiteral("1,00 руб."));
    w.addOrder(QStringLiteral("7"), QVariant());
    const QStringList doc = buildOrderRtf(w.data.user(), w.data.price());
    // The header row is followed directly by the totals row.
    QCOMPARE(doc.size(), kHeadLines + 3);
    // The last head line is the header row's row definition.
    QCOMPARE(doc.at(kHeadLines - 1), QStringLiteral("\\trrh374\\trpaddl15\\trpaddr15\\trpaddfl3\\trpaddfr3"));
    QVERIFY(doc.at(kHeadLines).startsWith(QStringLiteral("\\clvertalc\\clbrdrl")));
    QVERIFY(doc.at(kHeadLines + 1).endsWith(QStringLiteral("\\qr 0,00 руб.\\cell\\row\\pard\\fs24\\par")));
    QCOMPARE(doc.last(), QStringLiteral("}"));
}

void TestRtfExport::fileNameRule_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("existing"); // a file there before, "" for none
    QTest::addColumn<QList<bool>>("replace"); // answers to the replace question
    QTest::addColumn<QString>("written"); // "" when nothing may be written
    QTest::addColumn<bool>("asked");

    // Only a name that does not already end in .rtf (in any case) gets .rtf appended; a .rtf in
    // the middle does not count.
    QTest::newRow("ending appended") << QStringLiteral("заказ") << QString() << QList<bool>{}
                                     << QStringLiteral("заказ.rtf") << false;
    QTest::newRow("upper-case ending kept")
        << QStringLiteral("Заказ.RTF") << QString() << QList<bool>{} << QStringLiteral("Заказ.RTF") << false;
    QTest::newRow("mixed-case ending kept")
        << QStringLiteral("z.rTf") << QString() << QList<bool>{} << QStringLiteral("z.rTf") << false;
    QTest::newRow("ending only in the middle")
        << QStringLiteral("z.rtf.txt") << QString() << QList<bool>{} << QStringLiteral("z.rtf.txt.rtf") << false;
    // When the appended name exists, the export asks itself. Answering no writes nothing and
    // leaves the old file as it was.
    QTest::newRow("appended name exists, keep it")
        << QStringLiteral("заказ") << QStringLiteral("заказ.rtf") << QList<bool>{false} << QString() << true;
    QTest::newRow("appended name exists, replace it") << QStringLiteral("заказ") << QStringLiteral("заказ.rtf")
                                                      << QList<bool>{true} << QStringLiteral("заказ.rtf") << true;
    // The dialog itself asked about the name it returned.
    QTest::newRow("chosen name exists") << QStringLiteral("заказ.rtf") << QStringLiteral("заказ.rtf") << QList<bool>{}
                                        << QStringLiteral("заказ.rtf") << false;
    // An empty name from the dialog means cancel: nothing is asked and nothing is written.
    QTest::newRow("cancelled") << QString() << QString() << QList<bool>{} << QString() << false;
}

void TestRtfExport::fileNameRule()
{
    QFETCH(QString, chosen);
    QFETCH(QString, existing);
    QFETCH(QList<bool>, replace);
    QFETCH(QString, written);
    QFETCH(bool, asked);

    ReferenceOrder o;
    QTemporaryDir dir;
    const QByteArray old("old");
    if (!existing.isEmpty())
        writeFile(dir.filePath(existing), old);
    // An empty choice stays empty, so the dialog returns a cancel rather than the bare directory
    // path.
    o.w.script.fileNames = {chosen.isEmpty() ? QString() : dir.filePath(chosen)};
    o.w.script.overwrite = replace;

    exportOrderToRtf(o.w.data.user(), o.w.data.price(), o.w.data.prompts());

    QStringList overwriteAsked;
    for (const auto &s : o.w.script.shown)
        if (s.kind == u"overwrite")
            overwriteAsked.append(s.text);
    // The overwrite prompt carries the full appended path, and it appears only when asked is set.
    QCOMPARE(overwriteAsked, asked ? QStringList{dir.filePath(existing)} : QStringList{});
    // The save dialog with the RTF filter is always shown first, even when it is cancelled.
    QCOMPARE(o.w.script.shown.first().text, QStringLiteral("RTF|*.rtf"));
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // When nothing is written, the directory holds only the old file, byte for byte unchanged.
    if (written.isEmpty()) {
        QCOMPARE(files, existing.isEmpty() ? QStringList{} : QStringList{existing});
        if (!existing.isEmpty())
            QCOMPARE(readFile(dir.filePath(existing)), old);
    } else {
        QCOMPARE(files, QStringList{written});
        // A written file starts with the RTF header.
        QVERIFY(readFile(dir.filePath(written)).startsWith("{\\rtf1"));
    }
    QVERIFY(o.w.messages().isEmpty());
}

void TestRtfExport::dialogStartsWithLastName()
{
    ReferenceOrder o;
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("первый"));
    // The second scripted answer is a cancel; only the name offered to the second dialog is
    // checked.
    o.w.script.fileNames = {first, QString()};
    exportOrderToRtf(o.w.data.user(), o.w.data.price(), o.w.data.prompts());
    exportOrderToRtf(o.w.data.user(), o.w.data.price(), o.w.data.prompts());
    QCOMPARE(o.w.script.initialNames.size(), 2);
    // The second dialog is offered the first chosen path as given, without the .rtf the export
    // appended.
    QCOMPARE(o.w.script.initialNames.at(1), first);
}

void TestRtfExport::writeFailureIsShown()
{
    ReferenceOrder o;
    QTemporaryDir dir;
    o.w.data.user().orderDetails().setRecNo(3);
    // A path under folders that do not exist cannot be opened for writing.
    o.w.script.fileNames = {dir.filePath(QStringLiteral("нет/такой/папки/заказ"))};
    exportOrderToRtf(o.w.data.user(), o.w.data.price(), o.w.data.prompts());
    const auto messages = o.w.messages();
    // Exactly one error message names the file with .rtf appended, and detail row 3 is current
    // again afterwards.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, Prompts::Icon::Error);
    QVERIFY2(messages.first().text.contains(QStringLiteral("заказ.rtf")), qPrintable(messages.first().text));
    QCOMPARE(o.w.data.user().orderDetails().recNo(), 3);
}

// The document opens in a real word processor and reads as the order.
void TestRtfExport::opensInWordProcessor()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (office.isEmpty() || pdftotext.isEmpty())
        QSKIP("libreoffice or pdftotext is not installed");

    ReferenceOrder o;
    // Notes with CR LF and braces check that the escapes read back as plain text in a real reader.
    o.set(u"NOTES", QStringLiteral("Первая строка\r\nВторая строка {в скобках}"));
    QTemporaryDir dir;
    o.w.script.fileNames = {dir.filePath(QStringLiteral("order"))};
    exportOrderToRtf(o.w.data.user(), o.w.data.price(), o.w.data.prompts());
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("order.rtf"))));

    QProcess convert;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A private HOME under the temporary directory keeps the office suite's profile away from the
    // user's own.
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    convert.setProcessEnvironment(env);
    convert.start(office,
                  {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), dir.path(), dir.filePath(QStringLiteral("order.rtf"))});
    // Waits up to 300 000 ms. If no PDF appears, the converter's stderr becomes the failure
    // message.
    QVERIFY(convert.waitForFinished(300000));
    const QString pdf = dir.filePath(QStringLiteral("order.pdf"));
    QVERIFY2(QFileInfo::exists(pdf), convert.readAllStandardError().constData());

    QProcess text;
    text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString body = QString::fromUtf8(text.readAllStandardOutput());
    // The reference order's requisites, both of its lines, the two note lines and the total 182,00
    // (20 + 162) must all appear.
    for (const QString &expected :
         {QStringLiteral("Заказ № 1532"), QStringLiteral("ООО «Ветсервис»"), QStringLiteral("6901234567"),
          QStringLiteral("690101001"), QStringLiteral("vet@example.ru"), QStringLiteral("Бинт стерильный"),
          QStringLiteral("Вакцина"), QStringLiteral("Первая строка"), QStringLiteral("Вторая строка {в скобках}"),
          QStringLiteral("ИТОГО:"), QStringLiteral("182,00 руб.")})
        QVERIFY2(body.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + body));
    // The other order's line must not be in the document.
    QVERIFY(!body.contains(QStringLiteral("Чужая строка")));
    // When the environment variable is set, a copy of the PDF is kept at the path it holds.
    if (qEnvironmentVariableIsSet("DRAVOLIN_KEEP_PDF"))
        QFile::copy(pdf, QString::fromLocal8Bit(qgetenv("DRAVOLIN_KEEP_PDF")));
}

QTEST_GUILESS_MAIN(TestRtfExport)
#include "tst_rtfexport.moc"
