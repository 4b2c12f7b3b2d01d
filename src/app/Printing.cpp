/*
 * Lays HTML out on paged devices and drives the two ways out. preview builds a QPrinter and a
 * QPrintPreviewDialog whose paintRequested calls printHtml. savePdf asks Prompts for a name, then
 * writePdf paints through a QPdfWriter into a QSaveFile. Both set up A4 portrait pages with the
 * same millimetre margins, and printHtml uses one 9-point font for the body and the footer. The
 * only state is the folder of the last chosen PDF, kept for the run.
 */
#include "app/Printing.h"

#include "app/AppLog.h"
#include "app/WindowPlacement.h"
#include "data/AppError.h"
#include "data/Prompts.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

namespace {

// Dots per inch of the PDF writer. printHtml lays out in device units, so this sets how finely
// positions are placed, not how big the text is.
constexpr int kPdfResolution = 300;
const QMarginsF kMargins(15, 12, 15, 12); // millimetres

// The printed face: the program's own family, a size that reads well on paper.
QFont printFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(9);
    return font;
}

// The folder chosen last in this run; the next PDF is offered there.
QString &lastPdfFolder()
{
    // A function-local static, empty until savePdf first gets a name from the dialog.
    static QString folder;
    return folder;
}

void showError(Prompts &prompts, const std::exception &e)
{
    prompts.messageBox(errorText(e), QString(), Prompts::Icon::Error, Prompts::Buttons::Ok);
}

} // namespace

namespace Printing {

QString pageNumberText(int page, int pages)
{
    return QStringLiteral("Страница %1 из %2").arg(page).arg(pages);
}

// The footer takes two line heights of the print font off each page, and QTextDocument splits the
// document into pages of the remaining height. Each page draws its own slice of the single layout.
// For example, with a device 1000 high and a footer of 60, the body is 940, and page 2 shows
// document y 940–1880 moved up to 0–940.
int printHtml(const QString &html, QPagedPaintDevice &device)
{
    QTextDocument document;
    // Laid out in the device's own units, so points are points on paper.
    document.documentLayout()->setPaintDevice(&device);
    document.setDefaultFont(printFont());
    document.setDocumentMargin(0);
    document.setHtml(html);

    const QFontMetricsF fm(printFont(), &device);
    const qreal footer = 2 * fm.height();
    const QSizeF body(device.width(), device.height() - footer);
    // Each page of the document is `body` high; the page number goes under it.
    document.setPageSize(body);
    const int pages = document.pageCount();

    QPainter painter(&device);
    painter.setFont(printFont());
    for (int page = 0; page < pages; ++page) {
        // The device already has its first page open, so a new page is started only before each
        // later one.
        if (page > 0)
            device.newPage();
        const QRectF slice(0, page * body.height(), body.width(), body.height());
        painter.save();
        painter.translate(0, -slice.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = slice;
        // Text is forced to black whatever the palette on screen says.
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, body.height(), body.width(), footer), Qt::AlignHCenter | Qt::AlignBottom,
                         pageNumberText(page + 1, pages));
    }
    painter.end();
    return pages;
}

int writePdf(const QString &html, const QString &title, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit. A throw from here
    // on leaves an existing file at `path` as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()),
                       ErrorKind::FCreateError);
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(kPdfResolution);
        pdf.setTitle(title);
        pdf.setCreator(appTitle());
        pdf.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMargins, QPageLayout::Millimeter));
        pages = printHtml(html, pdf);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()),
                       ErrorKind::WriteError);
    qCDebug(lcApp).noquote() << QStringLiteral("PDF %1: %2 pages").arg(QDir::toNativeSeparators(path)).arg(pages);
    return pages;
}

void preview(const QString &html, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMargins, QPageLayout::Millimeter));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("printPreviewDialog"));
    dialog.setWindowTitle(QStringLiteral("Печать: ") + title);
    // The lambda holds `html` by reference, which lasts because exec below runs the dialog inside
    // this call. The dialog may ask for the pages more than once, and each request lays the
    // document out again.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&html](QPrinter *target) { printHtml(html, *target); });
    // A whole page readable, inside the screen like every window of the program.
    WindowPlacement::placeDialog(&dialog, QSize(800, 700), parent, WindowPlacement::Centre::OnScreen);
    dialog.exec();
}

QString savePdf(const QString &html, const QString &title, const QString &suggestedName, Prompts &prompts)
{
    // With a folder remembered, the suggested name is offered inside it; otherwise the bare name
    // goes to the dialog.
    const QString offered = lastPdfFolder().isEmpty() ? suggestedName : QDir(lastPdfFolder()).filePath(suggestedName);
    const QString chosen = prompts.saveFileName(QStringLiteral("Документ PDF|*.pdf"), offered);
    if (chosen.isEmpty())
        return QString();
    // The folder is remembered as soon as a name is chosen, even if the overwrite question or the
    // writing then fails.
    lastPdfFolder() = QFileInfo(chosen).absolutePath();

    QString path = chosen;
    if (!path.endsWith(u".pdf", Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
        // The dialog only asked about the name as typed.
        if (QFileInfo::exists(path) && !prompts.confirmOverwrite(path))
            return QString();
    }
    try {
        // The wait cursor is restored on both paths; the catch restores it before the message box
        // appears.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        writePdf(html, title, path);
        QGuiApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        QGuiApplication::restoreOverrideCursor();
        showError(prompts, e);
        return QString();
    }
    // Prompts hears of the file only after writePdf returned, so a failed write never reports a
    // saved file.
    prompts.fileSaved(path);
    return path;
}

} // namespace Printing
