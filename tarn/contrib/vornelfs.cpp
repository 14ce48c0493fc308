#include "contrib/vornelfs.h"

#include "contrib/board_error.h"
#include "contrib/devicefs.h"
#include "contrib/literal.h"
#include "contrib/port.h"
#include "contrib/serial_port.h"
#include "i18n.h"
#include "log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <chrono>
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

// Continues a wait for `token` on top of bytes already received.
QByteArray read_more_until(Port &port, const QByteArray &token, QByteArray buffer, int timeout_ms,
                           int limit_ms)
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
    }
    return buffer;
}

Result send_one(const QString &command, Port &port, int timeout_ms, int limit_ms, Echo echo)
{
    const QByteArray bytes = command.toUtf8();
    if (echo == Echo::Logged) {
        LOG_DEBUG(QString("Sending: %1").arg(command));
    }
    for (int start = 0; start < bytes.size(); start += SLICE_SIZE) {
        write_slice(port, bytes.mid(start, SLICE_SIZE));
    }
    port.write(QByteArrayLiteral("\x04"));
    return cut_frame(read_more_until(port, FRAME_END, {}, timeout_ms, limit_ms));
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

[[noreturn]] void throw_board_error(const QByteArray &error_output)
{
    throw IOError(clean_error(error_output));
}

} // namespace

QByteArray read_until(Port &port, const QByteArray &token, int timeout_ms, int limit_ms)
{
    return read_more_until(port, token, {}, timeout_ms, limit_ms);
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
    const QByteArray banner =
        read_more_until(port, RAW_BANNER, after_notice, READ_TIMEOUT_MS, READ_LIMIT_MS);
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

QStringList tree(Port &port)
{
    raw_on(port);
    const Result listing = send_cmd({"import os", "print(os.listdir('.'))"}, port);
    QStringList paths;
    seek(listing.first, ".", port, paths);
    raw_off(port);
    return paths;
}

void seek(const QByteArray &listing, const QString &folder, Port &port, QStringList &paths)
{
    constexpr qint64 FOLDER_MODE = 0x4000;
    constexpr qint64 FILE_MODE = 0x8000;
    for (const QString &name : parse_string_list(listing)) {
        const QString path = folder + "/" + name;
        const QString literal = string_literal(path);
        const Result stat = send_cmd({"import os", "print(os.stat(" + literal + "))"}, port);
        const QVector<qint64> fields = parse_int_tuple(stat.first);
        if (fields.isEmpty()) {
            throw ParseError(_("The board printed an empty stat tuple."));
        }
        if (fields.first() == FOLDER_MODE) {
            const Result inner =
                send_cmd({"import os", "print(os.listdir(" + literal + "))"}, port);
            seek(inner.first, path, port, paths);
        } else if (fields.first() == FILE_MODE) {
            paths.append(path);
        }
    }
}

QStringList ls(Port &port)
{
    const Result result = execute({"import os", "print(os.listdir())"}, port);
    if (!result.second.isEmpty()) {
        throw_board_error(result.second);
    }
    return parse_string_list(result.first);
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
    QStringList commands{"fd = open(" + string_literal(board_path) + ", 'wb')", "f = fd.write"};
    for (int start = 0; start < content.size(); start += CHUNK_SIZE) {
        commands.append("f(" + QString::fromLatin1(bytes_literal(content.mid(start, CHUNK_SIZE))) +
                        ")");
    }
    commands.append("fd.close()");
    const Result result = execute(commands, port);
    if (!result.second.isEmpty()) {
        throw_board_error(result.second);
    }
    return true;
}

bool get(const QString &path, const QString &target, Port &port)
{
    const QStringList commands{
        "try:\n"
        " from microbit import uart as u\n"
        "except ImportError:\n"
        " try:\n"
        "  from machine import UART\n"
        "  u = UART(0, " +
            QString::number(SERIAL_BAUD_RATE) +
            ")\n"
            " except Exception:\n"
            "  try:\n"
            "   from sys import stdout as u\n"
            "  except Exception:\n"
            "   raise Exception('Could not find UART module in device.')",
        "f = open(" + string_literal(path) + ", 'rb')",
        "r = f.read",
        "result = True",
        "while result:\n"
        " result = r(32)\n"
        " if result:\n"
        "  u.write(result)\n",
        "f.close()",
    };
    const Result result = execute_with_limit(commands, port, NO_READ_LIMIT);
    if (!result.second.isEmpty()) {
        throw_board_error(result.second);
    }
    QSaveFile file(target.isEmpty() ? path : target);
    if (!file.open(QIODevice::WriteOnly) || file.write(result.first) != result.first.size() ||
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
