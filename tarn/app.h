#pragma once

#include <QApplication>

#include <exception>

namespace tarn {

// The entry point: start-up, the event loop, and the process's exit.
int run(int argc, char *argv[]);

// Logs an error that nothing handled as "Unrecoverable error" with its
// trace, writes the trace to stderr and ends the process with status 1.
[[noreturn]] void excepthook(std::exception_ptr error);

// Sets up the log file and the handlers of unhandled errors and fatal signals.
void setup_logging();

// The application object: errors escaping an event handler end here.
class Application : public QApplication
{
    Q_OBJECT

public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tarn
