#pragma once

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The strip under a cart grid: "Сумма заказа:" with the sum on its line (or under
// it when the line has no room), and the note on approximate sums. All three are
// hidden while the cart is empty.
class CartSumStrip final : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        QString name; // the strip's object name
        QString captionName; // object names of the three labels
        QString sumName;
        QString noteName;
        int height = 0; // height of the strip; it grows only when a larger font needs more
        QMargins margins; // around the labels (and the buttons)
        int sumIndent = 0; // the sum starts this far right of the caption's left edge...
        int sumGap = 0; // ...or this far right of the caption's end, whichever is further
        bool noteAtBottom = false; // the note sits at the bottom edge, not right under the sum
        int noteRightInset = 0; // room kept right of the note's text
    };

    CartSumStrip(const Look &look, QWidget *parent);

    // Buttons kept at the top right of the strip, `top` pixels below the labels'
    // top edge, `spacing` pixels apart; given left to right.
    void addButtons(const QList<QPushButton *> &buttons, int top, int spacing);

    // Hides the caption, the sum and the note.
    void hideTotals();
    // Shows the caption and the sum; `note` empty leaves the note as it is.
    void showTotals(const QString &sum, std::optional<bool> note);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The designed height, or what the labels need at this width when a larger font
    // wraps the note further (the note is never cut).
    void fitHeight();

    int m_designedHeight;
    QLabel *m_caption;
    QLabel *m_sum;
    QLabel *m_note;
    QHBoxLayout *m_topRow;
};
