#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDevice;

// What the program writes into its data folder is its user's alone: user.dat holds the
// proxy password. On Linux and other Unix systems the folder is 0700 and each file 0600
// from the moment it is opened, before any data goes in. The mode is set on the open
// file's descriptor (a safe save's temporary file may have no name) and never through the
// process-wide umask: the update worker writes price.xml on its own thread while the user
// may be exporting elsewhere. A folder or file found open to others is tightened, with a
// warning in the log. On Windows the data folder is shared by the machine's users by
// design and keeps the rights it was made with; these change nothing there.

// Makes the folder `path` (and the folders above it, as usual) when it is missing, the
// folder itself 0700, and tightens it when it exists open to others. True when the
// folder is there afterwards.
bool makePrivateFolder(const QString &path);

// Makes the freshly opened `file` 0600 through its descriptor, before anything is written
// into it. `target` is the file it becomes (for a QSaveFile, its fileName()); a target
// open to others is noted in the log, and its folder is tightened. False, with a warning
// in the log, when the mode cannot be set: nothing is to be written into the file then.
bool makePrivate(QFileDevice &file, const QString &target);

// The whole of the data folder's file `path`; nothing when it does not exist. Throws
// AppError (FOpenError, ReadError) when it is there but cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path);

// Copies `from` to `to` through a safe save of a private file (the copy never carries the
// source's mode). Empty when done, otherwise the reason.
QString copyPrivate(const QString &from, const QString &to);

// For tests: called with each file makePrivate has just made private, before anything is
// written into it, on the thread that writes it. Set it while no file is being written.
using PrivateFileProbe = std::function<void(QFileDevice &file, const QString &target)>;
void setPrivateFileProbe(PrivateFileProbe probe);
