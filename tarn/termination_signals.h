#pragma once

#include <QObject>

class QSocketNotifier;

namespace tarn {

// SIGTERM and SIGHUP (a logout, a shutdown, `kill`) turned into a Qt signal:
// the handler only writes the signal's number into a pipe, and the event loop
// reads it, so that the work before exiting runs as ordinary code. After
// `received` has been handled, the process ends as the signal would have
// ended it.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Needs the application object; one per process.
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    void received(int signal_number);

private:
    void on_readable();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tarn
