/*
 * Runs a piece of board work on its own thread and turns the way it ended into an outcome with
 * details. start() launches perform(), which opens the port, calls the work and fills the result
 * fields that the owner reads after `finished`. cancel() only sets the thread's interruption flag;
 * the port's waits and check_cancelled() act on it.
 */
#include "modes/board_task.h"

#include "contrib/board_error.h"
#include "contrib/download_mode.h"
#include "contrib/serial_port.h"
#include "log.h"

#include <exception>

namespace tarn {

namespace {

constexpr int TASK_STOP_CHECK_MS = 100;

QString describe(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const Error *>(&error))
        return ours->message();
    return QString::fromLocal8Bit(error.what());
}

// Asks the calling thread, so the answer concerns the task only when called on the task's thread.
bool cancelled()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

std::unique_ptr<Port> open_task_port(const QString &path)
{
    auto port = std::make_unique<SerialPort>(TASK_STOP_CHECK_MS);
    port->open(path);
    return port;
}

BoardTask::BoardTask(const QString &port_path, Work work, Opener open)
    : m_port_path(port_path), m_work(std::move(work)), m_open(std::move(open)),
      m_thread(QThread::create([this] { perform(); }))
{
    connect(m_thread.get(), &QThread::finished, this, &BoardTask::finished, Qt::QueuedConnection);
}

BoardTask::~BoardTask()
{
    cancel();
    // perform() uses this object's members, so they must outlive the thread.
    m_thread->wait();
}

void BoardTask::start()
{
    m_thread->start();
}

void BoardTask::cancel()
{
    m_thread->requestInterruption();
}

void BoardTask::begin_step(int step, const QString &text)
{
    // Kept for failed_step(): an error after begin_step(2, ...) is reported as step 2, one while
    // the port opens as step 0.
    m_step = step;
    report(text);
}

void BoardTask::report(const QString &text)
{
    emit progress(text);
}

void BoardTask::check_cancelled() const
{
    if (cancelled())
        throw IOError(QStringLiteral("Cancelled."));
}

void BoardTask::perform()
{
    // The port belongs to this thread: opened here and closed here.
    std::unique_ptr<Port> port;
    try {
        port = m_open(m_port_path);
        m_work(*port, *this);
        m_outcome = Outcome::Done;
    } catch (const std::exception &error) {
        m_error = describe(error);
        m_silent = dynamic_cast<const TimeoutError *>(&error) != nullptr;
        m_download_mode = dynamic_cast<const DownloadModeError *>(&error) != nullptr;
        m_not_back = dynamic_cast<const BoardNotBackError *>(&error) != nullptr;
        if (const auto *unavailable = dynamic_cast<const PortUnavailableError *>(&error))
            m_port_problem = unavailable->problem;
        if (const auto *full = dynamic_cast<const BoardFullError *>(&error))
            m_full = full->space;
        // Once a cancel was requested, an error of whatever type counts as the cancel taking
        // effect.
        m_outcome = cancelled() ? Outcome::Cancelled : Outcome::Failed;
    }
    if (m_outcome == Outcome::Failed && m_silent && port) {
        // A board that reset into its loader before the port opened said so
        // to nobody; it still answers the loader's own request.
        try {
            // A probe that throws is only logged, so the first error and the Failed outcome stand.
            m_download_mode = download_mode::answers_sync(*port);
        } catch (const std::exception &error) {
            LOG_WARNING(describe(error));
        }
    }
    if (m_outcome == Outcome::Cancelled)
        LOG_INFO(QStringLiteral("Board work cancelled in step %1.").arg(m_step));
}

} // namespace tarn
