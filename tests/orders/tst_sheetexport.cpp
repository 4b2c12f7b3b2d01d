/*
 * Checks the spreadsheet exports. exportOrderToSheet and exportPriceListToSheet ask for a name and
 * type through the scripted prompts and return the written path, or an empty string on cancel or
 * failure. writeOrderSheet and writePriceListSheet write a given path as an xlsx workbook or a
 * UTF-8 CSV, chosen by its ending. SampleOrder builds the order of the RTF tests and gives its
 * detail rows item IDs and units. Office converts workbooks back to CSV through LibreOffice, so
 * the read-back tests see cell types and recalculated formulas; those tests skip when LibreOffice
 * is missing.
 */
#include "orders/SheetExport.h"
#include "orders/SheetWriter.h"

#include "OrderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using fixture::Rub;
using fixture::Usd;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file fails the prefix and
// content checks that follow.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The order of the RTF tests: two lines of its own (one in dollars with a
// discount) and a line of another order in between.
struct SampleOrder
{
    // Detail rows are target, other, target. Rows 0 and 2 are therefore the target's, so the
    // setDetail calls give the vaccine ID 102 and its units and the bandage ID 101.
    SampleOrder()
    {
        const int other = w.addOrder(u"1001"_s, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 1);
        target = w.addOrder(u"1532"_s, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 0);
        MemTable &orders = w.data.user().orders();
        orders.edit();
        // The semicolon and the quotes force the CSV to quote this field and double its inner
        // quotes.
        orders.setValue(u"NOTES", u"Доставка до 12:00; въезд \"со двора\""_s);
        orders.post();
        w.addDetail(target, u"Бинт стерильный"_s, 10.0, Rub, 2, 0.0, u"20,00 руб."_s);
        w.addDetail(other, u"Чужая строка"_s, 1.0, Rub, 1, 0.0, u"1,00 руб."_s);
        w.addDetail(target, u"Вакцина"_s, 2.0, Usd, 3, 10.0, u"162,00 руб."_s);
        setDetail(2, u"ID", 102);
        setDetail(2, u"UNITS", u"фл."_s);
        setDetail(0, u"ID", 101);
    }
    // Makes the 0-based detail row current and edits it; that row stays current afterwards.
    void setDetail(int row, QStringView field, const QVariant &value)
    {
        MemTable &d = w.data.user().orderDetails();
        d.setCurrentRow(row);
        d.edit();
        d.setValue(field, value);
        d.post();
    }
    fixture::World w;
    int target = 0;
};

// LibreOffice reads a workbook and writes it as CSV: text cells quoted, numbers
// not, so the types show; formulas evaluated anew on loading (or, with
// `formulas`, written as formulas). A private profile keeps parallel runs apart.
class Office
{
public:
    Office()
    {
        // Tries soffice first, then libreoffice. An empty path makes available() false, and the
        // read-back tests skip.
        m_binary = QStandardPaths::findExecutable(u"soffice"_s);
        if (m_binary.isEmpty())
            m_binary = QStandardPaths::findExecutable(u"libreoffice"_s);
        // The profile directory, passed as UserInstallation in toCsv, has its registry settings
        // written before any conversion uses it.
        QDir().mkpath(m_dir.filePath(u"profile/user"_s));
        // Always recalculate formulas of OOXML files on loading, not trusting the
        // values stored with them.
        QFile registry(m_dir.filePath(u"profile/user/registrymodifications.xcu"_s));
        if (registry.open(QIODevice::WriteOnly))
            registry.write(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
                "oor:op=\"fuse\"><value>0</value></prop></item>\n"
                "</oor:items>\n");
    }
    bool available() const { return !m_binary.isEmpty(); }

    // Rows of cells; a cell keeps its quotes when it was text.
    QList<QStringList> toCsv(const QString &xlsx, bool formulas = false)
    {
        // Each run writes into its own numbered output directory, so converting the same workbook
        // twice never reads the earlier CSV.
        const QString out = m_dir.filePath(u"out%1"_s.arg(++m_runs));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A private HOME keeps runs apart from the user's own settings as well.
        env.insert(u"HOME"_s, m_dir.filePath(u"home"_s));
        p.setProcessEnvironment(env);
        // Separator ";", quote '"', UTF-8, English number format, text cells
        // quoted, cells as shown (numbers unquoted), formulas or their values.
        const QString filter = u"csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,true,false,true,%1,false"_s.arg(
            formulas ? u"true"_s : u"false"_s);
        p.start(m_binary,
                {u"-env:UserInstallation="_s + QUrl::fromLocalFile(m_dir.filePath(u"profile"_s)).toString(),
                 u"--headless"_s, u"--convert-to"_s, filter, u"--outdir"_s, out, xlsx});
        // A timeout gives no rows, which the callers' row-count checks report.
        if (!p.waitForFinished(300000))
            return {};
        // LibreOffice names the CSV after the workbook's base name, inside the output directory.
        const QString csv = out + u'/' + QFileInfo(xlsx).completeBaseName() + u".csv"_s;
        QList<QStringList> rows;
        // Splitting on LF and trimming also drops the CR before it; empty lines are skipped.
        for (const QString &line : QString::fromUtf8(readFile(csv)).split(u'\n', Qt::SkipEmptyParts))
            rows.append(splitCsv(line.trimmed()));
        return rows;
    }

    // Splits at ";" outside quotes, keeping each field's quotes.
    static QStringList splitCsv(const QString &line)
    {
        // Starts with one empty field, so an empty line gives one empty field and a trailing ;
        // gives an empty last field.
        QStringList out{QString()};
        bool quoted = false;
        for (const QChar c : line) {
            if (c == u'"')
                quoted = !quoted;
            if (c == u';' && !quoted)
                out.append(QString());
            else
                out.last().append(c);
        }
        return out;
    }

private:
    // Holds the profile, home and output directories, which are removed together with the Office
    // object.
    QTemporaryDir m_dir;
    QString m_binary;
    int m_runs = 0;
};

// A number cell as LibreOffice writes it (English format: "," groups thousands);
// nullopt for a text or empty cell.
std::optional<double> numberCell(const QString &cell)
{
    if (cell.isEmpty() || cell.startsWith(u'"'))
        return std::nullopt;
    bool ok = false;
    const double v = QString(cell).remove(u',').toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Strips the outer quotes and undoes quote doubling. An unquoted cell comes back marked as not
// text, so a failed comparison shows what it was.
QString textCell(const QString &cell)
{
    if (!cell.startsWith(u'"'))
        return u"<not text: "_s + cell + u'>';
    return cell.mid(1, cell.size() - 2).replace(u"\"\""_s, u"\""_s);
}

} // namespace

class TestSheetExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixture::useRussianLocale(); }
    void orderAsCsv();
    void csvNumbers_data();
    void csvNumbers();
    void fileNameRule_data();
    void fileNameRule();
    void chosenTypeDecidesFormat_data();
    void chosenTypeDecidesFormat();
    void offeredNameIsTheExportedOrders();
    void amountsRoundedToKopecks_data();
    void amountsRoundedToKopecks();
    void multiLineNoteHasItsOwnRowHeight();
    void writeFailureIsShown_data();
    void writeFailureIsShown();
    void workbookGetsTheFilesPermissions();
    void orderReadBackByOffice();
    void priceListReadBackByOffice_data();
    void priceListReadBackByOffice();
};

void TestSheetExport::orderAsCsv()
{
    SampleOrder o;
    QTemporaryDir dir;
    o.w.script.fileNames = {dir.filePath(u"заказ.csv"_s)};
    // Makes the target order current; the export writes the current order.
    o.w.data.user().orders().setCurrentRow(o.w.data.user().orders().rowOfRecId(o.target));
    // The scripted name already ends in .csv, so it is kept, and the return value is that very
    // path.
    QCOMPARE(exportOrderToSheet(o.w.data.user(), o.w.data.price(), o.w.data.prompts()), dir.filePath(u"заказ.csv"_s));
    // The save dialog is shown first, with the filter the export module offers.
    QCOMPARE(o.w.script.shown.first().text, sheetFileFilter());

    const QByteArray bytes = readFile(dir.filePath(u"заказ.csv"_s));
    // A CSV starts with the UTF-8 byte order mark, and its lines end in CR LF.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
    // Title, a blank line, eight requisite rows (label and value in the third and fourth columns),
    // a blank line, the header, one row per target line, the total row, then the empty tail after
    // the last CR LF. Amounts 20 and 162 give 182.
    const QStringList expected{
        u"Заказ № 1532 от 05.03.2024 14:07"_s,
        QString(),
        u";;Покупатель;ООО «Ветсервис»"_s,
        u";;Юр. адрес;г. Тверь, ул. Советская, 1"_s,
        u";;Почтовый адрес;170000, г. Тверь, а/я 5"_s,
        u";;ИНН;6901234567"_s,
        u";;КПП;690101001"_s,
        u";;Телефон;+7 4822 123456"_s,
        u";;E-mail;vet@example.ru"_s,
        u";;Дополнительно;\"Доставка до 12:00; въезд \"\"со двора\"\"\""_s,
        QString(),
        u"№;Код;Наименование;Описание;Ед. изм.;Кол-во;Цена, руб.;Скидка, %;Сумма, руб."_s,
        u"1;101;Бинт стерильный;;;2;10;0;20"_s,
        u"2;102;Вакцина;;фл.;3;60;10;162"_s,
        u";;;;;;;ИТОГО:;182"_s,
        QString(),
    };
    QCOMPARE(lines, expected);
    QVERIFY(o.w.messages().isEmpty());
}

void TestSheetExport::csvNumbers_data()
{
    // Up to 15 significant digits, a decimal comma and never an exponent. 1e16 is expected with a
    // ,00 tail, and 1e-7 is written out in full.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 182.0 << u"182"_s;
    QTest::newRow("decimal comma") << 135.5 << u"135,5"_s;
    QTest::newRow("kopecks") << 0.07 << u"0,07"_s;
    QTest::newRow("negative") << -12.25 << u"-12,25"_s;
    QTest::newRow("a third, 15 digits") << 1.0 / 3.0 << u"0,333333333333333"_s;
    QTest::newRow("large, no exponent") << 1e16 << u"10000000000000000,00"_s;
    QTest::newRow("tiny, no exponent") << 1e-7 << u"0,0000001"_s;
}

void TestSheetExport::csvNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(csvNumber(value), text);
}

void TestSheetExport::fileNameRule_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("existing"); // a file there before, "" for none
    QTest::addColumn<QList<bool>>("replace"); // answers to the replace question
    QTest::addColumn<QString>("written"); // "" when nothing may be written
    QTest::addColumn<bool>("xlsx");
    QTest::addColumn<bool>("asked");

    // No ending gives a workbook named .xlsx. A .csv or .xlsx ending in any case is kept and
    // decides the format, and any other ending gets .xlsx appended.
    QTest::newRow("no ending: a workbook")
        << u"заказ"_s << QString() << QList<bool>{} << u"заказ.xlsx"_s << true << false;
    QTest::newRow("csv by its ending") << u"заказ.CSV"_s << QString() << QList<bool>{} << u"заказ.CSV"_s << false
                                       << false;
    QTest::newRow("xlsx ending kept") << u"z.XLSX"_s << QString() << QList<bool>{} << u"z.XLSX"_s << true << false;
    QTest::newRow("another ending gets .xlsx")
        << u"z.txt"_s << QString() << QList<bool>{} << u"z.txt.xlsx"_s << true << false;
    // As with RTF, the export asks about overwriting only when the name it appended already
    // exists.
    QTest::newRow("appended name exists, keep it")
        << u"z"_s << u"z.xlsx"_s << QList<bool>{false} << QString() << true << true;
    QTest::newRow("appended name exists, replace it")
        << u"z"_s << u"z.xlsx"_s << QList<bool>{true} << u"z.xlsx"_s << true << true;
    QTest::newRow("the name as chosen exists: the dialog asked already")
        << u"z.csv"_s << u"z.csv"_s << QList<bool>{} << u"z.csv"_s << false << false;
}

void TestSheetExport::fileNameRule()
{
    QFETCH(QString, chosen);
    QFETCH(QString, existing);
    QFETCH(QList<bool>, replace);
    QFETCH(QString, written);
    QFETCH(bool, xlsx);
    QFETCH(bool, asked);

    SampleOrder o;
    QTemporaryDir dir;
    if (!existing.isEmpty()) {
        QFile f(dir.filePath(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    o.w.script.fileNames = {dir.filePath(chosen)};
    o.w.script.overwrite = replace;
    const QString result = exportOrderToSheet(o.w.data.user(), o.w.data.price(), o.w.data.prompts());
    // The export returns the written path, or an empty string when nothing was written.
    QCOMPARE(result, written.isEmpty() ? QString() : dir.filePath(written));
    bool wasAsked = false;
    for (const auto &s : o.w.script.shown)
        wasAsked |= s.kind == u"overwrite";
    QCOMPARE(wasAsked, asked);
    if (!existing.isEmpty() && written.isEmpty())
        QCOMPARE(readFile(dir.filePath(existing)), QByteArray("old"));
    if (!written.isEmpty()) {
        const QByteArray bytes = readFile(dir.filePath(written));
        // A workbook is a zip archive; a CSV file starts with the byte order mark.
        QCOMPARE(bytes.startsWith("PK\x03\x04"), xlsx);
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), !xlsx);
    }
    QVERIFY(o.w.messages().isEmpty());
}

void TestSheetExport::chosenTypeDecidesFormat_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("type"); // the dialog's entry: 0 workbook, 1 CSV
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("xlsx");

    // The name offered by an earlier choice ended with ".csv" while the dialog showed
    // the workbook type: the file is what the type says, its name says so too.
    QTest::newRow("csv name, workbook type") << u"p2.csv"_s << 0 << u"p2.csv.xlsx"_s << true;
    // An ending that contradicts the chosen type gets the type's ending appended; a matching
    // ending is kept in its own case.
    QTest::newRow("workbook name, csv type") << u"p2.xlsx"_s << 1 << u"p2.xlsx.csv"_s << false;
    QTest::newRow("no ending, csv type") << u"p2"_s << 1 << u"p2.csv"_s << false;
    QTest::newRow("csv name, csv type") << u"p2.Csv"_s << 1 << u"p2.Csv"_s << false;
    QTest::newRow("workbook name, workbook type") << u"p2.xlsx"_s << 0 << u"p2.xlsx"_s << true;
}

void TestSheetExport::chosenTypeDecidesFormat()
{
    QFETCH(QString, chosen);
    QFETCH(int, type);
    QFETCH(QString, written);
    QFETCH(bool, xlsx);

    QTemporaryDir dir;
    // The same choice goes through the order export and then the price-list export. The file is
    // removed after each pass, so the second pass finds nothing to overwrite and is asked nothing.
    for (const bool order : {true, false}) {
        SampleOrder o;
        o.w.script.fileNames = {dir.filePath(chosen)};
        o.w.script.fileTypes = {type};
        const QString result = order ? exportOrderToSheet(o.w.data.user(), o.w.data.price(), o.w.data.prompts())
                                     : exportPriceListToSheet(o.w.data.price(), o.w.data.prompts(), {0, 1});
        QCOMPARE(result, dir.filePath(written));
        const QByteArray bytes = readFile(result);
        QCOMPARE(bytes.startsWith("PK\x03\x04"), xlsx);
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), !xlsx);
        // The program is told where the file went (the status bar's note).
        QCOMPARE(o.w.script.savedFiles, QStringList{result});
        QVERIFY(o.w.messages().isEmpty());
        QVERIFY(QFile::remove(result));
    }
}

void TestSheetExport::offeredNameIsTheExportedOrders()
{
    SampleOrder o;
    MemTable &orders = o.w.data.user().orders();
    QTemporaryDir dir;
    // Order 1532 saved as CSV under a name of the user's; then order 1001 is exported.
    orders.setCurrentRow(orders.rowOfRecId(o.target));
    o.w.script.fileNames = {dir.filePath(u"p2.csv"_s), QString()};
    o.w.script.fileTypes = {1};
    QVERIFY(!exportOrderToSheet(o.w.data.user(), o.w.data.price(), o.w.data.prompts()).isEmpty());
    // Switches to whichever of the two orders is not the target.
    orders.setCurrentRow(orders.rowOfRecId(o.target) == 0 ? 1 : 0);
    QCOMPARE(orders.value(u"NUMBER").toString(), u"1001"_s);
    // The second scripted name is empty, a cancel, so the export returns nothing; only the name
    // offered to the dialog is checked.
    QCOMPARE(exportOrderToSheet(o.w.data.user(), o.w.data.price(), o.w.data.prompts()), QString());
    // Its own name, with the first type's ending, in the folder chosen last.
    QCOMPARE(o.w.script.initialNames.last(), dir.filePath(u"Заказ 1001.xlsx"_s));

    // The price list keeps the name chosen last, with the first type's ending.
    o.w.script.fileNames = {dir.filePath(u"Список.csv"_s), QString()};
    o.w.script.fileTypes = {1};
    // Exports once, then cancels a second time, as with the orders.
    QVERIFY(!exportPriceListToSheet(o.w.data.price(), o.w.data.prompts(), {0}).isEmpty());
    QCOMPARE(exportPriceListToSheet(o.w.data.price(), o.w.data.prompts(), {0}), QString());
    QCOMPARE(o.w.script.initialNames.last(), dir.filePath(u"Список.xlsx"_s));
}

void TestSheetExport::amountsRoundedToKopecks_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QString>("line"); // price; discount; amount as the CSV writes them
    QTest::addColumn<QString>("total");

    // 1835.0085 rounds half up to 1835,01, both as the price and as the amount.
    QTest::newRow("a half kopeck up") << 1835.0085 << 1 << 0.0 << u"1835,01;0;1835,01"_s << u"1835,01"_s;
    // The price shows as 611,67, while the amount is 611.6695 × 3 = 1835.0085, rounded to 1835,01.
    QTest::newRow("price rounded, amount of the exact price")
        << 611.6695 << 3 << 0.0 << u"611,67;0;1835,01"_s << u"1835,01"_s;
    // 100 less 33.333 % is 66.667, rounded to 66,67; the discount keeps its three decimals.
    QTest::newRow("discount") << 100.0 << 1 << 33.333 << u"100;33,333;66,67"_s << u"66,67"_s;
}

void TestSheetExport::amountsRoundedToKopecks()
{
    QFETCH(double, price);
    QFETCH(int, count);
    QFETCH(double, discount);
    QFETCH(QString, line);
    QFETCH(QString, total);

    fixture::World w;
    const int order = w.addOrder(u"7"_s, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), 0);
    w.addDetail(order, u"Корм"_s, price, Rub, count, discount, QString());
    MemTable &orders = w.data.user().orders();
    orders.setCurrentRow(orders.rowOfRecId(order));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"заказ.csv"_s);
    // Writing straight to a path skips the dialog, and the .csv ending picks CSV.
    writeOrderSheet(w.data.user(), w.data.price(), path);
    const QStringList lines = QString::fromUtf8(readFile(path).mid(3)).split(u"\r\n"_s);
    // 15 parts: title, blank, eight requisites, blank, header, the line, the total and the empty
    // tail.
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines[12].section(u';', 6), line);
    QCOMPARE(lines[13].section(u';', 8), total);
}

void TestSheetExport::multiLineNoteHasItsOwnRowHeight()
{
    // A note of three lines makes its row three lines high, its text wrapped from
    // the top: at the default height it ran over the e-mail row above it.
    const QString unzip = QStandardPaths::findExecutable(u"unzip"_s);
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    SampleOrder o;
    MemTable &orders = o.w.data.user().orders();
    orders.setCurrentRow(orders.rowOfRecId(o.target));
    orders.edit();
    orders.setValue(u"NOTES", u"Доставка до 12:00\nвъезд со двора\nзвонить заранее"_s);
    orders.post();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"заказ.xlsx"_s);
    writeOrderSheet(o.w.data.user(), o.w.data.price(), path);
    QProcess p;
    p.start(unzip, {u"-p"_s, path, u"xl/worksheets/sheet1.xml"_s});
    QVERIFY(p.waitForFinished(60000));
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // Captures each row's number and its remaining attributes, so the height can be checked row by
    // row.
    const QRegularExpression rowOf(u"<row r=\"(\\d+)\"([^>]*)>"_s);
    QHash<int, QString> rows;
    for (auto it = rowOf.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        rows.insert(m.captured(1).toInt(), m.captured(2));
    }
    // Row 9 is the e-mail, row 10 the note.
    QVERIFY2(!rows.value(9).contains(u"ht="_s), qPrintable(rows.value(9)));
    // Height 45 with customHeight for the three-line note, while the e-mail row keeps the default
    // height.
    QVERIFY2(rows.value(10).contains(u"ht=\"45\""_s) && rows.value(10).contains(u"customHeight=\"1\""_s),
             qPrintable(rows.value(10)));
    p.start(unzip, {u"-p"_s, path, u"xl/styles.xml"_s});
    QVERIFY(p.waitForFinished(60000));
    const QString styles = QString::fromUtf8(p.readAllStandardOutput());
    // The styles define a wrapped alignment; the cell check below ties a style to the note.
    QVERIFY(styles.contains(u"wrapText=\"1\""_s));
    // The note's cell (D10) carries a style (the wrapped one; the e-mail's has none).
    const QRegularExpression noteCell(u"<c r=\"D10\" s=\"(\\d+)\""_s);
    QVERIFY2(noteCell.match(xml).hasMatch(), qPrintable(xml.left(3000)));
}

void TestSheetExport::writeFailureIsShown_data()
{
    QTest::addColumn<QString>("name");
    // Both formats go into a folder that does not exist, so the write fails.
    QTest::newRow("workbook") << u"нет/заказ.xlsx"_s;
    QTest::newRow("csv") << u"нет/заказ.csv"_s;
}

void TestSheetExport::writeFailureIsShown()
{
    QFETCH(QString, name);
    SampleOrder o;
    QTemporaryDir dir;
    o.w.script.fileNames = {dir.filePath(name)};
    QCOMPARE(exportOrderToSheet(o.w.data.user(), o.w.data.price(), o.w.data.prompts()), QString());
    const auto messages = o.w.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().icon, Prompts::Icon::Error);
    // Exactly one error names the file, and the export returns an empty string.
    QVERIFY2(messages.first().text.contains(u"заказ."_s), qPrintable(messages.first().text));
    // Hidden files are listed too, so a leftover temporary workbook would fail the check.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestSheetExport::workbookGetsTheFilesPermissions()
{
    // The workbook is made as a private temporary file first: in its place it must
    // be readable as any other saved file, and a replaced file keeps its own.
    SampleOrder o;
    QTemporaryDir dir;
    const QString csv = dir.filePath(u"a.csv"_s);
    const QString xlsx = dir.filePath(u"a.xlsx"_s);
    writeOrderSheet(o.w.data.user(), o.w.data.price(), csv);
    writeOrderSheet(o.w.data.user(), o.w.data.price(), xlsx);
    // The workbook, made elsewhere and then moved into place, must end up with the same
    // permissions as the CSV written directly.
    QCOMPARE(QFile::permissions(xlsx), QFile::permissions(csv));
#ifndef Q_OS_WIN
    // Windows keeps no such bits (only a read-only attribute).
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
        QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(xlsx, own));
    writeOrderSheet(o.w.data.user(), o.w.data.price(), xlsx);
    // Replacing an existing workbook keeps that file's permissions, narrowed by hand here.
    QCOMPARE(QFile::permissions(xlsx), own);
#endif
    // No temporary file is left beside the two outputs.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"a.csv"_s, u"a.xlsx"_s}));
}

void TestSheetExport::orderReadBackByOffice()
{
    Office office;
    if (!office.available())
        QSKIP("LibreOffice is not installed");
    SampleOrder o;
    AppData &d = o.w.data;
    d.user().orders().setCurrentRow(d.user().orders().rowOfRecId(o.target));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"заказ.xlsx"_s);
    writeOrderSheet(d.user(), d.price(), path);

    // When the environment variable is set, a copy of the workbook is kept at the path it holds.
    if (qEnvironmentVariableIsSet("DRAVOLIN_KEEP_XLSX"))
        QFile::copy(path, qEnvironmentVariable("DRAVOLIN_KEEP_XLSX"));
    const QList<QStringList> rows = office.toCsv(path);
    // The same 15-row layout as orderAsCsv, without its empty tail.
    QVERIFY2(rows.size() == 15, qPrintable(QString::number(rows.size())));
    QCOMPARE(textCell(rows[0][0]), u"Заказ № 1532 от 05.03.2024 14:07"_s);
    QCOMPARE(textCell(rows[2][2]), u"Покупатель"_s);
    QCOMPARE(textCell(rows[2][3]), u"ООО «Ветсервис»"_s);
    // The INN stays text: leading zeros and long numbers are not spoilt.
    QCOMPARE(textCell(rows[5][3]), u"6901234567"_s);
    QCOMPARE(textCell(rows[9][3]), u"Доставка до 12:00; въезд \"со двора\""_s);
    // The header cells are all text.
    QCOMPARE(rows[11].mid(0, 9),
             (QStringList{u"\"№\""_s, u"\"Код\""_s, u"\"Наименование\""_s, u"\"Описание\""_s, u"\"Ед. изм.\""_s,
                          u"\"Кол-во\""_s, u"\"Цена, руб.\""_s, u"\"Скидка, %\""_s, u"\"Сумма, руб.\""_s}));

    // The lines: numbers are numbers.
    struct Line
    {
        double k, id;
        QString name;
        double count, price, discount, amount;
    };
    // Each expected row holds the line number, ID, name, count, unit price in roubles, discount
    // and amount. The vaccine's 60 × 3 less 10 % is 162.
    const Line lines[] = {{1, 101, u"Бинт стерильный"_s, 2, 10, 0, 20}, {2, 102, u"Вакцина"_s, 3, 60, 10, 162}};
    for (int i = 0; i < 2; ++i) {
        const QStringList &r = rows[12 + i];
        const Line &l = lines[i];
        QCOMPARE(numberCell(r[0]), std::optional<double>(l.k));
        QCOMPARE(numberCell(r[1]), std::optional<double>(l.id));
        QCOMPARE(textCell(r[2]), l.name);
        QCOMPARE(numberCell(r[5]), std::optional<double>(l.count));
        QCOMPARE(numberCell(r[6]), std::optional<double>(l.price));
        QCOMPARE(numberCell(r[7]), std::optional<double>(l.discount));
        QCOMPARE(numberCell(r[8]), std::optional<double>(l.amount));
    }

    // The total, recalculated by LibreOffice, is the order's total; the cell
    // holds a formula over the amounts, not a number.
    QCOMPARE(textCell(rows[14][7]), u"ИТОГО:"_s);
    // The total comes back as the number 182 = 20 + 162.
    QCOMPARE(numberCell(rows[14][8]), std::optional<double>(182.0));
    // With formulas kept, the total cell comes back as its formula text, quoted like text, summing
    // the amount cells I13:I14.
    const QList<QStringList> formulas = office.toCsv(path, true);
    QVERIFY(formulas.size() == 15);
    QCOMPARE(textCell(formulas[14][8]), u"=SUM(I13:I14)"_s);

    // The recalculation is real: a formula stored with a wrong value comes back right.
    const QString probe = dir.filePath(u"probe.xlsx"_s);
    {
        // A one-row workbook whose formula =A1+B1 is stored with the value 0. Reading back 5 shows
        // that LibreOffice recalculated it on loading, as the profile's setting asks.
        const auto w = SheetWriter::create(probe, SheetFormat::Xlsx, u"Лист"_s);
        w->writeRow({SheetCell::ofNumber(2, SheetCell::Style::Money), SheetCell::ofNumber(3, SheetCell::Style::Money),
                     SheetCell::ofFormula(u"=A1+B1"_s, 0.0, SheetCell::Style::Money)});
        // The writer is closed before the workbook is converted.
        w->close();
    }
    QCOMPARE(numberCell(office.toCsv(probe).value(0).value(2)), std::optional<double>(5.0));
}

void TestSheetExport::priceListReadBackByOffice_data()
{
    QTest::addColumn<bool>("csv");
    QTest::newRow("workbook") << false;
    QTest::newRow("csv") << true;
}

void TestSheetExport::priceListReadBackByOffice()
{
    QFETCH(bool, csv);
    Office office;
    if (!csv && !office.available())
        QSKIP("LibreOffice is not installed");
    fixture::World w;
    AppData &d = w.data;
    // Categories for the looked-up names; the previous list had item 101 cheaper,
    // item 102 in roubles at 50 (now $2 = 60 руб.), no 103 and a 999.
    std::vector<std::vector<QVariant>> categories;
    categories.push_back({1, u"Перевязка"_s});
    categories.push_back({2, u"Корма; лечебные"_s});
    d.price().categories().replaceRecords(std::move(categories));
    PriceHistory history;
    history.seen.date = u"1700000000"_s;
    // Previous prices: 101 at 8 (now 10, dearer), 102 at 50 roubles (now 2 dollars = 60, dearer),
    // 104 unchanged at 5.5, and 999 no longer listed; hence upCount 2.
    history.seen.items.insert(101, PriceEntry{Rub, 8.0, QString()});
    history.seen.items.insert(102, PriceEntry{Rub, 50.0, QString()});
    history.seen.items.insert(104, PriceEntry{Rub, 5.5, QString()});
    history.seen.items.insert(999, PriceEntry{Rub, 1.0, u"Снятый"_s});
    history.save(UserData::previousPricesFileName());
    // The current snapshot holds every price item with its currency and price.
    PriceSnapshot current{u"1765500000"_s, {}};
    for (int row = 0; row < d.price().items().recordCount(); ++row)
        current.items.insert(d.price().items().valueAt(row, u"ID").toInt(),
                             PriceEntry{d.price().items().valueAt(row, u"CURRENCY_ID").toInt(),
                                        d.price().items().valueAt(row, u"PRICE").toDouble(), QString()});
    d.price().notePriceList(current);
    QCOMPARE(d.price().priceChanges().upCount, 2);

    // The grid's rows in its order: 104, 101, 102 (103 filtered away).
    QTemporaryDir dir;
    const QString path = dir.filePath(csv ? u"прайс.csv"_s : u"прайс.xlsx"_s);
    // The path's ending picks CSV or workbook; the row list gives the rows and their order.
    writePriceListSheet(d.price(), {3, 0, 1}, path);

    QList<QStringList> rows;
    if (csv) {
        const QByteArray bytes = readFile(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Lines are split with splitCsv, which keeps quotes, so the quoted category can be seen.
        for (const QString &line : QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts))
            rows.append(Office::splitCsv(line));
        // CSV has no types: its numbers carry the decimal comma, its texts quotes
        // only where needed.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0],
                 (QStringList{u"Категория"_s, u"Код"_s, u"Наименование"_s, u"Описание"_s, u"Ед. изм."_s, u"Цена"_s,
                              u"Валюта"_s, u"Изменение"_s}));
        // Item 104's price has not changed, so its mark field is empty.
        QCOMPARE(rows[1],
                 (QStringList{u"\"Корма; лечебные\""_s, u"104"_s, u"Шприц"_s, u"Инъекции"_s, u"уп."_s, u"5,5"_s,
                              u"руб."_s, QString()}));
        QCOMPARE(rows[2],
                 (QStringList{u"Перевязка"_s, u"101"_s, u"Бинт стерильный"_s, u"Перевязка"_s, u"шт."_s, u"10"_s,
                              u"руб."_s, u"дороже"_s}));
        QCOMPARE(rows[3],
                 (QStringList{u"Перевязка"_s, u"102"_s, u"Вакцина"_s, u"Профилактика"_s, u"фл."_s, u"2"_s, u"$"_s,
                              u"дороже"_s}));
        return;
    }
    rows = office.toCsv(path);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(textCell(rows[0][0]), u"Категория"_s);
    QCOMPARE(textCell(rows[0][7]), u"Изменение"_s);
    const struct
    {
        QString category;
        double id;
        QString name, units;
        double price;
        QString currency, mark;
    } expected[] = {{u"Корма; лечебные"_s, 104, u"Шприц"_s, u"уп."_s, 5.5, u"руб."_s, QString()},
                    {u"Перевязка"_s, 101, u"Бинт стерильный"_s, u"шт."_s, 10, u"руб."_s, u"дороже"_s},
                    {u"Перевязка"_s, 102, u"Вакцина"_s, u"фл."_s, 2, u"$"_s, u"дороже"_s}};
    for (int i = 0; i < 3; ++i) {
        const QStringList &r = rows[i + 1];
        QCOMPARE(textCell(r[0]), expected[i].category);
        QCOMPARE(numberCell(r[1]), std::optional<double>(expected[i].id));
        QCOMPARE(textCell(r[2]), expected[i].name);
        QCOMPARE(textCell(r[4]), expected[i].units);
        QCOMPARE(numberCell(r[5]), std::optional<double>(expected[i].price));
        QCOMPARE(textCell(r[6]), expected[i].currency);
        // An empty mark cell means no change; any other mark must be text.
        QCOMPARE(r[7].isEmpty() ? QString() : textCell(r[7]), expected[i].mark);
    }
}

QTEST_GUILESS_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
