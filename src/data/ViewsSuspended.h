/*
 * Disables a MemTable's controls for as long as the guard lives and enables them again when it
 * leaves scope.
 */
#pragma once

#include "data/MemTable.h"

#include <QtGlobal>

// Suspends the views only.
class ViewsSuspended
{
    Q_DISABLE_COPY_MOVE(ViewsSuspended)

public:
    explicit ViewsSuspended(MemTable &table) : m_table(table) { m_table.disableControls(); }
    ~ViewsSuspended() { m_table.enableControls(); }

private:
    // The table must outlive the guard.
    MemTable &m_table;
};
