#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class MemTable;

// A table model over one MemTable: one model row per table record, one model
// column per entry of the column list. It follows every change the table announces
// and writes edits of editable columns back through edit/setValue/post.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableModel)

public:
    enum Role {
        RawValueRole = Qt::UserRole + 1, // the field value itself (null = invalid), for sorting and totals
        TableRowRole, // 0-based record position in the table
        ButtonMaskRole, // button cells: bit n set = button n shown
        FocusableRole, // false for cells that cannot take the focus
    };

    struct Column
    {
        QString field; // empty for cells without a field (button cells)
        QString caption; // header text
        int width = 0; // fixed width in pixels; 0 = shares the free width
        int minWidth = 0;
        bool editable = false;
        bool hidden = false;
        bool sortable = true;
        bool focusable = true;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        // The cell's background: the view's own, or the tint of cells the buyer types into
        // (in the look in use).
        enum class Fill { View, Editable };
        Fill fill = Fill::View;
        // Text shown for the cell; without it the value is shown as it is.
        std::function<QString(int row, const QVariant &value)> displayText;
        // Name read out for the cell; without it the display text.
        std::function<QString(int row)> accessibleText;
        // Tooltip of the cell; without it none.
        std::function<QString(int row)> toolTip;
        // Text colour of the cell; an invalid colour keeps the view's own.
        std::function<QColor(int row)> foreground;
        // Button cells: which of the column's buttons this row shows.
        std::function<quint32(int row)> buttonMask;

        // A column showing a field; `width` 0 shares the free width.
        static Column ofField(QStringView field, QString caption, int width = 0)
        {
            Column c;
            c.field = field.toString();
            c.caption = std::move(caption);
            c.width = width;
            c.minWidth = width;
            return c;
        }
        // A column of button cells.
        static Column ofButtons(int width, QString caption = QString())
        {
            Column c;
            c.caption = std::move(caption);
            c.width = width;
            c.minWidth = width;
            c.sortable = false;
            return c;
        }
    };

    TableModel(MemTable *table, QList<Column> columns, QObject *parent = nullptr);
    ~TableModel() override;

    MemTable *table() const { return m_table; }
    const Column &column(int c) const { return m_columns.at(c); }
    const QList<Column> &columns() const { return m_columns; }
    int columnOfField(QStringView field) const; // -1 when no column shows it
    // Any field of a model row, also one no column shows (grouping keys); null for
    // a row or field the model does not have.
    QVariant fieldValue(int row, int fieldIndex) const;
    // True while the model passes on a change of its table; views must not move
    // the table's cursor then.
    bool isFollowingTable() const { return m_following > 0; }
    // Redraws every cell, for values that depend on other tables (the current
    // currency, looked-up names).
    void refreshAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Writes and posts at once. A refused value or a failed post is shown as the
    // standard error report and gives false; the model keeps showing the table.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The flags every row has in a column (they do not depend on the row).
    Qt::ItemFlags columnFlags(int column) const;

    // The default text of a value of the column's field.
    QString valueText(int column, const QVariant &value) const;

private:
    // The change the table has announced and not yet reported.
    enum class Pending { None, Insert, Remove, Reset };

    void onAboutToReset();
    void onReset();
    void onAboutToInsert(int row);
    void onRowCountChanged();
    void onAboutToRemove(int row);
    void onChanged(int row);
    void onBufferChanged();
    void beginReset();
    void finish();
    bool isOwnIndex(const QModelIndex &index) const;

    MemTable *m_table;
    QList<Column> m_columns;
    std::vector<int> m_fieldIndex; // per column; -1 without a field
    int m_rowCount = 0;
    Pending m_pending = Pending::None;
    int m_following = 0;
};
