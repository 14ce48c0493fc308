#include "single_instance.h"

#include "log.h"
#include "paths.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace tarn {

namespace {

// How long a start waits for the running editor's socket.
constexpr int ANSWER_TIMEOUT_MS = 3000;

// How often handed-over files that wait for a box to close look again.
constexpr int RETRY_INTERVAL_MS = 100;

QString absolute(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

SingleInstance::SingleInstance() : SingleInstance(default_socket_path()) {}

SingleInstance::SingleInstance(const QString &socket_path)
    : m_socket_path(socket_path), m_lock(socket_path + QStringLiteral(".lock"))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::default_socket_path()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray data_folder = QFile::encodeName(data_locations().data_dir);
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(data_folder, QCryptographicHash::Md5).toHex().left(12));
    return QDir(folder).filePath(QStringLiteral("tarn-%1.socket").arg(digest));
}

bool SingleInstance::hand_over(const QStringList &paths)
{
    // Two starts at once: the second waits until the first listens.
    if (!m_lock.tryLock(ANSWER_TIMEOUT_MS))
        LOG_WARNING(QStringLiteral("Could not lock %1").arg(m_lock.error()));
    QLocalSocket socket;
    socket.connectToServer(m_socket_path);
    if (socket.waitForConnected(ANSWER_TIMEOUT_MS)) {
        QStringList absolute_paths;
        for (const QString &path : paths)
            absolute_paths << absolute(path);
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << absolute_paths;
        socket.write(message);
        // The running editor reads the files when its event loop turns;
        // waiting for that would make this start as slow as its busiest
        // moment, and a start that gave up would open a second window.
        if (socket.waitForBytesWritten(ANSWER_TIMEOUT_MS)) {
            socket.disconnectFromServer();
            LOG_INFO(QStringLiteral("Handed %1 file(s) to the running editor.")
                         .arg(absolute_paths.size()));
            m_lock.unlock();
            return true;
        }
        LOG_WARNING(
            QStringLiteral("Could not reach the running editor: %1").arg(socket.errorString()));
    } else {
        // Nothing listens: a crashed editor's socket, or none.
        QLocalServer::removeServer(m_socket_path);
    }
    // The lock stays held until this start listens.
    return false;
}

void SingleInstance::listen()
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &SingleInstance::open_waiting);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(m_socket_path)) {
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::receive);
    } else {
        LOG_WARNING(QStringLiteral("Could not listen on %1: %2")
                        .arg(m_socket_path, m_server->errorString()));
    }
    m_lock.unlock();
}

void SingleInstance::serve(QWidget *window, std::function<void(const QStringList &)> open_files)
{
    m_window = window;
    m_open_files = std::move(open_files);
    m_main_loop_level = QThread::currentThread()->loopLevel() + 1;
    if (!m_waiting.isEmpty())
        deliver();
}

bool SingleInstance::may_open_now() const
{
    return m_open_files && !QApplication::activeModalWidget() &&
           QThread::currentThread()->loopLevel() <= m_main_loop_level;
}

void SingleInstance::deliver()
{
    if (m_waiting.isEmpty() || !m_open_files || !m_retry || m_retry->isActive())
        return;
    // Even when nothing is open, the event that brought the files finishes first.
    m_retry->start(may_open_now() ? 0 : RETRY_INTERVAL_MS);
}

void SingleInstance::open_waiting()
{
    if (!may_open_now()) {
        m_retry->start(RETRY_INTERVAL_MS);
        return;
    }
    const QStringList paths = std::exchange(m_waiting, {});
    m_open_files(paths);
}

void SingleInstance::receive()
{
    while (QLocalSocket *connection = m_server->nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        const auto read_paths = [this, connection] {
            QDataStream stream(connection);
            stream.startTransaction();
            QStringList paths;
            stream >> paths;
            if (!stream.commitTransaction())
                return; // more to come
            LOG_INFO(QStringLiteral("Another start handed over: %1").arg(paths.join(", ")));
            m_waiting += paths;
            if (m_window) {
                m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
                m_window->show();
                m_window->raise();
                m_window->activateWindow();
            }
            deliver();
        };
        connect(connection, &QLocalSocket::readyRead, this, read_paths);
        // What arrived before the connection was taken.
        if (connection->bytesAvailable() > 0)
            read_paths();
    }
}

} // namespace tarn
