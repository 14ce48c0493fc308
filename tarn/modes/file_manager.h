#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace tarn {

class Port;

// Opens the board's port on the calling thread; throws on failure.
using PortOpener = std::function<std::unique_ptr<Port>(const QString &path)>;

// Opens the board's serial port for the worker thread: its waits end within
// a second once the thread is asked to stop.
std::unique_ptr<Port> open_worker_port(const QString &path);

// Performs file operations on the board, one at a time, on a thread of its
// own. Its slots are called through queued connections and answer each
// request with a success or a failure signal; no error leaves a slot.
class FileManager : public QObject
{
    Q_OBJECT

public:
    explicit FileManager(const QString &port, PortOpener open_port = open_worker_port);
    ~FileManager() override;

    const QString &port() const { return m_port; }
    // Closes the port; call it on the thread that opened it.
    void close_port();

public slots:
    // Opens the port and lists the board's working folder.
    virtual void on_start();
    void ls();
    void get(const QString &board_path, const QString &local_path);
    // Writes the file into the board's working folder under its base name.
    void put(const QString &local_path);
    void delete_file(const QString &board_path);

signals:
    void on_list_files(const QStringList &paths);
    void on_get_file(const QString &board_path);
    void on_put_file(const QString &name);
    void on_delete_file(const QString &board_path);
    void on_list_fail();
    void on_get_fail(const QString &board_path);
    void on_put_fail(const QString &local_path);
    // A write found the board's storage full; `text` says so with the sizes.
    // `replaceable` when the copy fits once the board's old file is removed
    // first. Comes instead of on_put_fail.
    void on_put_full(const QString &local_path, const QString &text, bool replaceable);
    void on_delete_fail(const QString &board_path);
    // The board already held the local file's bytes: nothing was written.
    void on_put_unchanged(const QString &name);
    // An operation failed because the board is gone; follows its failure signal.
    void on_board_lost();
    // A transfer under way: `done` bytes of `total` of the file `name`.
    void on_progress(const QString &name, qint64 done, qint64 total);

protected:
    // Emits on_board_lost when `error` says the board is gone.
    void report_if_lost(const std::exception &error);
    // Opens the port; on failure logs it, emits on_list_fail and answers false.
    bool open_serial();
    void put_to(const QString &local_path, const QString &target);
    // The open port; throws when on_start could not open it.
    Port &serial();
    // Sizes of the board's files from the last listing, by path without the
    // leading "./" or "/".
    QHash<QString, qint64> m_sizes;
    // Passes a transfer's progress on as on_progress, a few times a second.
    std::function<void(qint64, qint64)> progress_of(const QString &name);

private:
    QElapsedTimer m_last_progress;
    QString m_port;
    PortOpener m_open_port;
    std::unique_ptr<Port> m_serial;
};

// The board's file manager: lists the files of every folder and writes into
// a chosen board folder.
class VornelFileManager : public FileManager
{
    Q_OBJECT

public:
    using FileManager::FileManager;
    using FileManager::put;

public slots:
    void on_start() override;
    void tree();
    // Writes the file into `board_folder` ("" for the top level, else
    // "lib" or "lib/sub").
    void put(const QString &local_path, const QString &board_folder);
    // As put, but removes the board's old file first: for a board too full
    // to hold the copy beside it.
    void replace(const QString &local_path, const QString &board_folder);
};

// Runs a file manager on a thread of its own. Wire the manager's signals and
// slots (queued), then start(); destroying the runner stops the thread
// (an operation under way ends at its next wait) and closes the port.
class FileManagerThread
{
public:
    explicit FileManagerThread(std::unique_ptr<FileManager> manager);
    ~FileManagerThread();
    FileManagerThread(const FileManagerThread &) = delete;
    FileManagerThread &operator=(const FileManagerThread &) = delete;

    FileManager *manager() const { return m_manager.get(); }
    void start();

private:
    QThread m_thread;
    std::unique_ptr<FileManager> m_manager;
};

} // namespace tarn
