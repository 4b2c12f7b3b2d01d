/*
 * A page whose only content is an HtmlViewer filling it with no margins; loading the about
 * document is handed straight to that viewer.
 */
#include "app/AboutPage.h"

#include "app/HtmlViewer.h"

#include <QVBoxLayout>

AboutPage::AboutPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutPage"));
    m_viewer = new HtmlViewer(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer);
}

AboutPage::~AboutPage() = default;

void AboutPage::loadAboutDocument()
{
    m_viewer->loadAboutDocument();
}
