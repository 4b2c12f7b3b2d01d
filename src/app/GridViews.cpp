/*
 * Shared helpers and view subclasses for the program's grids. applyColumnLayout and
 * markScrollBarOpaque set up a header or scroll area once. PaintCachedScrollBar keeps an idle
 * picture keyed by everything that changes it. The table, tree and card views each call their base
 * paintEvent first and then paintEmpty, which writes the empty text only while the root has no
 * rows. GridTableView also moves the current cell off cells marked unfocusable, and GridTreeView
 * skips the style's branch drawing for item rows.
 */
#include "app/GridViews.h"

#include "app/TableModel.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

void applyColumnLayout(QHeaderView *header, const TableModel *model)
{
    header->setMinimumSectionSize(8);
    // With Stretch sections sharing the free width, the last section must not stretch too, or a
    // fixed last column would grow.
    header->setStretchLastSection(false);
    for (int c = 0; c < model->columnCount(); ++c) {
        const TableModel::Column &col = model->column(c);
        header->setSectionHidden(c, col.hidden);
        if (col.width > 0) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            // A width under the column's minimum is raised to it, e.g. width 40 with minWidth 60
            // gives 60.
            header->resizeSection(c, std::max(col.width, col.minWidth));
        } else {
            // A width of zero or less means the column takes a share of the width the fixed ones
            // leave.
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
}

void markScrollBarOpaque(QAbstractScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    // A bar of the same style drawn over transparency shows whether the style
    // leaves any pixel of it see-through.
    QScrollBar probe(Qt::Vertical);
    probe.setStyle(bar->style());
    probe.setPalette(bar->palette());
    // A range and page step make the style draw a handle, so the probe covers the same parts as a
    // live bar.
    probe.setRange(0, 100);
    probe.setPageStep(10);
    // At least one pixel wide, so the image is never empty even when the style's hint width is
    // zero.
    probe.resize(std::max(1, probe.sizeHint().width()), 120);
    QImage image(probe.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    probe.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A single pixel below full alpha leaves the attribute unset, so Qt keeps painting
            // what lies behind the bar.
            if (qAlpha(line[x]) != 255)
                return;
        }
    }
    bar->setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintCachedScrollBar::paintEvent(QPaintEvent *event)
{
    // Hover and press looks change with the pointer, so the picture is dropped and the next idle
    // paint builds it again.
    if (underMouse() || isSliderDown() || QWidget::mouseGrabber() == this) {
        m_picture = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    // Away from the pointer the bar looks as QScrollBar paints it with nothing hovered or pressed.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    QStyle *s = style();
    const qreal dpr = devicePixelRatio();
    // Any change in handle place, size, state flags, palette, end positions, pixel ratio or style
    // redraws the picture; otherwise it is reused.
    const Look look{s->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                    size(),
                    int(opt.state),
                    opt.palette.cacheKey(),
                    value() == minimum(),
                    value() == maximum(),
                    dpr,
                    s};
    if (m_picture.isNull() || !(look == m_look)) {
        // The pixmap is in device pixels, e.g. a 17×300 bar at ratio 2 gives 34×600, then marked
        // with the ratio so it is drawn at widget size.
        m_picture = QPixmap(size() * dpr);
        m_picture.setDevicePixelRatio(dpr);
        // Transparent first, so pixels the style leaves unpainted stay see-through rather than
        // showing garbage.
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        s->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
        m_look = look;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

static void paintEmpty(QAbstractItemView *view, const QString &text)
{
    // No text, no model or at least one row under the root index draws nothing.
    if (text.isEmpty() || !view->model() || view->model()->rowCount(view->rootIndex()) > 0)
        return;
    QPainter p(view->viewport());
    p.setPen(view->palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(view->viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               text);
}

GridTableView::GridTableView(QWidget *parent) : QTableView(parent)
{
}

void GridTableView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    // The viewport repaints at once so a changed text shows without waiting for other updates.
    viewport()->update();
}

void GridTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    paintEmpty(this, m_emptyText);
}

void GridTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The flag stops the setCurrentIndex below from redirecting again. Only a role value of
    // exactly false redirects; a cell with no such data counts as focusable.
    if (m_redirecting || !current.isValid() || current.data(TableModel::FocusableRole) != QVariant(false))
        return;
    // The nearest focusable cell, looking right first (the way Tab goes).
    const int columns = current.model()->columnCount(current.parent());
    QModelIndex target;
    // Distance grows from one, right side first: from column 2 of 5, d=1 tries 3 then 1, d=2 tries
    // 4 then 0. Columns outside the row give invalid indexes and are skipped, as are hidden ones.
    for (int d = 1; d < columns && !target.isValid(); ++d) {
        for (int c : {current.column() + d, current.column() - d}) {
            const QModelIndex idx = current.siblingAtColumn(c);
            if (idx.isValid() && !isColumnHidden(c) && idx.data(TableModel::FocusableRole) != QVariant(false)) {
                target = idx;
                break;
            }
        }
    }
    // With no focusable cell in the row the current cell stays where it was.
    if (!target.isValid())
        return;
    m_redirecting = true;
    // NoUpdate moves only the current index and leaves the selection as it is.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    m_redirecting = false;
}

GridTreeView::GridTreeView(QWidget *parent) : QTreeView(parent)
{
}

void GridTreeView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void GridTreeView::spanTopLevelRows()
{
    if (!model())
        return;
    const int n = model()->rowCount(rootIndex());
    // Only rows present now are spanned; rows added later need another call.
    for (int r = 0; r < n; ++r)
        setFirstColumnSpanned(r, rootIndex(), true);
}

void GridTreeView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    paintEmpty(this, m_emptyText);
}

void GridTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // Item rows have no branch to draw; skipping the style here keeps scrolling
    // through many thousands of rows cheap. Group rows get the style's arrow.
    if (!rootIsDecorated() || model()->hasChildren(index) || !index.parent().isValid()) {
        QTreeView::drawBranches(painter, rect, index);
        return;
    }
    // For item rows only the selection colour is filled into the branch area, so a selected row's
    // highlight still runs through its indentation.
    if (selectionModel() && selectionModel()->isSelected(index) && selectionBehavior() == SelectRows)
        painter->fillRect(rect,
                          palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
}

CardListView::CardListView(QWidget *parent) : QListView(parent)
{
}

void CardListView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void CardListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    paintEmpty(this, m_emptyText);
}
