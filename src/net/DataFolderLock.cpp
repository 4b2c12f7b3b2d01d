#include "net/DataFolderLock.h"

#include "data/PrivateFile.h"
#include "net/NetLog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr QByteArrayView kRaise = "raise\n";
constexpr QByteArrayView kDone = "ok\n";
// How long a later start keeps trying to reach the running copy: it may have taken the
// lock a moment ago and not be listening yet, or be busy loading its data.
constexpr std::chrono::milliseconds kReachFor = 5s;
constexpr std::chrono::milliseconds kAnswerWait = 5s;
constexpr std::chrono::milliseconds kRetryPause = 100ms;
// A lock file being written by a copy that starts this very moment is readable shortly after.
constexpr std::chrono::milliseconds kUnreadableWait = 300ms;

} // namespace

DataFolderLock::DataFolderLock(const QString &dataDir, QObject *parent)
    : QObject(parent), m_dataDir(dataDir), m_lock(lockFileName(dataDir))
{
    // Held for the whole run: only a dead owner makes it stale, never its age.
    m_lock.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock()
{
    if (m_server)
        m_server->close();
    m_lock.unlock();
}

QString DataFolderLock::lockFileName(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("running.lock"));
}

QString DataFolderLock::serverName(const QString &dataDir)
{
    QString path = QFileInfo(dataDir).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(dataDir).absolutePath());
#ifdef Q_OS_WIN
    path = path.toLower(); // one folder, however its letters are cased
#endif
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("dravolin-") + QString::fromLatin1(hash);
#ifndef Q_OS_WIN
    // The user's own runtime folder where there is one: nobody else can take the name there.
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        !runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(name);
#endif
    return name;
}

DataFolderLock::Outcome DataFolderLock::acquire()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_lock.tryLock(0)) {
            // QLockFile makes the file with the process's default mode; it holds the
            // owner's process id, program and host, and becomes the user's alone at once.
            QFile file(lockFileName(m_dataDir));
            if (file.open(QIODevice::ReadOnly))
                makePrivate(file, file.fileName());
            listen();
            return Outcome::Acquired;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            qCWarning(lcNet).noquote() << "no lock can be made in the data folder"
                                       << QDir::toNativeSeparators(m_dataDir) << "; this copy runs without one";
            return Outcome::Unguarded;
        }
        if (ownerReadable())
            break;
    }
    return wakeRunningCopy() ? Outcome::OtherCopyWoken : Outcome::OtherCopyUnreachable;
}

bool DataFolderLock::ownerReadable()
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (m_lock.getLockInfo(&pid, &host, &program))
        return true;
    QThread::msleep(static_cast<unsigned long>(kUnreadableWait.count()));
    if (m_lock.getLockInfo(&pid, &host, &program))
        return true;
    // Left empty or damaged by a crash or a power cut: it names no owner to wait for.
    qCWarning(lcNet).noquote() << "the lock file" << QDir::toNativeSeparators(lockFileName(m_dataDir))
                               << "names no owner; removed";
    m_lock.removeStaleLockFile();
    return false;
}

void DataFolderLock::listen()
{
    const QString name = serverName(m_dataDir);
    m_server = new QLocalServer(this);
    // Only this user's own starts may ask it anything.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The socket of a copy that crashed may still be there; the lock says it is ours now.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        qCWarning(lcNet).noquote() << "the running copy cannot listen on" << name << ":" << m_server->errorString()
                                   << "; later starts on this folder cannot bring it to the front";
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &DataFolderLock::serveConnection);
}

void DataFolderLock::serveConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() != kRaise)
                    continue;
                qCInfo(lcNet) << "another start on this data folder: the running copy comes to the front";
                socket->write(kDone.data(), kDone.size());
                socket->flush();
                emit raiseRequested();
            }
        });
    }
}

bool DataFolderLock::wakeRunningCopy()
{
    const QString name = serverName(m_dataDir);
    const QDeadlineTimer deadline(kReachFor);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired()) {
            qCWarning(lcNet).noquote() << "the data folder" << QDir::toNativeSeparators(m_dataDir)
                                       << "is locked by a running copy that cannot be reached:" << socket.errorString();
            return false;
        }
        socket.abort();
        QThread::msleep(static_cast<unsigned long>(kRetryPause.count()));
    }
    socket.write(kRaise.data(), kRaise.size());
    if (!socket.waitForBytesWritten(int(kAnswerWait.count())) && socket.bytesToWrite() > 0) {
        qCWarning(lcNet) << "the running copy took no request:" << socket.errorString();
        return false;
    }
    // The request is on its way; the answer only says it was read (a busy copy reads it later).
    if (!socket.waitForReadyRead(int(kAnswerWait.count())))
        qCInfo(lcNet) << "the running copy has not answered yet; it shows itself once it reads the request";
    socket.disconnectFromServer();
    return true;
}
