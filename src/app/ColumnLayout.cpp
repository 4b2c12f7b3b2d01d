/*
 * Copies a TableModel's column list onto a header, one section per column in model order.
 */
#include "app/ColumnLayout.h"

#include "app/TableModel.h"

#include <QHeaderView>

#include <algorithm>

void applyColumnLayout(QHeaderView *header, const TableModel *model)
{
    header->setMinimumSectionSize(8);
    header->setStretchLastSection(false);
    for (int c = 0; c < model->columnCount(); ++c) {
        const TableModel::Column &col = model->column(c);
        header->setSectionHidden(c, col.hidden);
        // A positive width becomes a fixed section that is never narrower than minWidth (width 40
        // with minWidth 60 gives 60). Zero or less makes the section stretch.
        if (col.width > 0) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            header->resizeSection(c, std::max(col.width, col.minWidth));
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
}
