/*
 * Implements SheetWriter for two formats: an XLSX workbook through libxlsxwriter, and
 * semicolon-separated CSV. Callers get a writer from SheetWriter::create, write rows top to
 * bottom, then call close. Each writeRow goes to the next row index. The XLSX writer records
 * column content widths in ColumnFit and applies them only in close. It builds the workbook in a
 * temporary file beside the target and swaps it in after a successful close. The CSV writer uses
 * QSaveFile, whose commit in close puts the file in place. Failures are thrown as AppError naming
 * the native path.
 */
#include "orders/SheetWriter.h"

#include "data/AppError.h"
#include "data/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace {

// The upper bound for fitted widths only; widths given by the caller are not capped.
constexpr double kMaxFittedWidth = 60.0;
// The height of one line of text in a row, in points (the default row's).
constexpr double kLineHeight = 15.0;

AppError createError(const QString &path, const QString &reason)
{
    // Creation and write failures carry different ErrorKind values, so callers can tell them
    // apart.
    return AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason),
                    ErrorKind::FCreateError);
}

AppError writeError(const QString &path, const QString &reason)
{
    return AppError(QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason),
                    ErrorKind::WriteError);
}

// What a column needs to show a cell, in characters.
double cellWidth(const SheetCell &cell)
{
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return 0.0;
    case SheetCell::Kind::Text: {
        // The longest line; bold letters are a little wider.
        qsizetype longest = 0;
        for (const QStringView line : QStringView(cell.text).split(u'\n'))
            longest = std::max(longest, line.size());
        // Counted in UTF-16 units of the longest line. Example: bold "ИТОГО:" has 6 letters, so 6
        // × 1.1 = 6.6.
        return double(longest) * (cell.style == SheetCell::Style::Bold ? 1.1 : 1.0);
    }
    case SheetCell::Kind::Number:
    case SheetCell::Kind::Formula:
        // Digits, group separators and two decimals.
        return double(QString::number(std::llround(std::fabs(cell.number))).size()) * 1.35 + 4.0;
    }
    return 0.0;
}

class ColumnFit
{
public:
    // Grows to the widest row seen. A short row leaves the widths of later columns as they were.
    void take(const QList<SheetCell> &cells)
    {
        if (m_width.size() < cells.size())
            m_width.resize(cells.size(), 0.0);
        for (qsizetype c = 0; c < cells.size(); ++c)
            m_width[c] = std::max(m_width[c], cellWidth(cells.at(c)));
    }
    // The given width, or what the cells need plus a margin, within limits.
    double width(qsizetype column, const QList<double> &given) const
    {
        // A given width counts only when it is above zero; 0.0 in the list means "fit".
        if (column < given.size() && given.at(column) > 0.0)
            return given.at(column);
        const double need = column < m_width.size() ? m_width[column] : 0.0;
        // Example: a need of 13.45 becomes 15.45. An empty column gets 6. A 200-character
        // description is held to 60.
        return std::clamp(need + 2.0, 6.0, kMaxFittedWidth);
    }
    qsizetype columns() const { return m_width.size(); }

private:
    QList<double> m_width;
};

// ---- XLSX --------------------------------------------------------------------

class XlsxWriter final : public SheetWriter
{
public:
    XlsxWriter(const QString &path, const QString &sheetName) : m_path(path)
    {
        // The workbook is written beside the target and put in its place only when
        // complete: a failed export leaves an older file as it was.
        QTemporaryFile temp(QFileInfo(path).absolutePath() + QStringLiteral("/.export-XXXXXX.xlsx"));
        // QTemporaryFile only reserves a unique name. Auto-removal is off, so the name survives
        // this object, and the file is closed so libxlsxwriter can open it by name.
        temp.setAutoRemove(false);
        if (!temp.open())
            throw createError(path, temp.errorString());
        m_temp = temp.fileName();
        temp.close();

        lxw_workbook_options options{};
        // Rows go to disk as they are written: a price list of 100 000 items is
        // never held in memory as cells.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(m_temp).constData(), &options);
        if (!m_book) {
            QFile::remove(m_temp);
            throw createError(path, QStringLiteral("The workbook could not be started."));
        }
        // Cut to 31 bytes of the UTF-8 form before it is handed to libxlsxwriter.
        m_sheet = workbook_add_worksheet(m_book, sheetName.toUtf8().left(31).constData());
        // Formats are created once per workbook and shared by every cell that uses them.
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_money = workbook_add_format(m_book);
        format_set_num_format(m_money, "#,##0.00");
        // Used for any bold cell that is not text, such as the order total's formula.
        m_boldMoney = workbook_add_format(m_book);
        format_set_num_format(m_boldMoney, "#,##0.00");
        format_set_bold(m_boldMoney);
        m_count = workbook_add_format(m_book);
        format_set_num_format(m_count, "0");
        m_percent = workbook_add_format(m_book);
        // No percent sign in the format, so a discount of 5 shows as 5 and not as 500%.
        format_set_num_format(m_percent, "0.##");
        // Text of several lines keeps them, from the top of its row down.
        m_wrap = workbook_add_format(m_book);
        format_set_text_wrap(m_wrap);
        format_set_align(m_wrap, LXW_ALIGN_VERTICAL_TOP);
        m_boldWrap = workbook_add_format(m_book);
        format_set_text_wrap(m_boldWrap);
        format_set_align(m_boldWrap, LXW_ALIGN_VERTICAL_TOP);
        format_set_bold(m_boldWrap);
    }

    ~XlsxWriter() override
    {
        // m_book is still set only when close was never reached, for example after writeRow threw.
        // Closing frees libxlsxwriter's resources, and the half-made temporary is deleted.
        if (m_book) {
            // Unfinished: the workbook's own temporary files go, the target stays as it was.
            workbook_close(m_book);
            QFile::remove(m_temp);
        }
    }

    // Rows above `row` stay in view; no columns are frozen.
    void freezeRowsAbove(int row) override { worksheet_freeze_panes(m_sheet, lxw_row_t(row), 0); }
    void setColumnWidths(const QList<double> &widths) override { m_widths = widths; }
    void printOnePageWide() override
    {
        worksheet_set_landscape(m_sheet);
        // One page wide, with as many pages tall as needed.
        worksheet_fit_to_pages(m_sheet, 1, 0);
    }

    void writeRow(const QList<SheetCell> &cells) override
    {
        // m_rows is both the next row's index and the count of rows written.
        const auto row = lxw_row_t(m_rows);
        // A row holding text of several lines is as high as its longest text: with
        // the default height the lines would run over the rows around it.
        qsizetype lines = 1;
        for (const SheetCell &cell : cells) {
            if (cell.kind == SheetCell::Kind::Text)
                lines = std::max(lines, cell.text.count(u'\n') + 1);
        }
        if (lines > 1)
            worksheet_set_row(m_sheet, row, kLineHeight * double(lines), nullptr);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const SheetCell &cell = cells.at(c);
            const auto col = lxw_col_t(c);
            lxw_error rc = LXW_NO_ERROR;
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
                // Empty text writes nothing, so the cell stays absent rather than holding an empty
                // string.
                if (!cell.text.isEmpty())
                    rc = worksheet_write_string(m_sheet, row, col, cell.text.toUtf8().constData(), format(cell));
                break;
            case SheetCell::Kind::Number:
                rc = worksheet_write_number(m_sheet, row, col, cell.number, format(cell));
                break;
            case SheetCell::Kind::Formula:
                // The cached result is stored with the formula, so viewers that do not recalculate
                // still show the number.
                rc = worksheet_write_formula_num(m_sheet, row, col, cell.text.toUtf8().constData(), format(cell),
                                                 cell.number);
                break;
            }
            // The first failing cell throws. The destructor then discards the whole temporary
            // workbook.
            if (rc != LXW_NO_ERROR)
                throw writeError(m_path, QString::fromUtf8(lxw_strerror(rc)));
        }
        // Only rows that were written in full count toward column widths.
        m_fit.take(cells);
        ++m_rows;
    }

    void close() override
    {
        // Runs to the larger of the fitted and given counts, so a given width still applies to a
        // column that received no cells.
        for (qsizetype c = 0; c < std::max(m_fit.columns(), m_widths.size()); ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), m_fit.width(c, m_widths), nullptr);
        const lxw_error rc = workbook_close(m_book);
        // Cleared before rc is checked, so the destructor never closes the workbook a second time.
        m_book = nullptr;
        if (rc != LXW_NO_ERROR) {
            QFile::remove(m_temp);
            throw writeError(m_path, QString::fromUtf8(lxw_strerror(rc)));
        }
        // The temporary file is private to its owner; the workbook gets what the
        // file it replaces had, or what a new file of the user's gets.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
            QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // An existing target lends its permissions to the replacement. Otherwise the file is
        // readable by all and writable by its owner.
        if (QFileInfo::exists(m_path))
            permissions = QFile::permissions(m_path);
        QFile::setPermissions(m_temp, permissions);
        // replaceFile reports success with a null string and failure with a reason; on failure the
        // temporary is removed.
        if (const QString reason = replaceFile(m_temp, m_path); !reason.isNull()) {
            QFile::remove(m_temp);
            throw writeError(m_path, QStringLiteral("The finished file could not be put in place: %1").arg(reason));
        }
    }

    int rowsWritten() const override { return m_rows; }

private:
    lxw_format *format(const SheetCell &cell) const
    {
        const bool multiLine = cell.kind == SheetCell::Kind::Text && cell.text.contains(u'\n');
        switch (cell.style) {
        case SheetCell::Style::Plain:
            // Single-line plain cells use the default format (nullptr). Only multi-line text needs
            // wrapping.
            return multiLine ? m_wrap : nullptr;
        case SheetCell::Style::Bold:
            // Any bold non-text cell is formatted as a bold money amount.
            if (cell.kind != SheetCell::Kind::Text)
                return m_boldMoney;
            return multiLine ? m_boldWrap : m_bold;
        case SheetCell::Style::Money:
            return m_money;
        case SheetCell::Style::Count:
            return m_count;
        case SheetCell::Style::Percent:
            return m_percent;
        }
        return nullptr;
    }

    QString m_path;
    QString m_temp;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_boldMoney = nullptr;
    lxw_format *m_count = nullptr;
    lxw_format *m_percent = nullptr;
    lxw_format *m_wrap = nullptr;
    lxw_format *m_boldWrap = nullptr;
    QList<double> m_widths;
    ColumnFit m_fit;
    int m_rows = 0;
};

// ---- CSV ---------------------------------------------------------------------

QString csvText(const QString &text)
{
    // Example: `He said "hi"` becomes `"He said ""hi"""`. Leading or trailing spaces also force
    // quotes, so a reader does not trim them away.
    const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r') ||
        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString out = text;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

class CsvWriter final : public SheetWriter
{
public:
    explicit CsvWriter(const QString &path) : m_path(path), m_file(path)
    {
        // QSaveFile writes to a temporary file. It replaces the target only on commit, and an
        // uncommitted file is discarded when the writer is destroyed.
        if (!m_file.open(QIODevice::WriteOnly))
            throw createError(path, m_file.errorString());
        m_file.write("\xEF\xBB\xBF");
    }

    // These layout calls have no meaning in CSV and are ignored.
    void freezeRowsAbove(int) override { }
    void setColumnWidths(const QList<double> &) override { }
    void printOnePageWide() override { }

    void writeRow(const QList<SheetCell> &cells) override
    {
        QString line;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // A separator goes before every cell but the first. Empty cells leave adjacent
            // semicolons, so later values keep their column positions.
            if (c > 0)
                line += u';';
            const SheetCell &cell = cells.at(c);
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
                line += csvText(cell.text);
                break;
            case SheetCell::Kind::Number:
            case SheetCell::Kind::Formula:
                // A formula is written as its cached number, since CSV cannot hold formulas.
                line += csvNumber(cell.number);
                break;
            }
        }
        // Every row ends with CR LF, the last one included.
        line += QStringLiteral("\r\n");
        const QByteArray bytes = line.toUtf8();
        // A short write counts as a failure, not only a negative return.
        if (m_file.write(bytes) != bytes.size())
            throw writeError(m_path, m_file.errorString());
        ++m_rows;
    }

    void close() override
    {
        // The flush and error checks come before commit. A failure leaves the target untouched,
        // because the uncommitted file is discarded.
        if (!m_file.flush() || m_file.error() != QFileDevice::NoError || !m_file.commit())
            throw writeError(m_path, m_file.errorString());
    }

    int rowsWritten() const override { return m_rows; }

private:
    QString m_path;
    QSaveFile m_file;
    int m_rows = 0;
};

} // namespace

std::unique_ptr<SheetWriter> SheetWriter::create(const QString &path, SheetFormat format, const QString &sheetName)
{
    // Any format other than Csv gets the XLSX writer.
    if (format == SheetFormat::Csv)
        return std::make_unique<CsvWriter>(path);
    return std::make_unique<XlsxWriter>(path, sheetName);
}

SheetFormat sheetFormatOf(const QString &path)
{
    // Example: "a.CSV" gives Csv. Any other name, including one without an extension, gives Xlsx.
    return path.endsWith(u".csv", Qt::CaseInsensitive) ? SheetFormat::Csv : SheetFormat::Xlsx;
}

QString csvNumber(double value)
{
    // NaN and infinities become an empty field.
    if (!std::isfinite(value))
        return QString();
    QString text = QString::number(value, 'g', 15);
    // Values that %g would print in exponent form are printed in fixed notation instead. Example:
    // 1e20 becomes "100000000000000000000.00", and 1e-5 becomes "0.000010000000000".
    if (text.contains(u'e'))
        text = QString::number(value, 'f', std::fabs(value) >= 1.0 ? 2 : 15);
    // For values below 1 in magnitude, the fixed form's trailing zeros are cut. Example:
    // "0.000010000000000" becomes "0.00001".
    if (text.contains(u'.') && text.contains(u'e') == false && std::fabs(value) < 1.0) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A decimal comma, matching the semicolon separator. Example: 1234.5 becomes "1234,5".
    text.replace(u'.', u',');
    return text;
}
