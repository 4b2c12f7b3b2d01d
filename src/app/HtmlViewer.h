#pragma once

#include <QTextBrowser>

#include <functional>

// The HTML viewer of the about page: pictures come from the program's embedded
// "HTML" resources, links go to the desktop, nothing is navigated inside.
class HtmlViewer final : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HtmlViewer)

public:
    explicit HtmlViewer(QWidget *parent = nullptr);
    ~HtmlViewer() override;

    // Loads the embedded document "about" (Windows-1251, decoded by the charset it
    // declares). Throws when the resource is missing.
    void loadAboutDocument();

    QVariant loadResource(int type, const QUrl &name) override;

    // The bytes of the embedded picture the document names as `source` ("tolvany.png"
    // is the resource TOLVANY_PNG); empty when there is none.
    static QByteArray imageForSource(const QString &source);

    // Hands web, mail and file-transfer links to the desktop; ignores the rest. A link
    // the desktop cannot open is logged, not shown.
    static void openLinkTarget(const QString &target);

    // How a link is opened (true when it was); tests replace it so that no browser starts.
    static std::function<bool(const QString &target)> openLinkHook;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private slots:
    void onAnchorClicked(const QUrl &url);

private:
    QString m_pressedHref;
};
