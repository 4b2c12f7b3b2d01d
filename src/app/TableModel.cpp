/*
 * Presents one MemTable as a flat Qt table model, with one row per record and one column per
 * Column entry; the table field behind each column is looked up once, in the constructor. Row
 * changes are followed in two steps: each announcement from the table opens the matching begin
 * call and records it in m_pending, and the later report closes it in finish, which is also the
 * only place that updates the row count views read. Announcements that disagree with the table
 * become full resets. m_following counts open notifications so views can ask isFollowingTable
 * before moving the cursor. setData makes the edited row current, then edits and posts.
 */
#include "app/TableModel.h"

#include "app/Application.h"
#include "app/Look.h"
#include "data/MemTable.h"
#include "data/NumberFormat.h"

#include <QLocale>

namespace {
// Counts the time the model spends passing on a table change.
class Following
{
public:
    // Raises the count for as long as the object lives; the destructor also runs when an emit
    // throws, so the count always falls back.
    explicit Following(int &counter) : m_counter(counter) { ++m_counter; }
    ~Following() { --m_counter; }

private:
    int &m_counter;
};
} // namespace

TableModel::TableModel(MemTable *table, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(std::move(columns))
{
    // Kept parallel to m_columns: entry c belongs to column c, with -1 for a column that has no
    // field name.
    m_fieldIndex.reserve(size_t(m_columns.size()));
    for (const Column &c : std::as_const(m_columns))
        m_fieldIndex.push_back(c.field.isEmpty() ? -1 : m_table->fieldIndex(c.field));
    // Views see this snapshot, not the table's live count; after construction only finish changes
    // it.
    m_rowCount = m_table->recordCount();

    // The table announces each change of its rows before making it; the model
    // opens the matching begin/end pair there and closes it on the report, so
    // views never see a row count the table does not have.
    connect(m_table, &MemTable::modelAboutToBeReset, this, &TableModel::onAboutToReset);
    connect(m_table, &MemTable::modelReset, this, &TableModel::onReset);
    connect(m_table, &MemTable::rowAboutToBeInserted, this, &TableModel::onAboutToInsert);
    connect(m_table, &MemTable::rowInserted, this, &TableModel::onRowCountChanged);
    connect(m_table, &MemTable::rowAboutToBeRemoved, this, &TableModel::onAboutToRemove);
    connect(m_table, &MemTable::rowRemoved, this, &TableModel::onRowCountChanged);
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

QVariant TableModel::fieldValue(int row, int fieldIndex) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    return m_table->valueAt(row, fieldIndex);
}

void TableModel::refreshAll()
{
    if (m_rowCount > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1));
}

void TableModel::beginReset()
{
    // Held until finish closes the reset, so isFollowingTable stays true across the whole
    // begin/end pair.
    ++m_following;
    m_pending = Pending::Reset;
    beginResetModel();
}

// Closes whatever pair the announcement opened.
void TableModel::finish()
{
    const Pending was = m_pending;
    // Cleared before the end call, so anything that end call sets off finds no open change.
    m_pending = Pending::None;
    switch (was) {
    case Pending::None:
        // Nothing was opened, so m_following is left untouched and stays balanced.
        return;
    case Pending::Insert:
        // Each insert or remove pair covers exactly one row, so the count moves by one.
        ++m_rowCount;
        endInsertRows();
        break;
    case Pending::Remove:
        --m_rowCount;
        endRemoveRows();
        break;
    case Pending::Reset:
        m_rowCount = m_table->recordCount();
        endResetModel();
        break;
    }
    --m_following;
}

void TableModel::onAboutToReset()
{
    // Only the first announcement opens a pair; one arriving while another change is open is
    // ignored.
    if (m_pending == Pending::None)
        beginReset();
}

void TableModel::onReset()
{
    if (m_pending != Pending::Reset) {
        // A report without its announcement (the model came after it): a whole reset.
        finish();
        beginReset();
    }
    finish();
}

void TableModel::onAboutToInsert(int row)
{
    if (m_pending != Pending::None)
        return;
    // Valid insert positions run from 0 to m_rowCount. With 5 rows known, row 6 is refused, and so
    // is row 2 if the table already holds 6 records; either case becomes a reset.
    if (row < 0 || row > m_rowCount || m_table->recordCount() != m_rowCount) {
        beginReset();
        return;
    }
    ++m_following;
    m_pending = Pending::Insert;
    beginInsertRows({}, row, row);
}

void TableModel::onRowCountChanged()
{
    // A report without its announcement, or a count that disagrees after it, can only be
    // followed by a reset.
    if (m_pending == Pending::None)
        beginReset();
    // When a reset was opened just above, finish takes the row count straight from the table.
    finish();
    // For example, with 5 rows known and one insert announced, a table reporting 7 records leaves
    // 6 after finish, so a second reset pair brings the count to 7.
    if (m_rowCount != m_table->recordCount()) {
        beginReset();
        finish();
    }
}

void TableModel::onAboutToRemove(int row)
{
    if (m_pending != Pending::None)
        return;
    // A removable row lies between 0 and m_rowCount − 1; anything else, or a count that already
    // disagrees, becomes a reset.
    if (row < 0 || row >= m_rowCount || m_table->recordCount() != m_rowCount) {
        beginReset();
        return;
    }
    ++m_following;
    m_pending = Pending::Remove;
    // The row is still in the table: views let go of it while it can be read.
    beginRemoveRows({}, row, row);
}

void TableModel::onChanged(int row)
{
    // Counts as following only while its own dataChanged is being emitted.
    Following f(m_following);
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TableModel::onBufferChanged()
{
    // A field of the record being edited changed, or an edit was dropped.
    if (m_table->state() == MemTable::State::Insert)
        return;
    // A row outside 0 to m_rowCount − 1, such as −1 when no record is current, is dropped in
    // onChanged.
    onChanged(m_table->currentRow());
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // No index has children, so the model stays flat.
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
    // The column must lie within the column list; at on the vector throws for any other value.
    const int fi = m_fieldIndex.at(size_t(column));
    if (fi < 0)
        return value.toString();
    switch (m_table->field(fi).type) {
    case FieldType::Float:
    case FieldType::Currency:
        return formatFloat(value.toDouble());
    case FieldType::Boolean:
        // Booleans always get these two fixed words, whatever the locale; dates follow the current
        // locale's short format.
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
    // A valid index never has a negative row or column, so only the upper bounds and the owning
    // model need checking.
    return index.isValid() && index.model() == this && index.row() < m_rowCount && index.column() < m_columns.size();
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!isOwnIndex(index))
        return {};
    // Inside a reset the table may already hold fewer records than the views know.
    const int row = index.row();
    if (row >= m_table->recordCount())
        return {};
    const int c = index.column();
    const Column &col = m_columns.at(c);
    const int fi = m_fieldIndex.at(size_t(c));

    switch (role) {
    case Qt::DisplayRole: {
        // displayText is called even for a column without a field, with a null value.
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
        // Falls back to the same index's display text through a second call to data.
        return data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.alignment);
    case Qt::BackgroundRole:
        if (col.fill == Column::Fill::Editable)
            return Look::editableCell();
        return {};
    case Qt::ToolTipRole:
        if (col.toolTip) {
            const QString tip = col.toolTip(row);
            if (!tip.isEmpty())
                return tip;
        }
        return {};
    case Qt::ForegroundRole:
        if (col.foreground) {
            const QColor colour = col.foreground(row);
            if (colour.isValid())
                return colour;
        }
        return {};
    default:
        return {};
    }
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only edit-role writes on this model's own indexes are taken; every other call returns false
    // and changes nothing.
    if (role != Qt::EditRole || !isOwnIndex(index))
        return false;
    const int c = index.column();
    const int fi = m_fieldIndex.at(size_t(c));
    if (!m_columns.at(c).editable || fi < 0)
        return false;
    const int row = index.row();
    if (row >= m_table->recordCount())
        return false;
    // The error stops here: it is reported, and Qt's editing code never sees it.
    bool written = false;
    Application::guarded([&] {
        // An edit in a row first makes that row the table's current record.
        if (m_table->currentRow() != row)
            m_table->setCurrentRow(row);
        // An unchanged value with no edit open counts as written without an edit or a post being
        // started.
        if (m_table->valueAt(row, fi) == value && !m_table->isEditing()) {
            written = true;
            return;
        }
        // Only an edit this call opened is cancelled on failure; an edit that was already open
        // elsewhere is left as it is.
        const bool started = !m_table->isEditing();
        if (started)
            m_table->edit();
        try {
            m_table->setValue(m_columns.at(c).field, value);
            m_table->post();
        } catch (...) {
            if (started)
                m_table->cancel();
            // The rethrow reaches Application::guarded, which reports the error; written stays
            // false, so the caller sees a failed write.
            throw;
        }
        written = true;
    });
    return written;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get the base class's answer.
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
    return columnFlags(index.column());
}

Qt::ItemFlags TableModel::columnFlags(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return Qt::NoItemFlags;
    // Every column is enabled and selectable; only an editable column that has a field can also be
    // edited.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Column &col = m_columns.at(column);
    if (col.editable && !col.field.isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}
