#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>

namespace tarn {
class Port;
}

namespace tarn::transfer {
struct Entry;
}

// The host side of MicroPython's raw REPL on the board's serial port, and the
// file operations built on it. Every function blocks the calling thread and
// works on a port the caller has opened and keeps owning. I/O failures throw
// IOError (TimeoutError when the board stays silent, BoardLostError when the
// port goes away); a malformed answer throws FormatError.
namespace tarn::vornelfs {

// Output and error output of one exchange.
using Result = std::pair<QByteArray, QByteArray>;

// Waits for new data up to this long at a time.
constexpr int READ_TIMEOUT_MS = 5000;
// Waits that keep receiving data without the token give up after this long:
// a program printing forever must not hold the caller (the window, on the GUI
// thread) for good. The longest exchange on the GUI thread, a library install,
// prints progress well within it.
constexpr int READ_LIMIT_MS = 60000;
// No overall limit, for a fetched file: it arrives as one frame of unknown
// length, and each wait still ends after `timeout_ms` of silence.
constexpr int NO_READ_LIMIT = 0;

// The bytes read, up to and including the read in which `token` appeared.
// Throws TimeoutError "Transfer synchronization processing failed" when a
// wait brings nothing within `timeout_ms`, or when data keeps coming without
// the token for `limit_ms`; IOError when the thread is asked to stop.
QByteArray read_until(Port &port, const QByteArray &token, int timeout_ms = READ_TIMEOUT_MS,
                      int limit_ms = READ_LIMIT_MS);
void flush_to_msg(Port &port, const QByteArray &token);

// Brings the board into raw mode through a soft reboot.
void raw_on(Port &port);
void raw_off(Port &port);

// Cuts an answer ending in 0x04 ">" into output and error output. Throws
// FormatError when the answer has no separating 0x04.
Result cut_frame(const QByteArray &answer);

// Runs each command in raw mode, which the board must already be in, and
// stops at the first one with error output: the result is then (empty, that
// error output).
Result send_cmd(const QStringList &commands, Port &port);
// Whether the commands' text may go to the log: a command that carries a
// secret (a Wi-Fi password) must never be written there.
enum class Echo
{
    Logged,
    Hidden
};
// As send_cmd, with each wait for the board allowed up to `timeout_ms`: for a
// command that keeps the board silent longer, such as joining a network.
Result send_cmd(const QStringList &commands, Port &port, int timeout_ms, Echo echo);
// raw_on, the commands as send_cmd runs them, raw_off. After error output
// the board stays in raw mode.
Result execute(const QStringList &commands, Port &port);

// A Python str literal for `text`, safe to embed in a command.
QString string_literal(const QString &text);
// A Python bytes literal for a chunk of file content.
QByteArray bytes_literal(const QByteArray &chunk);

// The folders and regular files below the board's working folder, depth
// first, with their sizes, from one exchange. The folder of partial files
// is not listed, and what copies cut short left in it is removed.
QVector<transfer::Entry> tree_entries(Port &port);
// The regular files below the board's working folder, depth first, as
// "./name" and "./folder/name".
QStringList tree(Port &port);
// The names in the board's working folder, without the folder of partial
// files.
QStringList ls(Port &port);
bool rm(const QString &path, Port &port);

// Reports a transfer's bytes done of its total.
using Progress = std::function<void(qint64 done, qint64 total)>;
enum class Compare
{
    Never,
    // skips the copy when the board's file has the same size and SHA-256
    Unchanged
};
enum class Written
{
    Copied,
    Unchanged
};
// Writes the local file to `target` on the board (its base name when empty):
// into a partial file first, which replaces the target after the last byte.
// On error output the partial file is removed and the target kept.
bool put(const QString &local_path, const QString &target, Port &port);
Written write_file(const QString &local_path, const QString &target, Port &port, Compare compare,
                   const Progress &progress);
// Fetches a board file into `target` (the board path when empty), byte for
// byte whatever the board's stdout does to line ends; the local file is
// replaced only when every byte of the board's file size arrived.
bool get(const QString &path, const QString &target, Port &port);
bool get(const QString &path, const QString &target, Port &port, const Progress &progress);
// os.uname() of the board. Throws ValueError.
QMap<QString, QString> version(Port &port);

QString clean_error(const QByteArray &error_output);

} // namespace tarn::vornelfs
