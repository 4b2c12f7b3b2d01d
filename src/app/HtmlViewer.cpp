#include "app/HtmlViewer.h"

#include "app/AppLog.h"
#include "app/Application.h"
#include "data/AppError.h"
#include "data/Cp1251.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QMouseEvent>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

namespace {

// Embedded resources of type "HTML" live under this folder, one file per name.
const QString kHtmlResources = QStringLiteral(":/HTML");

// The resource of type "HTML" with this name, matched without regard to letter case.
QString htmlResourcePath(const QString &name)
{
    const QString exact = kHtmlResources + u'/' + name;
    if (QFile::exists(exact))
        return exact;
    QDirIterator it(kHtmlResources, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return path;
    }
    return QString();
}

} // namespace

std::function<bool(const QString &)> HtmlViewer::openLinkHook;

HtmlViewer::HtmlViewer(QWidget *parent) : QTextBrowser(parent)
{
    Application::initResources();
    setObjectName(QStringLiteral("viewer"));
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    QFont proportional(QStringLiteral("Times New Roman"));
    // The widget's own font is the document's default; set here it is not replaced
    // by the main window's font.
    setFont(proportional);
    document()->setDefaultStyleSheet(
        QStringLiteral("pre, code, tt, kbd, samp { font-family: \"Courier New\", monospace; }"));
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlViewer::onAnchorClicked);
}

HtmlViewer::~HtmlViewer() = default;

void HtmlViewer::loadAboutDocument()
{
    const QString path = htmlResourcePath(QStringLiteral("about"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Resource about not found"), ErrorKind::ResNotFound);
    const QByteArray bytes = file.readAll();
    QString html;
    if (Cp1251::htmlDeclaresCp1251(bytes)) {
        html = Cp1251::decode(bytes); // the program's own table: Qt may lack the codec
    } else {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Utf8);
        html = decoder.decode(bytes);
    }
    setHtml(html);
    clearHistory();
}

QVariant HtmlViewer::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource) {
        const QByteArray bytes = imageForSource(name.toString());
        // A picture without a resource is left out rather than searched for on disk.
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    // Style sheets and documents are not fetched: nothing outside the document is read.
    return QVariant();
}

QByteArray HtmlViewer::imageForSource(const QString &source)
{
    QString name = source;
    name.replace(u'.', u'_');
    const QString path = htmlResourcePath(name);
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void HtmlViewer::openLinkTarget(const QString &target)
{
    const QString lower = target.toLower();
    if (!lower.startsWith(u"http") && !lower.startsWith(u"mailto") && !lower.startsWith(u"ftp"))
        return;
    // A link that does not open is no matter for the user; it goes to the log only.
    const bool opened = openLinkHook ? openLinkHook(target) : QDesktopServices::openUrl(QUrl(target));
    if (!opened)
        qCWarning(lcApp) << "could not open link" << target;
}

void HtmlViewer::mousePressEvent(QMouseEvent *event)
{
    // The link as the document writes it; the URL the viewer reports is normalised.
    m_pressedHref = anchorAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void HtmlViewer::onAnchorClicked(const QUrl &url)
{
    Application::guarded([&] {
        QString target;
        if (!m_pressedHref.isEmpty() && QUrl(m_pressedHref) == url)
            target = m_pressedHref;
        else {
            const QString focused = textCursor().charFormat().anchorHref();
            target = !focused.isEmpty() && QUrl(focused) == url ? focused : url.toString();
        }
        m_pressedHref.clear();
        openLinkTarget(target);
    });
}
