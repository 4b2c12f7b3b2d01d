#pragma once

class QHeaderView;
class TableModel;

// Sizes the header's sections from a TableModel's column list: fixed widths stay
// fixed, the others share the free width; hidden columns are hidden.
void applyColumnLayout(QHeaderView *header, const TableModel *model);
