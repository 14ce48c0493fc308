#pragma once

#include <QDateTime>
#include <QString>

namespace tarn::log {

enum class Level
{
    Debug,
    Info,
    Warning,
    Error,
    Critical
};

// Writes one record: "time - component:line(function) LEVEL: message",
// the trace (if any) on the following lines; `function` is a name or a
// compiler's full signature (see function_name). Thread-safe. Records
// written before a file is attached go nowhere.
void write(Level level, const char *source_file, int line, const char *function,
           const QString &message, const QString &trace = {});

// Attaches the rotating log file (appending, UTF-8). The file rotates at
// local midnight into "<name>.YYYY-MM-DD"; the five newest backups stay.
// Throws tarn::Error when the file cannot be opened.
void attach_file(const QString &path);
void detach_file();

// The component name for a source file: its path below the "tarn" source
// folder, dotted, without extension ("interface.main_window").
QString component_name(const char *source_file);

// The name of the function that a compiler's full signature
// (__PRETTY_FUNCTION__) names; for a lambda, that of the function it is
// written in, not "operator()". A plain name stays as it is.
QString function_name(const char *signature);

// The first rotation time for a log last written at `modified`: the local
// midnight that follows it.
QDateTime next_rotation(const QDateTime &modified);

// Writes a record straight to the attached file descriptor without
// allocating; for fatal-signal handlers.
void write_fatal_record(const char *message);

} // namespace tarn::log

#define TARN_LOG(level, message)                                                                   \
    ::tarn::log::write(::tarn::log::Level::level, __FILE__, __LINE__, __PRETTY_FUNCTION__,         \
                       (message))
#define LOG_DEBUG(message) TARN_LOG(Debug, message)
#define LOG_INFO(message) TARN_LOG(Info, message)
#define LOG_WARNING(message) TARN_LOG(Warning, message)
#define LOG_ERROR(message) TARN_LOG(Error, message)
#define LOG_CRITICAL(message) TARN_LOG(Critical, message)
