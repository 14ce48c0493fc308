/*
 * Lists, fetches, writes and deletes the board's files on a worker thread, over one port that
 * stays open between requests, and answers with signals. FileManagerThread moves a manager to its
 * thread; the thread's start runs on_start(), which opens the port and sends the first listing.
 * Errors from the board are caught in the method that met them, logged, and mostly turned into a
 * failure signal. m_sizes remembers file sizes from tree() and from writes, for the log message of
 * a failed fetch.
 */
#include "modes/file_manager.h"

#include "contrib/board_error.h"
#include "contrib/board_space.h"
#include "contrib/devicefs.h"
#include "contrib/serial_port.h"
#include "log.h"

#include <QFileInfo>

#include <exception>

namespace tarn {

namespace {

// The worker notices a request to stop within this, even inside a long wait:
// closing the pane during a copy must not hold the window.
constexpr int WORKER_STOP_CHECK_MS = 100;

// Progress reports reach the window at most this often.
constexpr qint64 PROGRESS_INTERVAL_MS = 100;

// The key of m_sizes for a board path in any of its forms.
QString size_key(QString path)
{
    // Prefixes can be stacked, hence the loop: "/./lib/a.py" becomes "./lib/a.py" and then
    // "lib/a.py", the same key as for "/lib/a.py".
    while (path.startsWith(QLatin1String("./")) || path.startsWith('/')) {
        path.remove(0, path.startsWith('/') ? 1 : 2);
    }
    return path;
}

QString describe(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const Error *>(&error)) {
        return ours->message();
    }
    return QString::fromLocal8Bit(error.what());
}

} // namespace

std::unique_ptr<Port> open_worker_port(const QString &path)
{
    auto port = std::make_unique<SerialPort>(WORKER_STOP_CHECK_MS);
    port->open(path);
    return port;
}

FileManager::FileManager(const QString &port, PortOpener open_port)
    : m_port(port), m_open_port(std::move(open_port))
{
}

FileManager::~FileManager() = default;

void FileManager::close_port()
{
    m_serial.reset();
}

Port &FileManager::serial()
{
    // Throwing sends a request made without a port down the caller's usual failure path, so
    // callers use serial() inside their try block.
    if (!m_serial) {
        throw IOError(QString("The port %1 is not open.").arg(m_port));
    }
    return *m_serial;
}

bool FileManager::open_serial()
{
    try {
        m_serial = m_open_port(m_port);
        return true;
    } catch (const std::exception &error) {
        LOG_ERROR(QString("Cannot open the board's port %1: %2").arg(m_port, describe(error)));
        // A port that does not open is reported as a failed listing, and on_start() then asks for
        // none.
        emit on_list_fail();
        return false;
    }
}

void FileManager::on_start()
{
    if (open_serial()) {
        ls();
    }
}

void FileManager::ls()
{
    try {
        emit on_list_files(devicefs::ls(serial()));
    } catch (const std::exception &error) {
        LOG_ERROR(QString("Listing the board's files failed: %1").arg(describe(error)));
        emit on_list_fail();
    }
}

void FileManager::report_if_lost(const std::exception &error)
{
    // Called after the operation's own failure signal, so on_board_lost comes as an addition to it
    // and not in its place.
    if (dynamic_cast<const BoardLostError *>(&error)) {
        emit on_board_lost();
    }
}

std::function<void(qint64, qint64)> FileManager::progress_of(const QString &name)
{
    // Makes the first report of a transfer pass at once, whatever the previous transfer left in
    // the timer. The timer is shared, so this relies on transfers running one after another.
    m_last_progress.invalidate();
    return [this, name](qint64 done, qint64 total) {
        // With reports at 0, 40 and 110 ms, the second is dropped and the third passes and
        // restarts the interval. The last one, with done equal to total, passes however soon it
        // comes.
        if (done < total && m_last_progress.isValid() &&
            m_last_progress.elapsed() < PROGRESS_INTERVAL_MS) {
            return;
        }
        m_last_progress.start();
        emit on_progress(name, done, total);
    };
}

void FileManager::get(const QString &board_path, const QString &local_path)
{
    try {
        devicefs::get(board_path, local_path, serial(),
                      progress_of(QFileInfo(board_path).fileName()));
        emit on_get_file(board_path);
    } catch (const std::exception &error) {
        // the name and size only: the file's bytes never go to the log
        const auto size = m_sizes.constFind(size_key(board_path));
        LOG_ERROR(QString("Fetching %1 (%2) failed: %3")
                      .arg(board_path,
                           size == m_sizes.cend() ? QStringLiteral("size unknown")
                                                  : QString("%1 bytes").arg(*size),
                           describe(error)));
        emit on_get_fail(board_path);
        report_if_lost(error);
    }
}

void FileManager::put(const QString &local_path)
{
    put_to(local_path, QFileInfo(local_path).fileName());
}

void FileManager::put_to(const QString &local_path, const QString &target)
{
    // Progress and success signals carry this bare name, while the failure signals carry the full
    // local path.
    const QString name = QFileInfo(local_path).fileName();
    try {
        const vornelfs::Written written =
            devicefs::put(local_path, target, serial(), progress_of(name));
        // Unchanged is a success too: on_put_unchanged comes first and on_put_file still follows.
        if (written == vornelfs::Written::Unchanged) {
            LOG_INFO(
                QString("%1 on the board already has the bytes of %2").arg(target, local_path));
            emit on_put_unchanged(name);
        } else {
            m_sizes.insert(size_key(target), QFileInfo(local_path).size());
        }
        emit on_put_file(name);
    } catch (const BoardFullError &full) {
        LOG_ERROR(QString("Writing %1 to %2 failed: %3").arg(local_path, target, full.message()));
        // Handled ahead of the general case so that the receiver also learns whether replacing the
        // old file would make enough room; replace() is the method that does so.
        emit on_put_full(local_path, full.message(), full.space.fits_by_replacing());
    } catch (const std::exception &error) {
        LOG_ERROR(QString("Writing %1 to %2 failed: %3").arg(local_path, target, describe(error)));
        emit on_put_fail(local_path);
        report_if_lost(error);
    }
}

void FileManager::delete_file(const QString &board_path)
{
    try {
        devicefs::rm(board_path, serial());
        // Reached only when rm() did not throw, so a file that could not be removed keeps its
        // size.
        m_sizes.remove(size_key(board_path));
        emit on_delete_file(board_path);
    } catch (const std::exception &error) {
        LOG_ERROR(QString("Removing %1 failed: %2").arg(board_path, describe(error)));
        emit on_delete_fail(board_path);
        report_if_lost(error);
    }
}

void VornelFileManager::on_start()
{
    if (open_serial()) {
        tree();
    }
}

void VornelFileManager::tree()
{
    try {
        QStringList paths;
        // Cleared before the board is asked, so files that are gone leave no old sizes behind;
        // after a failed listing the sizes are unknown.
        m_sizes.clear();
        for (const transfer::Entry &entry : devicefs::tree_entries(serial())) {
            if (!entry.folder) {
                paths.append(entry.path);
                m_sizes.insert(size_key(entry.path), entry.size);
            }
        }
        emit on_list_files(paths);
    } catch (const std::exception &error) {
        LOG_ERROR(QString("Listing the board's file tree failed: %1").arg(describe(error)));
        emit on_list_fail();
    }
}

void VornelFileManager::put(const QString &local_path, const QString &board_folder)
{
    // A folder "/lib" and a local "main.py" give the target "/lib/main.py".
    put_to(local_path, board_folder + "/" + QFileInfo(local_path).fileName());
}

void VornelFileManager::replace(const QString &local_path, const QString &board_folder)
{
    const QString target = board_folder + "/" + QFileInfo(local_path).fileName();
    try {
        LOG_INFO(QString("Removing %1 to make room for its new content").arg(target));
        // The old file goes first so that its space is free for the copy. An error here does not
        // end the method: the copy is tried anyway, and its signals are the ones the receiver
        // gets.
        devicefs::rm(target, serial());
        m_sizes.remove(size_key(target));
    } catch (const std::exception &error) {
        // The copy that follows tells what is wrong.
        LOG_ERROR(QString("Removing %1 failed: %2").arg(target, describe(error)));
    }
    put_to(local_path, target);
}

FileManagerThread::FileManagerThread(std::unique_ptr<FileManager> manager)
    : m_manager(std::move(manager))
{
    m_manager->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::started, m_manager.get(), &FileManager::on_start);
    // The port belongs to the worker thread: close it there, as the thread stops.
    FileManager *worker = m_manager.get();
    // `finished` is emitted on the ending thread, whose event loop is over by then. A queued call
    // would not be run there, so the connection has to be direct.
    QObject::connect(
        &m_thread, &QThread::finished, worker, [worker] { worker->close_port(); },
        Qt::DirectConnection);
}

FileManagerThread::~FileManagerThread()
{
    // The interruption ends a long wait for the board, since quit() takes effect only once the
    // running request returns to the event loop. wait() then holds until the port is closed,
    // before the manager is destroyed.
    m_thread.requestInterruption();
    m_thread.quit();
    m_thread.wait();
}

void FileManagerThread::start()
{
    m_thread.start();
}

} // namespace tarn
