#pragma once

#include "data/CalcRecord.h"
#include "data/FieldDef.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// An in-memory record set with a cursor, the dataset states browse/edit/insert,
// record ids, search indexes on integer fields, lookup and calculated fields, and
// nested suspension of the views bound to it. Null is an invalid QVariant.
class MemTable final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemTable)

public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Bookmark = int; // the record's RecId; 0 is no bookmark

    explicit MemTable(QString name, QObject *parent = nullptr);
    ~MemTable() override;

    const QString &name() const { return m_name; }

    // Structure (only while closed).
    void addField(const FieldDef &def);
    const QList<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(QStringView name) const; // case-insensitive; -1 when absent
    const FieldDef &field(int index) const { return m_fields.at(index); }
    bool hasField(QStringView name) const { return fieldIndex(name) >= 0; }
    // Data fields in declared order (what a table stream holds).
    QList<int> dataFieldIndexes() const { return m_dataFields; }
    // A hash index that makes locate and lookups by this Integer field fast.
    void addIndex(QStringView field);

    std::function<void(CalcRecord &)> onCalcFields;

    // Open/close. Closing drops every record and the RecId counter.
    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // Cursor.
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int recNo() const; // 1-based position of the current record; 0 when none
    void setRecNo(int recNo);
    void first();
    void last();
    int moveBy(int n); // returns how many records the cursor actually moved
    int currentRow() const { return m_cur; } // 0-based, -1 when empty
    void setCurrentRow(int row);
    bool locate(QStringView field, const QVariant &value);
    int findRow(QStringView field, const QVariant &value) const; // -1 when absent; cursor stays
    Bookmark bookmark() const;
    bool gotoBookmark(Bookmark b);
    int rowOfRecId(int recId) const;

    // Editing.
    void append();
    void edit();
    void post();
    void cancel();
    void remove(); // delete the current record
    void checkBrowseMode(); // post a modified edit, cancel an unmodified one
    bool isModified() const { return m_modified; }

    // Field access on the current record (the edit buffer while editing).
    QVariant value(QStringView field) const;
    void setValue(QStringView field, const QVariant &value);
    void setNull(QStringView field) { setValue(field, QVariant()); }
    bool isNull(QStringView field) const { return !value(field).isValid(); }
    int asInteger(QStringView field) const;
    double asFloat(QStringView field) const;
    QString asString(QStringView field) const;
    int recId() const;

    // Row access for views: reads any row without moving the cursor.
    QVariant valueAt(int row, int fieldIndex) const;
    QVariant valueAt(int row, QStringView field) const;
    int recIdAt(int row) const;
    const std::vector<QVariant> &rowData(int row) const { return m_rows.at(size_t(row)).values; }

    // Suspend/resume the bound views; the calls nest.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // Replace all records (data-field values in dataFieldIndexes() order); record
    // ids become 1..n and the first record is current. Used by the stream reader.
    void replaceRecords(std::vector<std::vector<QVariant>> rows);

    // Converts a value to what a field of this definition stores (cut strings,
    // code-page text, typed numbers). Throws AppError on a failed conversion.
    static QVariant coerce(const FieldDef &def, const QVariant &value);

signals:
    // Every change of the rows is announced before it is made and reported after,
    // so a model over the table never answers for a row that is already gone. While
    // the views are suspended, the first change announces a reset that is reported
    // when they resume.
    void modelAboutToBeReset();
    void modelReset(); // contents replaced or changed while suspended
    void rowAboutToBeInserted(int row); // `row` does not exist yet
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row); // `row` is still readable
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();
    void bufferChanged(); // a field of the record being edited changed

private:
    struct Row
    {
        int recId = 0;
        std::vector<QVariant> values; // one slot per data field
    };
    struct Index
    {
        int slot = -1;
        QHash<qint64, int> firstRow;
        bool dirty = true;
    };

    friend class CalcRecord;
    int slotOf(int fieldIndex) const { return m_slot.at(fieldIndex); }
    int requireField(QStringView name) const;
    QVariant resolve(const std::vector<QVariant> &data, int fieldIndex) const;
    QVariant dataValue(const std::vector<QVariant> &data, int fieldIndex) const;
    void invalidateIndexes();
    void indexAppended(int row);
    const Index *indexFor(int slot) const;
    void requireBrowse(const char *what);
    // Around a change that replaces the contents; while suspended the reset is
    // announced once and reported on resuming.
    void beginReset();
    void endReset();
    // True when the views hear this row change as such; false while suspended
    // (a reset is then pending and already announced).
    bool announceRowChange();
    void notifyCurrent();
    void setState(State s);
    // Changes the state without telling anyone yet; true when it changed.
    bool enterState(State s);

    QString m_name;
    QList<FieldDef> m_fields;
    QList<int> m_slot; // field index -> data slot or -1
    QList<int> m_dataFields; // data slot -> field index
    QList<int> m_calcFields; // calc slot -> field index
    QList<int> m_calcSlot; // field index -> calc slot or -1
    QHash<QString, int> m_byName;
    mutable std::vector<Index> m_indexes;

    std::vector<Row> m_rows;
    int m_cur = -1;
    int m_lastId = 0;
    State m_state = State::Inactive;
    Row m_buf;
    int m_editRow = -1;
    bool m_modified = false;
    int m_disabled = 0;
    bool m_pendingReset = false;
};
