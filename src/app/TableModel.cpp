#include "app/TableModel.h"

#include "data/MemTable.h"
#include "data/NumberFormat.h"

#include <QLocale>

namespace {
// Counts the time the model spends passing on a table change.
class Following
{
public:
    explicit Following(int &counter) : m_counter(counter) { ++m_counter; }
    ~Following() { --m_counter; }

private:
    int &m_counter;
};
} // namespace

TableModel::TableModel(MemTable *table, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(std::move(columns))
{
    m_fieldIndex.reserve(size_t(m_columns.size()));
    for (const Column &c : std::as_const(m_columns))
        m_fieldIndex.push_back(c.field.isEmpty() ? -1 : m_table->fieldIndex(c.field));
    m_rowCount = m_table->recordCount();

    // The table reports changes after making them; the model turns each into the
    // begin/end pair views expect, keeping its own row count in step.
    connect(m_table, &MemTable::modelReset, this, &TableModel::onReset);
    connect(m_table, &MemTable::rowInserted, this, &TableModel::onInserted);
    connect(m_table, &MemTable::rowRemoved, this, &TableModel::onRemoved);
    connect(m_table, &MemTable::rowChanged, this, &TableModel::onChanged);
    connect(m_table, &MemTable::bufferChanged, this, &TableModel::onBufferChanged);
}

TableModel::~TableModel() = default;

int TableModel::columnOfField(QStringView field) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void TableModel::refreshAll()
{
    if (m_rowCount > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1));
}

void TableModel::onReset()
{
    Following f(m_following);
    beginResetModel();
    m_rowCount = m_table->recordCount();
    m_removing = -1;
    endResetModel();
}

void TableModel::onInserted(int row)
{
    Following f(m_following);
    if (row < 0 || row > m_rowCount || m_table->recordCount() != m_rowCount + 1) {
        onReset();
        return;
    }
    beginInsertRows({}, row, row);
    ++m_rowCount;
    endInsertRows();
}

void TableModel::onRemoved(int row)
{
    Following f(m_following);
    if (row < 0 || row >= m_rowCount || m_table->recordCount() != m_rowCount - 1) {
        onReset();
        return;
    }
    // Until the views have let go of the row, rows after it read one record earlier.
    m_removing = row;
    beginRemoveRows({}, row, row);
    --m_rowCount;
    m_removing = -1;
    endRemoveRows();
}

void TableModel::onChanged(int row)
{
    Following f(m_following);
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TableModel::onBufferChanged()
{
    // A field of the record being edited changed, or an edit was dropped.
    if (m_table->state() == MemTable::State::Insert)
        return;
    onChanged(m_table->currentRow());
}

int TableModel::tableRow(int modelRow) const
{
    if (m_removing < 0 || modelRow < m_removing)
        return modelRow;
    return modelRow == m_removing ? -1 : modelRow - 1;
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString TableModel::valueText(int column, const QVariant &value) const
{
    if (!value.isValid())
        return QString();
    const int fi = m_fieldIndex.at(size_t(column));
    if (fi < 0)
        return value.toString();
    switch (m_table->field(fi).type) {
    case FieldType::Float:
    case FieldType::Currency:
        return formatFloat(value.toDouble());
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        return QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
    case FieldType::Integer:
    case FieldType::String:
        break;
    }
    return value.toString();
}

bool TableModel::isOwnIndex(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < m_rowCount && index.column() < m_columns.size();
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!isOwnIndex(index))
        return {};
    const int row = tableRow(index.row());
    if (row < 0)
        return {};
    const int c = index.column();
    const Column &col = m_columns.at(c);
    const int fi = m_fieldIndex.at(size_t(c));

    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = fi >= 0 ? m_table->valueAt(row, fi) : QVariant();
        if (col.displayText)
            return col.displayText(row, v);
        if (fi < 0)
            return {};
        return valueText(c, v);
    }
    case Qt::EditRole:
    case RawValueRole:
        return fi >= 0 ? m_table->valueAt(row, fi) : QVariant();
    case TableRowRole:
        return row;
    case FocusableRole:
        return col.focusable;
    case ButtonMaskRole:
        if (col.buttonMask)
            return col.buttonMask(row);
        return {};
    case Qt::AccessibleTextRole:
        if (col.accessibleText)
            return col.accessibleText(row);
        return data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.alignment);
    case Qt::BackgroundRole:
        if (col.background.isValid())
            return col.background;
        return {};
    default:
        return {};
    }
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !isOwnIndex(index))
        return false;
    const int c = index.column();
    const int fi = m_fieldIndex.at(size_t(c));
    if (!m_columns.at(c).editable || fi < 0)
        return false;
    const int row = tableRow(index.row());
    if (row < 0)
        return false;
    // An edit in a row first makes that row the table's current record.
    if (m_table->currentRow() != row)
        m_table->setCurrentRow(row);
    if (m_table->valueAt(row, fi) == value && !m_table->isEditing())
        return true;
    const bool started = !m_table->isEditing();
    if (started)
        m_table->edit();
    try {
        m_table->setValue(m_columns.at(c).field, value);
        m_table->post();
    } catch (...) {
        if (started)
            m_table->cancel();
        throw;
    }
    return true;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!isOwnIndex(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Column &col = m_columns.at(index.column());
    if (col.editable && !col.field.isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}
