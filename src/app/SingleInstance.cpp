#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString kLockName = QStringLiteral("/hozamo-window.lock");
const QString kSocketName = QStringLiteral("/hozamo-window.socket");
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
// A socket address holds about 108 bytes of path.
constexpr qsizetype kSocketPathLimit = 100;
// How long a second start keeps trying to reach a first one that is still starting up.
constexpr int kReachMilliseconds = 5000;

} // namespace

SingleInstance::SingleInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent), m_folder(settingsFolder) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName() const {
    const QString path = m_folder + kSocketName;
    if (QFile::encodeName(path).size() <= kSocketPathLimit)
        return path;
    // Else a name for this folder in the user's own runtime folder, which no other user can enter.
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(m_folder), QCryptographicHash::Sha256);
    const QString name = QStringLiteral("hozamo-") + QString::fromLatin1(hash.toHex().left(24));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFile::encodeName(runtime + u'/' + name).size() <= kSocketPathLimit)
        return runtime + u'/' + name;
    return name;
}

bool SingleInstance::acquire() {
    m_lock = std::make_unique<QLockFile>(m_folder + kLockName);
    // Only a lock whose process is gone is stale, however long a window stays open.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(kReachMilliseconds);
    while (true) {
        if (m_lock->tryLock(0)) {
            // Whatever is left of a socket belongs to a copy that has ended.
            if (!listen())
                qWarning("hozamo: the window cannot be reached by a second start");
            return true;
        }
        // The first copy may hold the lock before it listens: it is asked again until it answers.
        if (notifyRunning())
            return false;
        if (deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
    // A copy that holds the lock but never answers must not keep the user out: this one opens too.
    qWarning("hozamo: another window holds %s but does not answer", qPrintable(m_folder + kLockName));
    return true;
}

bool SingleInstance::listen() {
    const QString name = serverName();
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kShowRequest)
                    emit activationRequested();
                socket->write("ok\n");
                socket->disconnectFromServer();
            });
        }
    });
    return m_server->listen(name);
}

bool SingleInstance::notifyRunning() const {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(1000))
        return false;
    // The answer says the first copy has taken the request.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(2000))
            return false;
    }
    return socket.readLine() == "ok\n";
}
