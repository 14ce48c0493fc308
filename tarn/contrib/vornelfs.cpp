#include "contrib/vornelfs.h"

#include "contrib/board_error.h"
#include "contrib/board_space.h"
#include "contrib/devicefs.h"
#include "contrib/download_mode.h"
#include "contrib/literal.h"
#include "contrib/port.h"
#include "contrib/serial_port.h"
#include "contrib/transfer.h"
#include "i18n.h"
#include "log.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace tarn::vornelfs {

namespace {

const QByteArray RAW_BANNER = QByteArrayLiteral("raw REPL; CTRL-B to exit\r\n>");
const QByteArray SOFT_REBOOT = QByteArrayLiteral("soft reboot\r\n");
const QByteArray FRAME_END = QByteArrayLiteral("\x04>");
constexpr int SLICE_SIZE = 32;
constexpr int CHUNK_SIZE = 64;
constexpr std::chrono::milliseconds SLICE_PAUSE{10};
constexpr unsigned long RAW_MODE_PAUSE_MS = 100;
// File content for one write command: small enough for the paced slices,
// larger where the board's window flow control paces the line itself.
constexpr int PASTE_CHUNK_SIZE = 4096;

// Whether the board can decode base64, found out when a chunk first needs it.
enum class Base64
{
    Unknown,
    There,
    Missing
};

// Writes `bytes` and pauses until the slice's time is up. The pause counts
// from the start of the write, so the time the write itself takes is part of
// it rather than added to every slice.
void write_slice(Port &port, const QByteArray &bytes)
{
    const auto resume = std::chrono::steady_clock::now() + SLICE_PAUSE;
    port.write(bytes);
    std::this_thread::sleep_until(resume);
}

[[noreturn]] void throw_timeout()
{
    throw TimeoutError(tarn::_("Transfer synchronization processing failed"));
}

// Called with everything received so far while an answer arrives.
using OnData = std::function<void(const QByteArray &received)>;

// Continues a wait for `token` on top of bytes already received.
QByteArray read_more_until(Port &port, const QByteArray &token, QByteArray buffer, int timeout_ms,
                           int limit_ms, const OnData &on_data = {})
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto stopping = [] { return QThread::currentThread()->isInterruptionRequested(); };
    while (!buffer.contains(token)) {
        if (stopping()) {
            throw IOError(_("The transfer was stopped."));
        }
        if (limit_ms != NO_READ_LIMIT && elapsed.elapsed() > limit_ms) {
            LOG_ERROR(
                QString("No %1 after %2 ms of data").arg(QString(token.toHex())).arg(limit_ms));
            throw_timeout();
        }
        if (!port.wait_for_ready_read(timeout_ms) && !stopping()) {
            throw_timeout();
        }
        buffer += port.read_all();
        if (on_data) {
            on_data(buffer);
        }
    }
    return buffer;
}

// For waits outside a command's output, which may hold any text: a board that
// reset into its loader says so once, and nothing it would answer follows.
void stop_at_loader_notice(const QByteArray &received)
{
    if (download_mode::shown_in(received)) {
        throw DownloadModeError(download_mode::message());
    }
}

// Asks the board for raw-paste mode; answers the window size, or 0 when the
// board takes commands only in paced slices. `grants` gets the windows the
// board granted beyond the first in the same read. The answer is awaited as
// long as any other: a board that answers late has entered raw-paste mode,
// and paced commands would then be read out of step.
int enter_raw_paste(Port &port, int &grants, int timeout_ms)
{
    port.write(QByteArrayLiteral("\x05"
                                 "A\x01"));
    QByteArray answer;
    while (answer.size() < 2 || (answer.startsWith("R\x01") && answer.size() < 4)) {
        if (!port.wait_for_ready_read(timeout_ms)) {
            LOG_ERROR("The board does not answer the raw-paste request");
            throw_timeout();
        }
        answer += port.read_all();
    }
    if (answer.startsWith("R\x01")) {
        const int window = static_cast<uchar>(answer[2]) | static_cast<uchar>(answer[3]) << 8;
        grants = static_cast<int>(answer.mid(4).count('\x01'));
        return window;
    }
    if (!answer.startsWith(QByteArray("R\x00", 2))) {
        // A board without the request took the bytes as text and Ctrl-A,
        // and answers with the raw banner.
        read_more_until(port, RAW_BANNER, answer, timeout_ms, READ_LIMIT_MS);
    }
    return 0;
}

// Sends `bytes` within the windows the board grants; answers what came after
// the board's 0x04 that confirms the end of the command.
QByteArray paste(Port &port, const QByteArray &bytes, int window, int grants, int timeout_ms,
                 int limit_ms)
{
    qint64 credit = static_cast<qint64>(window) * (1 + grants);
    int sent = 0;
    QByteArray after_end;
    bool ended = false;
    while (sent < bytes.size() && !ended) {
        if (credit > 0 && !port.wait_for_ready_read(0)) {
            const int count = static_cast<int>(std::min<qint64>(credit, bytes.size() - sent));
            port.write(bytes.mid(sent, count));
            sent += count;
            credit -= count;
            continue;
        }
        if (credit == 0 && !port.wait_for_ready_read(timeout_ms)) {
            throw_timeout();
        }
        const QByteArray received = port.read_all();
        for (int index = 0; index < received.size(); ++index) {
            if (received[index] == '\x01') {
                credit += window;
            } else if (received[index] == '\x04') {
                // the board stopped taking the command, for example at a
                // syntax error; its answer follows
                after_end = received.mid(index + 1);
                ended = true;
                break;
            }
        }
    }
    port.write(QByteArrayLiteral("\x04"));
    if (ended) {
        return after_end;
    }
    QByteArray answer = read_more_until(port, QByteArrayLiteral("\x04"), {}, timeout_ms, limit_ms);
    return answer.mid(answer.indexOf('\x04') + 1);
}

Result send_one(const QString &command, Port &port, int timeout_ms, int limit_ms, Echo echo,
                const OnData &on_data = {})
{
    const QByteArray bytes = command.toUtf8();
    if (echo == Echo::Logged) {
        LOG_DEBUG(QString("Sending: %1").arg(command));
    }
    if (port.sending() != Port::Sending::Paced) {
        int grants = 0;
        const int window = enter_raw_paste(port, grants, timeout_ms);
        if (window > 0) {
            if (port.sending() == Port::Sending::Unknown) {
                LOG_INFO(QString("The board takes commands in raw-paste mode, %1 bytes a window")
                             .arg(window));
                port.set_sending(Port::Sending::RawPaste);
            }
            const QByteArray answer = paste(port, bytes, window, grants, timeout_ms, limit_ms);
            // the same frame as in paced mode, but without the leading "OK"
            return cut_frame(QByteArrayLiteral("OK") + read_more_until(port, FRAME_END, answer,
                                                                       timeout_ms, limit_ms,
                                                                       on_data));
        }
        LOG_INFO("The board takes commands in paced slices");
        port.set_sending(Port::Sending::Paced);
    }
    for (int start = 0; start < bytes.size(); start += SLICE_SIZE) {
        write_slice(port, bytes.mid(start, SLICE_SIZE));
    }
    port.write(QByteArrayLiteral("\x04"));
    return cut_frame(read_more_until(port, FRAME_END, {}, timeout_ms, limit_ms, on_data));
}

Result send_all(const QStringList &commands, Port &port, int limit_ms,
                int timeout_ms = READ_TIMEOUT_MS, Echo echo = Echo::Logged)
{
    QByteArray output;
    for (const QString &command : commands) {
        Result result = send_one(command, port, timeout_ms, limit_ms, echo);
        if (!result.second.isEmpty()) {
            return {QByteArray(), result.second};
        }
        output += result.first;
    }
    return {output, QByteArray()};
}

Result execute_with_limit(const QStringList &commands, Port &port, int limit_ms)
{
    raw_on(port);
    QThread::msleep(RAW_MODE_PAUSE_MS);
    Result result = send_all(commands, port, limit_ms);
    if (!result.second.isEmpty()) {
        return result;
    }
    QThread::msleep(RAW_MODE_PAUSE_MS);
    raw_off(port);
    return result;
}

QString hex_escape(uchar byte)
{
    return QString::asprintf("\\x%02x", byte);
}

// The exception line of a traceback, for error output that may hold what
// was sent (an answer out of step echoes a command): file content must not
// reach a message or the log.
QByteArray exception_line(const QByteArray &error_output)
{
    static const QRegularExpression exception(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*(Error|Exception|Interrupt)(: [ -~]*)?$"));
    const QList<QByteArray> lines = error_output.trimmed().split('\n');
    const QString last = QString::fromUtf8(lines.last().trimmed());
    if (exception.match(last).hasMatch() && last.size() <= 120) {
        return last.toUtf8();
    }
    return _("The board's answer to a write was not understood.").toUtf8();
}

[[noreturn]] void throw_board_error(const QByteArray &error_output)
{
    throw IOError(clean_error(error_output));
}

// Tells how much room the board has for a write of `needed` bytes to the
// file at `target_literal` that did not fit.
[[noreturn]] void throw_storage_full(Port &port, const QString &target_literal, qint64 needed)
{
    BoardSpace space;
    space.needed = needed;
    space.free = -1;
    try {
        const Result sizes = send_one(space_command(target_literal), port, READ_TIMEOUT_MS,
                                      READ_LIMIT_MS, Echo::Logged);
        if (sizes.second.isEmpty()) {
            space = parse_space(sizes.first, needed);
        }
    } catch (const Error &error) {
        LOG_ERROR(QString("Cannot read the board's free space: %1").arg(error.message()));
    }
    LOG_ERROR(QString("The board is full: %1 bytes needed, %2 free").arg(needed).arg(space.free));
    throw BoardFullError(space);
}

// The command that writes `chunk` to the open partial file: the plain bytes
// literal of a small chunk in paced slices; with raw-paste, the shorter of a
// triple-quoted literal and base64, asking the board through `ask_base64`
// the first time base64 is shorter whether it can decode it.
QByteArray chunk_command(const QByteArray &chunk, bool pasting, Base64 &base64,
                         const std::function<Base64()> &ask_base64)
{
    if (!pasting) {
        return "f(" + bytes_literal(chunk) + ")";
    }
    QByteArray literal = transfer::literal_write_command(chunk);
    QByteArray decoded = transfer::base64_write_command(chunk);
    if (decoded.size() >= literal.size() || base64 == Base64::Missing) {
        return literal;
    }
    if (base64 == Base64::Unknown) {
        base64 = ask_base64();
    }
    return base64 == Base64::There ? decoded : literal;
}

// Board code that prints the size of the file at `target_literal` (-1 when
// there is none) and, when that is `size`, its SHA-256 in hex; "-" instead
// of the hash for another size, "!" for a board without hashlib.
QString same_file_command(const QString &target_literal, int size)
{
    return QStringLiteral("import os\n"
                          "try:\n"
                          " import hashlib, binascii\n"
                          "except ImportError:\n"
                          " hashlib = None\n"
                          "try:\n"
                          " s = os.stat(%1)[6]\n"
                          "except OSError:\n"
                          " s = -1\n"
                          "d = '-' if hashlib else '!'\n"
                          "if s == %2 and hashlib:\n"
                          " h = hashlib.sha256()\n"
                          " f = open(%1, 'rb')\n"
                          " while True:\n"
                          "  c = f.read(512)\n"
                          "  if not c:\n"
                          "   break\n"
                          "  h.update(c)\n"
                          " f.close()\n"
                          " d = binascii.hexlify(h.digest()).decode()\n"
                          "print(s, d)")
        .arg(target_literal, QString::number(size));
}

// Whether same_file_command's answer shows the board holding `content`.
bool same_file(const QByteArray &answer, const QByteArray &content)
{
    const QList<QByteArray> fields = answer.trimmed().split(' ');
    if (fields.size() != 2 || fields[0] != QByteArray::number(content.size())) {
        return false;
    }
    if (fields[1] == "!") {
        LOG_INFO("The board has no hashlib: a file of the same size is copied again");
        return false;
    }
    return fields[1] == QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

} // namespace

QByteArray read_until(Port &port, const QByteArray &token, int timeout_ms, int limit_ms)
{
    return read_more_until(port, token, {}, timeout_ms, limit_ms, stop_at_loader_notice);
}

void flush_to_msg(Port &port, const QByteArray &token)
{
    read_until(port, token);
}

void raw_on(Port &port)
{
    port.write(QByteArrayLiteral("\x02"));
    for (int i = 0; i < 3; ++i) {
        write_slice(port, QByteArrayLiteral("\r\x03"));
    }
    port.flush();
    port.write(QByteArrayLiteral("\r\x01"));
    flush_to_msg(port, RAW_BANNER);
    port.write(QByteArrayLiteral("\x04"));
    const QByteArray rebooting = read_until(port, SOFT_REBOOT);
    // A fast board sends the notice and the banner that follows it in one
    // read; the wait for the banner goes on from what came after the notice.
    const QByteArray after_notice =
        rebooting.mid(rebooting.indexOf(SOFT_REBOOT) + SOFT_REBOOT.size());
    const QByteArray banner = read_more_until(port, RAW_BANNER, after_notice, READ_TIMEOUT_MS,
                                              READ_LIMIT_MS, stop_at_loader_notice);
    if (!banner.endsWith(RAW_BANNER)) {
        port.write(QByteArrayLiteral("\r\x01"));
        flush_to_msg(port, RAW_BANNER);
    }
    port.flush();
}

void raw_off(Port &port)
{
    port.write(QByteArrayLiteral("\x02"));
}

Result cut_frame(const QByteArray &answer)
{
    const int end = answer.indexOf(FRAME_END);
    if (end < 2) {
        throw FormatError(_("The board's answer is not a command frame."));
    }
    const QByteArray inner = answer.mid(2, end - 2);
    const int separator = inner.indexOf('\x04');
    if (separator < 0) {
        throw FormatError(_("The board's answer has no end of output."));
    }
    return {inner.left(separator), inner.mid(separator + 1)};
}

Result send_cmd(const QStringList &commands, Port &port)
{
    return send_all(commands, port, READ_LIMIT_MS);
}

Result send_cmd(const QStringList &commands, Port &port, int timeout_ms, Echo echo)
{
    return send_all(commands, port, std::max(READ_LIMIT_MS, timeout_ms), timeout_ms, echo);
}

Result execute(const QStringList &commands, Port &port)
{
    return execute_with_limit(commands, port, READ_LIMIT_MS);
}

QString string_literal(const QString &text)
{
    QString literal = "'";
    for (const QChar c : text) {
        if (c == '\\' || c == '\'') {
            literal += '\\';
            literal += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            // Control bytes would end or change the raw command (0x04 runs it).
            literal += hex_escape(static_cast<uchar>(c.unicode()));
        } else {
            literal += c;
        }
    }
    return literal + "'";
}

QByteArray bytes_literal(const QByteArray &chunk)
{
    const char quote = chunk.contains('\'') && !chunk.contains('"') ? '"' : '\'';
    QByteArray literal = QByteArrayLiteral("b");
    literal += quote;
    for (const char c : chunk) {
        const auto byte = static_cast<uchar>(c);
        if (c == '\\' || c == quote) {
            literal += '\\';
            literal += c;
        } else if (c == '\t') {
            literal += "\\t";
        } else if (c == '\n') {
            literal += "\\n";
        } else if (c == '\r') {
            literal += "\\r";
        } else if (byte < 0x20 || byte >= 0x7F) {
            literal += hex_escape(byte).toLatin1();
        } else {
            literal += c;
        }
    }
    literal += quote;
    return literal;
}

QVector<transfer::Entry> tree_entries(Port &port)
{
    raw_on(port);
    const Result listing = send_cmd({transfer::tree_command()}, port);
    if (!listing.second.isEmpty()) {
        throw_board_error(listing.second);
    }
    QVector<transfer::Entry> entries = transfer::parse_tree_listing(listing.first);
    raw_off(port);
    return entries;
}

QStringList tree(Port &port)
{
    QStringList paths;
    for (const transfer::Entry &entry : tree_entries(port)) {
        if (!entry.folder) {
            paths.append(entry.path);
        }
    }
    return paths;
}

QStringList ls(Port &port)
{
    const Result result = execute({"import os", "print(os.listdir())"}, port);
    if (!result.second.isEmpty()) {
        throw_board_error(result.second);
    }
    QStringList names = parse_string_list(result.first);
    // the folder of partial files is the editor's own
    names.removeAll(transfer::PART_FOLDER);
    return names;
}

bool rm(const QString &path, Port &port)
{
    const Result result = execute({"import os", "os.remove(" + string_literal(path) + ")"}, port);
    if (!result.second.isEmpty()) {
        throw_board_error(result.second);
    }
    return true;
}

bool put(const QString &local_path, const QString &target, Port &port)
{
    write_file(local_path, target, port, Compare::Never, {});
    return true;
}

Written write_file(const QString &local_path, const QString &target, Port &port, Compare compare,
                   const Progress &progress)
{
    const QFileInfo info(local_path);
    if (!info.isFile()) {
        throw IOError(_("No such file."));
    }
    QFile file(local_path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw IOError(file.errorString());
    }
    const QByteArray content = file.readAll();
    const QString board_path = target.isEmpty() ? info.fileName() : target;
    const QString target_literal = string_literal(board_path);
    const QString part_literal = string_literal(transfer::PART_PATH);
    const auto run = [&port](const QString &command, Echo echo) {
        return send_one(command, port, READ_TIMEOUT_MS, READ_LIMIT_MS, echo);
    };

    raw_on(port);
    QThread::msleep(RAW_MODE_PAUSE_MS);
    if (compare == Compare::Unchanged) {
        const Result check = run(same_file_command(target_literal, content.size()), Echo::Logged);
        if (!check.second.isEmpty()) {
            throw_board_error(check.second);
        }
        if (same_file(check.first, content)) {
            QThread::msleep(RAW_MODE_PAUSE_MS);
            raw_off(port);
            return Written::Unchanged;
        }
    }
    // The content goes to a file of its own, which replaces the target only
    // once it is complete: a copy cut short leaves the old file as it was.
    const auto fail = [&](const QByteArray &error_output) {
        // A copy stopped by its owner ends at once; the next listing removes
        // the partial file.
        if (QThread::currentThread()->isInterruptionRequested()) {
            throw_board_error(error_output);
        }
        try {
            run("import os\n"
                "try:\n"
                " fd.close()\n"
                "except Exception:\n"
                " pass\n"
                "try:\n"
                " os.remove(" +
                    part_literal +
                    ")\n"
                    "except OSError:\n"
                    " pass",
                Echo::Logged);
        } catch (const Error &error) {
            LOG_ERROR(QString("Cannot remove the partial copy: %1").arg(error.message()));
        }
        if (is_storage_full(error_output)) {
            throw_storage_full(port, target_literal, content.size());
        }
        throw_board_error(error_output);
    };
    Result result = run("import os\n"
                        "try:\n"
                        " os.mkdir(" +
                            string_literal(transfer::PART_FOLDER) +
                            ")\n"
                            "except OSError:\n"
                            " pass\n"
                            "fd = open(" +
                            part_literal + ", 'wb')\nf = fd.write",
                        Echo::Logged);
    if (!result.second.isEmpty()) {
        fail(result.second);
    }
    const bool pasting = port.sending() == Port::Sending::RawPaste;
    const int chunk_size = pasting ? PASTE_CHUNK_SIZE : CHUNK_SIZE;
    Base64 base64 = Base64::Unknown;
    const auto ask_base64 = [&] {
        const Result answer = run(transfer::base64_probe_command(), Echo::Logged);
        if (!answer.second.isEmpty()) {
            fail(answer.second);
        }
        if (answer.first.trimmed() == "1") {
            return Base64::There;
        }
        LOG_INFO("The board has no binascii: binary data goes as bytes literals");
        return Base64::Missing;
    };
    if (progress) {
        progress(0, content.size());
    }
    for (int start = 0; start < content.size(); start += chunk_size) {
        const QByteArray chunk = content.mid(start, chunk_size);
        // file content stays out of the log
        result = run(QString::fromLatin1(chunk_command(chunk, pasting, base64, ask_base64)),
                     Echo::Hidden);
        if (!result.second.isEmpty()) {
            fail(exception_line(result.second));
        }
        if (progress) {
            progress(start + chunk.size(), content.size());
        }
    }
    result = run("import os\n"
                 "fd.close()\n"
                 "try:\n"
                 " os.rename(" +
                     part_literal + ", " + target_literal +
                     ")\n"
                     "except OSError:\n"
                     " os.remove(" +
                     target_literal + ")\n os.rename(" + part_literal + ", " + target_literal + ")",
                 Echo::Logged);
    if (!result.second.isEmpty()) {
        fail(result.second);
    }
    QThread::msleep(RAW_MODE_PAUSE_MS);
    raw_off(port);
    return Written::Copied;
}

bool get(const QString &path, const QString &target, Port &port)
{
    return get(path, target, port, {});
}

bool get(const QString &path, const QString &target, Port &port, const Progress &progress)
{
    const OnData on_data = [&progress](const QByteArray &received) {
        if (!progress) {
            return;
        }
        // the frame's "OK", the size line, then the escaped bytes
        const int line_end = received.indexOf('\n');
        const qint64 total =
            line_end < 0 ? 0 : received.mid(2, line_end - 2).trimmed().toLongLong();
        if (total > 0) {
            progress(std::min<qint64>(total, received.size() - line_end - 1), total);
        }
    };
    raw_on(port);
    QThread::msleep(RAW_MODE_PAUSE_MS);
    const Result result = send_one(transfer::fetch_command(string_literal(path)), port,
                                   READ_TIMEOUT_MS, NO_READ_LIMIT, Echo::Logged, on_data);
    if (!result.second.isEmpty()) {
        throw_board_error(result.second);
    }
    QThread::msleep(RAW_MODE_PAUSE_MS);
    raw_off(port);
    QByteArray content;
    try {
        content = transfer::decode_fetch(result.first);
    } catch (const ParseError &error) {
        throw IOError(error.message());
    }
    QSaveFile file(target.isEmpty() ? path : target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        throw IOError(file.errorString());
    }
    return true;
}

QMap<QString, QString> version(Port &port)
{
    Result result;
    try {
        result = execute({"import os", "print(os.uname())"}, port);
    } catch (const Error &error) {
        LOG_ERROR(QString("Cannot read the board's version: %1").arg(error.message()));
        throw ValueError(QString());
    }
    if (!result.second.isEmpty()) {
        throw ValueError(clean_error(result.second));
    }
    try {
        return parse_named_tuple(result.first);
    } catch (const ParseError &error) {
        LOG_ERROR(error.message());
        throw ValueError(QString());
    }
}

QString clean_error(const QByteArray &error_output)
{
    return devicefs::clean_error(error_output);
}

} // namespace tarn::vornelfs
