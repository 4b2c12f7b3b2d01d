#pragma once

#include <QList>
#include <QRect>

#include <optional>

class ProgramSettings;
class QWidget;

// Where top-level windows go: always inside the available area of a screen that is there,
// shrunk to it where their own size does not fit; the main window where it was left.
namespace WindowPlacement {

// `wanted` moved (and where it is larger, shrunk) so that it lies inside `area`.
QRect fitInto(const QRect &wanted, const QRect &area);
// A window of `size` centred in `area`, shrunk to it where it does not fit.
QRect centredIn(const QSize &size, const QRect &area);
// A remembered frame rectangle `saved` as it may be restored: only when it lies whole
// within one of the screens' available `areas`; otherwise nothing.
std::optional<QRect> restorable(const QRect &saved, const QList<QRect> &areas);

// The available areas of the screens there are now.
QList<QRect> screenAreas();

// Gives the main window `window` (not shown yet) its client `size`, centred on the primary
// screen, or the place, size and maximised state remembered in `settings` where they fit a
// screen that is there.
void placeMainWindow(QWidget *window, const QSize &size, const ProgramSettings &settings);
// Remembers the main window's place, size and maximised state in `settings`.
void rememberMainWindow(const QWidget *window, ProgramSettings &settings);
enum class Centre { OnScreen, OnAnchor };
// Gives a dialog (not shown yet) its client `size`, centred on the screen of `anchor` (the
// primary one without it) or on `anchor`'s window, inside that screen's available area:
// shrunk to it where it does not fit, its minimum size too.
void placeDialog(QWidget *dialog, const QSize &size, const QWidget *anchor, Centre centre);

} // namespace WindowPlacement
