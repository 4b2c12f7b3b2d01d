#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per data folder. Two copies on one folder would each load user.dat and
// the last to close would overwrite what the other saved (an order sent by one came back
// unsent in the other). The first copy holds a lock file in the folder and listens on a
// local socket named after the folder; a later start finds the lock taken, asks the
// running copy through the socket to come to the front, and ends without touching the
// folder. A lock left by a copy that crashed (its process gone) is taken over; a lock
// whose content cannot be read at all is removed.
class DataFolderLock final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataFolderLock)

public:
    enum class Outcome {
        Acquired, // this is the folder's running copy; the lock is held until destruction
        OtherCopyWoken, // a running copy holds it and was asked to come to the front
        OtherCopyUnreachable, // held by a live copy that does not answer (another user's, say)
        Unguarded, // no lock could be made (a read-only folder): run as before, unguarded
    };

    explicit DataFolderLock(const QString &dataDir, QObject *parent = nullptr);
    ~DataFolderLock() override;

    Outcome acquire();

    // The lock file in `dataDir`.
    static QString lockFileName(const QString &dataDir);
    // The local socket of `dataDir`'s running copy: a hash of the folder's canonical path,
    // so that every spelling of one folder meets at one name.
    static QString serverName(const QString &dataDir);

signals:
    // Another start on this folder asked the running copy to show itself.
    void raiseRequested();

private:
    // Whether the lock file's owner can be read; a file that stays unreadable is removed.
    bool ownerReadable();
    void listen();
    void serveConnection();
    bool wakeRunningCopy();

    QString m_dataDir;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
