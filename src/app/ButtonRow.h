#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <utility>

class QFontMetrics;
class QPainter;
class QWidget;

// One button of a button cell.
struct CellButton
{
    QString text; // caption; empty for a picture button
    QIcon icon; // picture; null for a text button
    QString hint; // tool tip
    int width = 0; // fixed width; 0 = as the caption or picture needs (a lone picture fills the cell)
    bool isDefault = false; // the button Space and Enter press on the focused cell
    int key = 0; // another key that presses it (e.g. Qt::Key_Delete)
    QString name; // what a screen reader calls it; empty = the caption, else the tool tip
    // Pressing the button opens a menu of these entries instead of reporting a click;
    // a screen reader is offered each entry as an action of the cell.
    QStringList menu;

    QString spokenName() const { return !name.isEmpty() ? name : !text.isEmpty() ? text : hint; }

    static CellButton picture(QIcon icon, QString hint)
    {
        CellButton b;
        b.icon = std::move(icon);
        b.hint = std::move(hint);
        return b;
    }
    static CellButton caption(QString text, int width = 0)
    {
        CellButton b;
        b.text = std::move(text);
        b.width = width;
        return b;
    }
};

// Lays out, paints and hit-tests a row of buttons inside a rectangle. Buttons
// hidden by the mask take no room but keep their index.
class ButtonRow
{
public:
    using Placed = QList<std::pair<int, QRect>>; // button index, where it sits

    QList<CellButton> buttons;
    Qt::Alignment alignment = Qt::AlignLeft; // AlignLeft, AlignRight or AlignHCenter
    int spacing = 2;
    int margin = 1;
    static constexpr int pictureSize = 16; // side of a button's picture

    static bool isShown(quint32 mask, int button) { return button < 32 && (mask >> button) & 1u; }
    Placed layout(const QRect &rect, quint32 mask, const QFontMetrics &fm) const;
    // `focused` is the button drawn with the keyboard focus frame, or -1.
    void paint(QPainter *painter, const Placed &placed, int pressed, bool enabled, const QWidget *widget,
               int focused = -1) const;
    static int buttonAt(const Placed &placed, const QPoint &pos);
    // The button Space/Enter presses: the first shown default button, else the first shown one.
    int defaultButton(quint32 mask) const;
    int buttonForKey(int key, quint32 mask) const;
    // The next shown button after `button` in `direction` (+1/-1), or -1 at the end.
    int nextShown(int button, int direction, quint32 mask) const;

private:
    // Buttons drawn once per look and size: a grid shows the same button in every row.
    struct Look
    {
        int button, width, height, state;
        qint64 palette;
        qreal dpr;
        const void *style;
        bool operator==(const Look &) const = default;
    };
    friend size_t qHash(const Look &l, size_t seed)
    {
        return qHashMulti(seed, l.button, l.width, l.height, l.state, l.palette, l.dpr, l.style);
    }
    mutable QHash<Look, QPixmap> m_looks;
};
