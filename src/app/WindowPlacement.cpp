/*
 * Computes window rectangles on the screen. Settings store the main window's client rectangle; on
 * start it is grown by the frame, checked against each screen's available area and restored only
 * when it lies wholly on one screen. Otherwise the window is centred on the primary screen.
 * Dialogs are centred on a screen or on their anchor's window and then pushed inside that screen.
 * rememberMainWindow writes the same keys that placeMainWindow reads.
 */
#include "app/WindowPlacement.h"

#include "data/ProgramSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

const QString kWindowX = QStringLiteral("window/x");
const QString kWindowY = QStringLiteral("window/y");
const QString kWindowWidth = QStringLiteral("window/width");
const QString kWindowHeight = QStringLiteral("window/height");
const QString kWindowMaximized = QStringLiteral("window/maximized");

// The frame a window manager puts around a window, which a window does not know before it
// is first shown: a title bar and thin borders. Platforms that draw no frames add nothing.
QMargins frameOf(const QWidget *window)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return {};
    // A shown window knows its real frame, so it is measured.
    if (window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    }
    // Before the window is shown, the frame is estimated. For example, a title metric of 18 gives
    // margins of 4, 24, 4, 4, since the title is at least 20 pixels.
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    constexpr int kBorder = 4;
    return {kBorder, std::max(title, 20) + kBorder, kBorder, kBorder};
}

QScreen *screenOf(const QWidget *anchor)
{
    if (anchor && anchor->screen())
        return anchor->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

QRect fitInto(const QRect &wanted, const QRect &area)
{
    // The rectangle is shrunk first, then moved. The left and top edges are checked last, so they
    // win: in a 1920-wide area, x 1800 with width 400 moves to x 1520.
    QRect r(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QRect centredIn(const QSize &size, const QRect &area)
{
    const QSize fitted = size.boundedTo(area.size());
    QRect r(QPoint(0, 0), fitted);
    r.moveCenter(area.center());
    return fitInto(r, area);
}

std::optional<QRect> restorable(const QRect &saved, const QList<QRect> &areas)
{
    // Missing settings read as 0, so on the first run nothing is restored.
    if (saved.width() <= 0 || saved.height() <= 0)
        return std::nullopt;
    for (const QRect &area : areas) {
        // A rectangle spread over two screens lies wholly in neither, so it is rejected.
        if (area.contains(saved))
            return saved;
    }
    return std::nullopt;
}

QList<QRect> screenAreas()
{
    QList<QRect> areas;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        areas.append(screen->availableGeometry());
    return areas;
}

void placeMainWindow(QWidget *window, const QSize &size, const ProgramSettings &settings)
{
    const QMargins frame = frameOf(window);
    const QRect saved(settings.intValue(kWindowX, 0), settings.intValue(kWindowY, 0),
                      settings.intValue(kWindowWidth, 0), settings.intValue(kWindowHeight, 0));
    if (const std::optional<QRect> client = restorable(saved.marginsAdded(frame), screenAreas())) {
        window->setGeometry(client->marginsRemoved(frame));
        if (settings.value(kWindowMaximized).toBool())
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        // Without any screen, only the size is set.
        window->resize(size);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The size is grown by the frame so that the whole frame is centred and fitted; the frame is
    // then removed to give the client rectangle.
    window->setGeometry(centredIn(size.grownBy(frame), area).marginsRemoved(frame));
}

void rememberMainWindow(const QWidget *window, ProgramSettings &settings)
{
    const bool maximized = window->isMaximized() || window->isFullScreen();
    // When the window is maximised, the size it returns to is stored, not the size that fills the
    // screen.
    const QRect client = maximized ? window->normalGeometry() : window->geometry();
    // An invalid rectangle writes nothing, so the earlier values stay.
    if (!client.isValid())
        return;
    settings.setValue(kWindowX, client.x());
    settings.setValue(kWindowY, client.y());
    settings.setValue(kWindowWidth, client.width());
    settings.setValue(kWindowHeight, client.height());
    settings.setValue(kWindowMaximized, maximized);
}

void placeDialog(QWidget *dialog, const QSize &size, const QWidget *anchor, Centre centre)
{
    const QScreen *screen = screenOf(anchor);
    if (!screen) {
        dialog->resize(size);
        return;
    }
    const QMargins frame = frameOf(dialog);
    const QRect area = screen->availableGeometry();
    const QSize room = area.marginsRemoved(frame).size();
    // A minimum size larger than the screen's room is lowered, so it cannot push the fitted
    // geometry past the screen.
    dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    // OnAnchor without an anchor centres on the screen.
    const QRect around = anchor && centre == Centre::OnAnchor ? anchor->window()->frameGeometry() : area;
    QRect wanted(QPoint(0, 0), size.grownBy(frame).boundedTo(area.size()));
    wanted.moveCenter(around.center());
    dialog->setGeometry(fitInto(wanted, area).marginsRemoved(frame));
}

} // namespace WindowPlacement
