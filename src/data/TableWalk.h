#pragma once

#include "data/MemTable.h"

// Remembers the current record and suspends the table's views; on leaving the
// scope, also after an error, returns to that record and resumes the views.
class TableWalk
{
    Q_DISABLE_COPY_MOVE(TableWalk)

public:
    explicit TableWalk(MemTable &table) : m_table(table), m_bookmark(table.bookmark()) { m_table.disableControls(); }
    ~TableWalk()
    {
        try {
            if (m_bookmark)
                m_table.gotoBookmark(m_bookmark);
        } catch (...) {
            // Returning is best effort; the walk's own error is the one that counts.
        }
        m_table.enableControls();
    }

private:
    MemTable &m_table;
    MemTable::Bookmark m_bookmark;
};
