#pragma once

#include <QString>

class QPagedPaintDevice;
class QWidget;
class Prompts;

// Documents on paper and in PDF: an HTML document laid out on the pages of a printer
// or a PDF file, a strip at the foot of every page for "Страница N из M". A table's
// <thead> rows are repeated at the top of every page the table runs onto. Printed
// pages are black on white whatever the look on screen.
namespace Printing {

// "Страница 2 из 7".
QString pageNumberText(int page, int pages);

// Paints every page of `html` on `device` (a printer or a PDF writer with its page
// size and margins set); returns the number of pages.
int printHtml(const QString &html, QPagedPaintDevice &device);

// Writes `html` as an A4 PDF file, replacing `path` only when complete; returns the
// number of pages. Throws AppError when the file cannot be written.
int writePdf(const QString &html, const QString &title, const QString &path);

// Qt's print preview over `parent`: the pages as they will be printed, the printer
// and its settings, "Печать". Returns when the window closes.
void preview(const QString &html, const QString &title, QWidget *parent);

// The save dialog (PDF only, `suggestedName` offered) and the file; a name typed
// without ".pdf" gets it. Errors are shown in a message box, not rethrown. Returns
// the path written, empty when nothing was.
QString savePdf(const QString &html, const QString &title, const QString &suggestedName, Prompts &prompts);

} // namespace Printing
