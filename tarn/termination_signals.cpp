/*
 * Carries SIGTERM and SIGHUP from a signal handler into the event loop through a pipe. The handler
 * writes one byte, the notifier wakes the loop, and the received signal is emitted before the
 * process ends by the same signal. The pipe is shared by the whole file because a handler is given
 * no object to work on.
 */
#include "termination_signals.h"

#include "log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarn {

namespace {

// The pipe's ends; the handler writes, the event loop reads.
int pipe_ends[2] = {-1, -1};

constexpr int HANDLED[] = {SIGTERM, SIGHUP};

extern "C" void on_termination_signal(int signal_number)
{
    // The write may change errno under the code that was interrupted.
    const int saved_errno = errno;
    const char number = char(signal_number);
    // A full pipe already holds a signal that will end the process.
    ssize_t ignored = ::write(pipe_ends[1], &number, 1);
    (void)ignored;
    errno = saved_errno;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    // Non-blocking, so a full pipe cannot hang the handler; close-on-exec keeps it out of programs
    // started later.
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        LOG_WARNING(QStringLiteral("Could not watch for SIGTERM and SIGHUP: %1")
                        .arg(qt_error_string(errno)));
        return;
    }
    m_notifier = new QSocketNotifier(pipe_ends[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::on_readable);
    struct sigaction action
    {
    };
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : HANDLED)
        sigaction(signal_number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The handlers go before the pipe closes, so none writes to a closed descriptor.
    for (const int signal_number : HANDLED)
        std::signal(signal_number, SIG_DFL);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    pipe_ends[0] = pipe_ends[1] = -1;
}

void TerminationSignals::on_readable()
{
    char number = 0;
    if (::read(pipe_ends[0], &number, 1) != 1)
        return;
    // A second signal must not start the saving again while receivers still run.
    m_notifier->setEnabled(false);
    LOG_INFO(QStringLiteral("Received SIG%1: saving the work before exiting.")
                 .arg(QString::fromLatin1(sigabbrev_np(number))));
    emit received(number);
    // With the handler still installed, raise() would only write to the pipe again.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

} // namespace tarn
