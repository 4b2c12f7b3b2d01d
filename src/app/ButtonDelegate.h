#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>

#include <utility>

class QAbstractItemView;

// Cells with cut-off text show the whole text as their hint.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // True when the cell's display text does not fit its text area.
    static bool isTextClipped(const QStyleOptionViewItem &option, const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    // The style option of a cell as it is painted (data, font, state).
    QStyleOptionViewItem cellOption(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

// Single-line text measured, cut and drawn from the glyphs of its words, without
// laying the whole text out each time; big grids paint thousands of cells while
// scrolling.
class TextFitter
{
public:
    // Whether `text` can go the glyph way (no surrogates, no right-to-left, one line).
    static bool isSimple(const QString &text);
    static qreal width(const QFont &font, const QString &text);
    // Draws `text` inside `rect` on `baseline`, cut with an ellipsis when it is
    // wider; false (nothing drawn) when the text needs the full text layout.
    static bool draw(QPainter *painter, const QFont &font, const QString &text, const QRectF &rect,
                     Qt::Alignment alignment, qreal baseline);
};

// One button of a button cell.
struct CellButton
{
    QString text; // caption; empty for a picture button
    QIcon icon; // picture; null for a text button
    QString hint; // tool tip
    int width = 0; // fixed width; 0 = as the caption or picture needs (a lone picture fills the cell)
    bool isDefault = false; // the button Space and Enter press on the focused cell
    int key = 0; // another key that presses it (e.g. Qt::Key_Delete)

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

    static bool isShown(quint32 mask, int button) { return button < 32 && (mask >> button) & 1u; }
    Placed layout(const QRect &rect, quint32 mask, const QFontMetrics &fm) const;
    void paint(QPainter *painter, const Placed &placed, int pressed, bool enabled, const QWidget *widget) const;
    static int buttonAt(const Placed &placed, const QPoint &pos);
    // The button Space/Enter presses: the first shown default button, else the first shown one.
    int defaultButton(quint32 mask) const;
    int buttonForKey(int key, quint32 mask) const;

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

// Paints button cells and reports clicks on them; no widget per row. The
// buttons a row shows come from the model's TableModel::ButtonMaskRole (all
// when the model gives none). With attach(), Space/Enter on the focused cell
// press its default button and a button's own key presses that button.
class ButtonDelegate : public CellDelegate
{
    Q_OBJECT

public:
    explicit ButtonDelegate(QList<CellButton> buttons, QObject *parent = nullptr);
    ~ButtonDelegate() override;

    ButtonRow &buttons() { return m_row; }
    const ButtonRow &buttons() const { return m_row; }
    // Show the cell's display text left of the buttons (the buttons sit right).
    void setShowText(bool on);
    // Keyboard path and press tracking for this view.
    void attach(QAbstractItemView *view);

    quint32 maskOf(const QModelIndex &index) const;
    // Where the shown buttons of a cell sit.
    virtual ButtonRow::Placed placedButtons(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Presses a shown button as a click would; false for a hidden or unknown one.
    bool press(const QModelIndex &index, int button);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    // `index` is the clicked cell in the view's model.
    void buttonClicked(const QModelIndex &index, int button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The button being held down in this cell, or -1.
    int pressedButton(const QModelIndex &index) const;

private:
    void release();

    ButtonRow m_row;
    bool m_showText = false;
    QPersistentModelIndex m_pressedIndex;
    int m_pressedButton = -1;
    QAbstractItemView *m_view = nullptr;
};
