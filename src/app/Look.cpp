/*
 * Keeps which of two looks is in use in a file-level variable and applies it to the whole
 * application. apply switches the style to Fusion when it is not already and sets a palette built
 * here. Every colour getter reads the current kind each time it is called, so colours a caller
 * stored before apply keep the old look until fetched again. name and fromName turn a kind into
 * the text kept in settings and back.
 */
#include "app/Look.h"

#include "data/PriceChanges.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace Look {

namespace {

// Light until apply changes it; nothing else writes this.
Kind g_current = Kind::Light;

bool dark()
{
    return g_current == Kind::Dark;
}

QPalette darkPalette()
{
    const QColor window(0x2B, 0x2B, 0x2B);
    const QColor base(0x1E, 0x1E, 0x1E);
    const QColor text(0xE8, 0xE8, 0xE8);
    const QColor dim(0x8A, 0x8A, 0x8A);
    const QColor button(0x3A, 0x3A, 0x3A);
    const QColor highlight(0x2D, 0x5F, 0xB8);

    // The one-colour constructor derives every role from the window colour; the roles set below
    // replace those derived values.
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3C, 0x3C, 0x3C));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Link, QColor(0x8A, 0xB4, 0xF8));
    p.setColor(QPalette::LinkVisited, QColor(0xC5, 0x8A, 0xF9));
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4A));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    // Disabled text in all three roles uses the dim colour, and disabled fields take the window
    // colour as their base.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    // An unfocused window keeps a muted selection with the normal text colour over it.
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x3A, 0x4A, 0x66));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    return p;
}

// Fusion's own light palette, whatever the desktop's theme is, with a selection dark enough
// for its white text (Fusion's own blue gives 3.7:1).
QPalette lightPalette(const QStyle *style)
{
    // Fusion's standard palette, not the desktop's, so the light look is the same on every system.
    QPalette p = style->standardPalette();
    const QColor highlight(0x1F, 0x63, 0xB5);
    // Active and inactive groups both get the darker highlight, so a selection looks the same when
    // the window loses focus.
    p.setColor(QPalette::Active, QPalette::Highlight, highlight);
    p.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    p.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace

Kind current()
{
    return g_current;
}

void apply(Kind kind)
{
    g_current = kind;
    QStyle *style = QApplication::style();
    // When Fusion cannot be created, the current style stays and the palette is still set below.
    if (!style || style->name().compare(u"fusion", Qt::CaseInsensitive) != 0) {
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(fusion);
            style = fusion;
        }
    }
    // The light palette is taken from the style now in use, which is Fusion whenever it could be
    // created.
    QApplication::setPalette(kind == Kind::Dark ? darkPalette() : lightPalette(style));
}

QString name(Kind kind)
{
    return kind == Kind::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

Kind fromName(const QString &name)
{
    // An exact, case-sensitive match; "Dark", an empty string or anything else gives the light
    // look.
    return name == u"dark" ? Kind::Dark : Kind::Light;
}

QString settingsKey()
{
    return QStringLiteral("look/name");
}

QColor gridBase()
{
    // The dark value equals the dark palette's Base, so painted grids match the other item views.
    return dark() ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
}

QColor gridText()
{
    // The dark value equals the dark palette's Text colour.
    return dark() ? QColor(0xE8, 0xE8, 0xE8) : QColor(Qt::black);
}

QColor editableCell()
{
    return dark() ? QColor(0x2E, 0x3B, 0x1C) : QColor(0xED, 0xF6, 0xCE);
}

QColor searchHighlight()
{
    return dark() ? QColor(0x80, 0x66, 0x00) : QColor(255, 221, 51);
}

QColor searchHighlightText()
{
    return dark() ? QColor(Qt::white) : QColor(Qt::black);
}

QColor priceMark(PriceMark mark)
{
    switch (mark) {
    case PriceMark::Up:
        return dark() ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB7, 0x1C, 0x1C);
    case PriceMark::Down:
        return dark() ? QColor(0x81, 0xC7, 0x84) : QColor(0x1B, 0x5E, 0x20);
    case PriceMark::New:
        return dark() ? QColor(0x90, 0xCA, 0xF9) : QColor(0x0D, 0x47, 0xA1);
    case PriceMark::None:
        break;
    }
    // None and any value outside the enum give an invalid QColor, which callers can test with
    // isValid.
    return QColor();
}

QColor withdrawn()
{
    return dark() ? QColor(0x9A, 0x9A, 0x9A) : QColor(0x6E, 0x6E, 0x6E);
}

QColor fault()
{
    return dark() ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB0, 0x00, 0x20);
}

QColor cardCaption()
{
    return dark() ? QColor(0x3A, 0x39, 0x3E) : QColor(0xE0, 0xDF, 0xE3);
}

QColor cardContent()
{
    return dark() ? QColor(0x26, 0x26, 0x26) : QColor(0xF9, 0xF9, 0xF9);
}

QColor cardSelection()
{
    // The dark value equals the dark palette's inactive highlight.
    return dark() ? QColor(0x3A, 0x4A, 0x66) : QColor(0xE0, 0xDF, 0xE3);
}

QColor cardBorder()
{
    return dark() ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
}

} // namespace Look
