#pragma once

#include <QWidget>

class HtmlViewer;

// The page "О программе": the viewer filling the page.
class AboutPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutPage)

public:
    explicit AboutPage(QWidget *parent = nullptr);
    ~AboutPage() override;

    // Shows the embedded about document; throws when the resource is missing.
    void loadAboutDocument();

private:
    HtmlViewer *m_viewer = nullptr;
};
