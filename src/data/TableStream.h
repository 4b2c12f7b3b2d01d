#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>

class MemTable;

// The persisted layout of a memory table: "Ver", version 1.91, the data-field
// descriptors (size, type code, name) and then the records, each value behind a
// one-byte null flag. Little-endian throughout, text in Windows-1251.

// Rewrites the values of one Integer field while writing: a value found in `ids`
// is written as its mapped value, any other non-null value as 0.
struct StreamIdRemap
{
    int fieldIndex = -1; // field index in the table; -1: no rewriting
    const QHash<int, int> *ids = nullptr;
};

// Appends the table's stream to `out`. A closed table appends nothing.
void writeTableStream(QByteArray &out, const MemTable &table, const StreamIdRemap &remap = {});
QByteArray writeTableStream(const MemTable &table);

// Replaces the table's records with those of `stream` (record ids 1..n, the first
// record current). Descriptors are matched to the table's data fields by name
// without regard to case; unmatched descriptors are skipped, unnamed fields are
// null, an incomplete last record is dropped. Throws AppError "The data is
// incorrect" (table left empty) for a descriptor name longer than 255 bytes.
void readTableStream(MemTable &table, QByteArrayView stream);

// Day-count conversions of the stream's DateTime values (milliseconds since the
// start of 1 January of year 1, day 1 being that date).
double dateTimeToStreamValue(const QDateTime &dt);
QDateTime streamValueToDateTime(double value); // invalid when out of range
