#pragma once

#include <QColor>
#include <QString>

enum class PriceMark : quint8;

// The program's two looks: the light one every window has by default, and a dark one. Each
// is Fusion with a palette of its own, whatever the desktop's theme is; the colours the
// program paints itself (the grids' background, the editable cells' tint, the price-change
// marks, the search highlight, the requisites cards) come from here, so that each has its
// counterpart in the other look with the same contrast.
namespace Look {

enum class Kind { Light, Dark };

// The look in use (Light until apply() says otherwise).
Kind current();
// Applies `kind` to the whole program at once: every window repaints in it.
void apply(Kind kind);

// The name settings.ini keeps under settingsKey() ("light", "dark"); an unknown name is the
// light look.
QString name(Kind kind);
Kind fromName(const QString &name);
QString settingsKey();

QColor gridBase(); // the grids' and the cards' background
QColor gridText();
QColor editableCell(); // cells the buyer types into
QColor searchHighlight(); // the found part of a text
QColor searchHighlightText(); // text over the found part
QColor priceMark(PriceMark mark); // invalid for PriceMark::None
QColor withdrawn(); // text of items taken off the list
QColor fault(); // why a field is at fault, on the window
QColor cardCaption();
QColor cardContent();
QColor cardSelection();
QColor cardBorder();

} // namespace Look
