/*
 * Keeps one running copy per settings folder and user. acquire creates the folder and tries a
 * QLockFile there without waiting; only the copy that gets the lock opens a local server, named
 * from a hash of the folder's absolute path and the USER variable. A copy whose acquire returned
 * false calls askRunningCopyToComeForward, which connects to that server, sends one line and waits
 * for one line back. The holding copy answers the expected line, emits comeForwardAsked and ends
 * the connection; any other full line only ends it.
 */
#include "Interface/SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int AnswerWaitMs = 3000;
const QByteArray ComeForward = QByteArrayLiteral("come forward\n");
const QByteArray Coming = QByteArrayLiteral("ok\n");

// One name per settings folder and user.
QString serverName(const QString &folder)
{
    // The NUL byte separates the path from the user name, so that no two different pairs join into
    // the same bytes; only the first 16 hex digits of the SHA-1 go into the name.
    const QByteArray key = QDir(folder).absolutePath().toUtf8() + '\0' + qgetenv("USER");
    return QStringLiteral("manovera-")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}
}

SingleInstance::SingleInstance(const QString &settingsFolder, QObject *parent)
    : QObject(parent), m_folder(settingsFolder), m_lock(lockFileName(settingsFolder))
{
    // A copy that stopped without its shutdown (killed, power lost) leaves its lock behind;
    // QLockFile takes it over once its process is gone.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileName(const QString &settingsFolder)
{
    return settingsFolder + QStringLiteral("/manovera.lock");
}

QString SingleInstance::alreadyRunningText()
{
    return tr("Мановера уже запущена с этими настройками. Вторая копия программы не запускается: "
              "пользуйтесь окном, которое уже открыто.");
}

bool SingleInstance::acquire()
{
    QDir().mkpath(m_folder);
    // A wait of 0 makes tryLock return at once; LockFailedError means another live process holds
    // the lock, so this copy must not run, while any other error still lets it run.
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host;
            QString application;
            // Owner details are only logged.
            m_lock.getLockInfo(&pid, &host, &application);
            qWarning() << "ANOTHER COPY RUNS" << pid << host << m_lock.error();
            return false;
        }
        qWarning() << "NO LOCK" << lockFileName(m_folder) << m_lock.error();
        return true;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_folder);
    // Left over by a copy that did not end normally; the lock says no copy holds it now.
    QLocalServer::removeServer(name);
    // A failed listen is logged but acquire still returns true: this copy runs, and later copies
    // get no answer from it.
    if (!m_server->listen(name))
        qWarning() << "NO LOCAL SERVER" << name << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
                // A partial line is left in the buffer until the rest of it arrives.
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == ComeForward) {
                    socket->write(Coming);
                    socket->flush();
                    emit comeForwardAsked();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunningCopyToComeForward()
{
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder));
    // Each wait below may take up to 3000 ms, and any that times out makes the answer false.
    if (!socket.waitForConnected(AnswerWaitMs))
        return false;
    socket.write(ComeForward);
    if (!socket.waitForBytesWritten(AnswerWaitMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return false;
    }
    return socket.readLine() == Coming;
}
