#pragma once

#include "contrib/board_space.h"
#include "contrib/port_access.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace tarn {

class Port;

// Opens the board's port for a task: its waits end within a tenth of a
// second once the task is cancelled.
std::unique_ptr<Port> open_task_port(const QString &path);

// Board work on the mode's own link (Run's preparation, Flash) on a thread of
// its own, so that the window keeps answering however long the board takes.
// The task opens the port on its thread, hands it to the work and closes it
// there when the work ends; `finished` then comes on the task's own thread.
class BoardTask : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Running,
        Done,
        Failed,
        Cancelled
    };
    // The step under way while the port opens; the work numbers its own
    // steps from 1.
    static constexpr int OPEN_STEP = 0;

    using Work = std::function<void(Port &port, BoardTask &task)>;
    using Opener = std::function<std::unique_ptr<Port>(const QString &path)>;

    BoardTask(const QString &port_path, Work work, Opener open = open_task_port);
    // Cancels the work and waits until its thread has closed the port.
    ~BoardTask() override;
    BoardTask(const BoardTask &) = delete;
    BoardTask &operator=(const BoardTask &) = delete;

    void start();
    // The work ends at its next wait for the board.
    void cancel();

    // For the work, on the task's thread: the step that a failure from now on
    // belongs to, and what the user is told about it.
    void begin_step(int step, const QString &text);
    void report(const QString &text);
    // Ends the work as cancelled when the user asked for it: for work whose
    // last steps would be wrong to take after a Cancel. Work that returns
    // is done, whether or not a Cancel came late.
    void check_cancelled() const;

    // Valid once `finished` came.
    Outcome outcome() const { return m_outcome; }
    int failed_step() const { return m_step; }
    // What went wrong, for the log.
    QString error() const { return m_error; }
    // The board stayed silent (rather than going away or answering wrongly).
    bool board_silent() const { return m_silent; }
    // The board runs the ROM's serial loader instead of MicroPython.
    bool in_download_mode() const { return m_download_mode; }
    // The board left the bus at a reset and did not come back.
    bool board_not_back() const { return m_not_back; }
    // Why the port did not open, when the user can do something about it.
    std::optional<PortProblem> port_problem() const { return m_port_problem; }
    // The room on the board when a write found its storage full.
    const std::optional<BoardSpace> &storage_full() const { return m_full; }

signals:
    void progress(const QString &text);
    void finished();

private:
    void perform();

    QString m_port_path;
    Work m_work;
    Opener m_open;
    std::unique_ptr<QThread> m_thread;
    Outcome m_outcome = Outcome::Running;
    int m_step = OPEN_STEP;
    QString m_error;
    bool m_silent = false;
    bool m_download_mode = false;
    bool m_not_back = false;
    std::optional<PortProblem> m_port_problem;
    std::optional<BoardSpace> m_full;
};

} // namespace tarn
