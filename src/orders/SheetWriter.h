#pragma once

#include <QList>
#include <QString>

#include <memory>

// One cell of an exported sheet.
struct SheetCell
{
    enum class Kind { Empty, Text, Number, Formula };
    // How a number is shown; CSV writes every number the same way.
    enum class Style { Plain, Bold, Money, Count, Percent };

    Kind kind = Kind::Empty;
    Style style = Style::Plain;
    QString text; // the text, or the formula ("=SUM(I12:I14)")
    double number = 0.0; // the number, or the formula's value as computed here

    static SheetCell blank() { return {}; }
    static SheetCell ofText(QString value, Style style = Style::Plain)
    {
        return {Kind::Text, style, std::move(value), 0.0};
    }
    static SheetCell ofNumber(double value, Style style) { return {Kind::Number, style, QString(), value}; }
    static SheetCell ofFormula(QString formula, double value, Style style)
    {
        return {Kind::Formula, style, std::move(formula), value};
    }
};

enum class SheetFormat { Xlsx, Csv };

// Writes a sheet row by row, in order, into a file: XLSX (typed cells, a bold
// header, fitted columns, a frozen header; the rows go to disk as they come, so a
// long price list is never held whole), or CSV as spreadsheet programs with Russian
// settings open it (UTF-8 with a byte order mark, ";" between fields, "," as the
// decimal point, formulas as their values).
class SheetWriter
{
public:
    virtual ~SheetWriter() = default;

    // Throws AppError when the file cannot be created.
    static std::unique_ptr<SheetWriter> create(const QString &path, SheetFormat format, const QString &sheetName);

    // The rows above `row` (0-based) stay in view when scrolling.
    virtual void freezeRowsAbove(int row) = 0;
    // Widths in characters for the columns from 0 on; columns whose width is not
    // given are fitted to what was written into them.
    virtual void setColumnWidths(const QList<double> &widths) = 0;
    // Printed landscape, all columns on the width of one page.
    virtual void printOnePageWide() = 0;
    virtual void writeRow(const QList<SheetCell> &cells) = 0;
    // Finishes the file; throws AppError when it could not be written. Without
    // close() the file is left unfinished (XLSX) or not written at all (CSV).
    virtual void close() = 0;
    virtual int rowsWritten() const = 0;
};

// The format a file name asks for: CSV for ".csv", XLSX otherwise.
SheetFormat sheetFormatOf(const QString &path);
// A number as the CSV file writes it: "," as the decimal point, no exponent for
// amounts, up to 15 significant digits.
QString csvNumber(double value);
