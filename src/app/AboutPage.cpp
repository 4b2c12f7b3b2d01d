#include "app/AboutPage.h"

#include "app/THTMLViewer.h"

#include <QVBoxLayout>

AboutPage::AboutPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutPage"));
    HTMLViewer1 = new THTMLViewer(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HTMLViewer1);
}

AboutPage::~AboutPage() = default;

void AboutPage::LoadAboutDocument()
{
    HTMLViewer1->LoadAboutDocument();
}
