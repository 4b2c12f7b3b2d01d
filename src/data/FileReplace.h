#pragma once

#include <QString>

// Puts the finished file `from` in the place of `to` in one step, replacing `to` when it
// exists; both in the same folder. Returns an empty (null) text when done, otherwise the
// system's reason; `to` is then as it was.
// QFile::rename refuses an existing target, and on Windows a plain rename() does too,
// so a remove-then-rename would leave nothing in place if the rename failed.
QString replaceFile(const QString &from, const QString &to);
