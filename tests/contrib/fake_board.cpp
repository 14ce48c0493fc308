/*
 * Plays the board's side of a serial conversation in memory. write() passes every byte to take(),
 * which tracks friendly and raw mode and collects a raw command until Ctrl-D; run() then
 * recognises the command by its text, works on the files and returns a framed answer. The answer
 * is queued in pieces, which wait_for_ready_read() announces and read_all() hands out one by one.
 * A copy to the board spans several commands: open, data chunks, then a rename, and the file
 * appears under its final name at the rename.
 */
#include "fake_board.h"

#include "contrib/transfer.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QThread>

namespace {

const QByteArray RAW_BANNER = "raw REPL; CTRL-B to exit\r\n>";
const QByteArray FRIENDLY_BANNER = "\r\nMicroPython v1.29.0 on 2026-12-15; Vornel with ESP32\r\n"
                                   "Type \"help()\" for more information.\r\n>>> ";
const QByteArray NO_SUCH_FILE = "Traceback (most recent call last):\r\n"
                                "  File \"<stdin>\", line 1, in <module>\r\n"
                                "OSError: [Errno 2] ENOENT\r\n";

// The fetch's escaping, written out here on its own.
QByteArray escaped(const QByteArray &content)
{
    // Four byte values become \x10 and a letter, so "a\r\n" turns into a, \x10, M, \x10, J. \x04
    // has to be hidden because it ends the output part of a raw-mode answer, and \x10 itself is
    // escaped to keep the coding reversible.
    QByteArray out;
    for (const char c : content) {
        switch (c) {
        case '\x10':
            out += "\x10P";
            break;
        case '\x04':
            // Split in two because D is a hexadecimal digit: in one literal, \x10D would be read
            // as a single escape. P, J and M are not hexadecimal digits and need no split.
            out += "\x10"
                   "D";
            break;
        case '\n':
            out += "\x10J";
            break;
        case '\r':
            out += "\x10M";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reads a quoted literal as Python does for the escapes the host writes.
// Independent of the product's parser on purpose.
QByteArray unquote(const QString &literal)
{
    const QByteArray text = literal.toUtf8();
    QByteArray out;
    // Starts after the opening quote and stops before the closing one. The literal must come
    // without a b prefix, which the patterns in run() leave outside their capture.
    for (int i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n') {
            out += '\n';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x') {
            // Exactly two hexadecimal digits belong to \x, so \x41B gives A followed by B. They
            // are skipped here, and the loop moves past the last of them.
            out += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            // For an escaped backslash or quote the character stands for itself.
            out += c;
        }
    }
    return out;
}

// Brings the host's spellings to the form used as keys in files: './lib/x.py' and '/lib/x.py' both
// become lib/x.py. The working folder, '.' or '/', becomes the empty path.
QString board_path(const QString &literal)
{
    QString path = QString::fromUtf8(unquote(literal));
    while (path.startsWith("./") || path.startsWith('/')) {
        path.remove(0, path.startsWith('/') ? 1 : 2);
    }
    return path == "." ? QString() : path;
}

QByteArray repr_list(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names) {
        quoted.append("'" + name + "'");
    }
    return "[" + quoted.join(", ").toUtf8() + "]\r\n";
}

} // namespace

FakeBoard::FakeBoard(Delivery delivery) : m_delivery(delivery)
{
    // The times in written_at_ms count from the construction of the board.
    m_clock.start();
}

QByteArray FakeBoard::sent() const
{
    QByteArray all;
    for (const QByteArray &data : written) {
        all += data;
    }
    return all;
}

void FakeBoard::write(const QByteArray &data)
{
    written.append(data);
    written_at_ms.append(m_clock.nsecsElapsed() / 1e6);
    QByteArray answer;
    for (const char byte : data) {
        answer += take(byte);
    }
    // A silent board has still taken the bytes and run the commands by now; its answer alone is
    // dropped. Tests can therefore inspect commands and files even then.
    if (silent || answer.isEmpty()) {
        return;
    }
    if (m_delivery == Delivery::Whole) {
        m_pending.append(answer);
    } else if (m_delivery == Delivery::Halves) {
        // An odd length leaves the extra byte in the second piece. A one-byte answer, such as an
        // echo, gives an empty first piece.
        const int middle = answer.size() / 2;
        m_pending.append(answer.left(middle));
        m_pending.append(answer.mid(middle));
    } else {
        for (const char byte : answer) {
            m_pending.append(QByteArray(1, byte));
        }
    }
}

// Queued data is reported without waiting. Otherwise the full time is slept through in one go,
// which loses nothing, because answers are queued inside write() and not by another thread.
bool FakeBoard::wait_for_ready_read(int msecs)
{
    if (!m_pending.isEmpty()) {
        return true;
    }
    if (chatty) {
        // The pause keeps an endless stream of dots from spinning at full speed.
        QThread::msleep(1);
        m_pending.append(".");
        // Counted atomically, because a test reads chatter_sent() from its own thread while the
        // worker is waiting here.
        m_chatter.fetchAndAddRelease(1);
        return true;
    }
    QThread::msleep(msecs);
    return false;
}

QByteArray FakeBoard::read_all()
{
    // Hands out one queued piece per call, not everything there is; otherwise the pieces of a
    // split answer would merge again.
    return m_pending.isEmpty() ? QByteArray() : m_pending.takeFirst();
}

// Returns what the board says to one byte. Control bytes mean different things in the two modes,
// so the mode is decided first.
QByteArray FakeBoard::take(char byte)
{
    if (!raw_mode) {
        switch (byte) {
        case '\x01':
            raw_mode = true;
            m_line.clear();
            return "\r\n" + RAW_BANNER;
        case '\x02':
            return FRIENDLY_BANNER;
        case '\x03':
        case '\r':
            return "\r\n>>> ";
        case '\x04':
            return "\r\nMPY: soft reboot\r\n" + FRIENDLY_BANNER;
        default:
            // The friendly prompt echoes what is typed; raw mode below collects it without an
            // echo.
            return QByteArray(1, byte);
        }
    }
    switch (byte) {
    case '\x01':
        if (m_line == "\x05A") {
            // a board without raw-paste mode
            m_line.clear();
            return "R" + QByteArray(1, '\0');
        }
        m_line.clear();
        return RAW_BANNER;
    case '\x02':
        raw_mode = false;
        return "\r\n" + FRIENDLY_BANNER;
    case '\x03':
        // Ctrl-C throws away a half-sent command, so that it cannot become the start of the next
        // one.
        m_line.clear();
        return {};
    case '\x04': {
        // Ctrl-D with nothing collected is a soft reboot, otherwise it runs what was collected.
        // The board stays in raw mode after the reboot and keeps its files.
        if (m_line.isEmpty()) {
            return "OK\r\nMPY: soft reboot\r\n" + RAW_BANNER + after_reboot_banner;
        }
        const QString command = QString::fromUtf8(m_line);
        m_line.clear();
        return run(command);
    }
    default:
        m_line += byte;
        return {};
    }
}

// A raw-mode answer is OK, the output, \x04, the error text, \x04 and the prompt. A command that
// prints nothing gives OK\x04\x04>, and a host tells failure by the part between the two \x04.
QByteArray FakeBoard::frame(const QByteArray &output, const QByteArray &error) const
{
    return "OK" + output + "\x04" + error + "\x04>";
}

// Folders exist through the files below them: lib/x.py makes lib a folder. The added slash keeps
// li from matching as well.
bool FakeBoard::is_folder(const QString &path) const
{
    if (path.isEmpty() || empty_folders.contains(path)) {
        return true;
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().startsWith(path + "/")) {
            return true;
        }
    }
    return false;
}

QStringList FakeBoard::children(const QString &folder) const
{
    const QString prefix = folder.isEmpty() ? QString() : folder + "/";
    QStringList all = files.keys() + QStringList(empty_folders.cbegin(), empty_folders.cend());
    QStringList names;
    for (const QString &path : all) {
        if (path.startsWith(prefix)) {
            // Keeps the first part below the folder. From lib/x.py the top level gets lib and the
            // folder lib gets x.py; several files in one folder would repeat its name, hence the
            // check for duplicates.
            const QString name = path.mid(prefix.size()).section('/', 0, 0);
            if (!names.contains(name)) {
                names.append(name);
            }
        }
    }
    names.sort();
    return names;
}

QByteArray FakeBoard::listing(const QString &folder) const
{
    QByteArray lines;
    for (const QString &name : children(folder)) {
        const QString path = folder.isEmpty() ? name : folder + "/" + name;
        if (files.contains(path)) {
            lines +=
                "F " + QByteArray::number(files[path].size()) + " './" + path.toUtf8() + "'\r\n";
        } else {
            lines += "D 0 './" + path.toUtf8() + "'\r\n" + listing(path);
        }
    }
    return lines;
}

QByteArray FakeBoard::run(const QString &command)
{
    commands.append(command);
    // Scripted answers go before everything else, so a test can override a known command. The
    // command is still recorded, but it has no effect on the files.
    if (scripted.contains(command)) {
        return frame(scripted[command].first, scripted[command].second);
    }
    QRegularExpressionMatch match;
    // The pattern has to cover the command from its start to its end. Each call replaces match, so
    // captures must be read before the next pattern is tried. The dot does not match a line break,
    // which is why longer scripts use (.|\n)*.
    const auto matches = [&](const char *pattern) {
        match = QRegularExpression(QString("^") + pattern + "$").match(command);
        return match.hasMatch();
    };
    if (command == "import os") {
        return frame({});
    }
    // Compared with the product's own text, so it follows changes there. The patterns below spell
    // their commands out and have to be adapted when the host's wording changes.
    if (command == tarn::transfer::tree_command()) {
        return frame(listing({}));
    }
    if (matches(R"(import os, sys\np = ('.*')\nf = open\(p, 'rb'\)\n(.|\n)*)")) {
        const QString path = board_path(match.captured(1));
        if (!files.contains(path)) {
            return frame({}, NO_SUCH_FILE);
        }
        // The size counts the content before escaping, so it can be smaller than the number of
        // bytes that follow.
        return frame(QByteArray::number(files[path].size()) + "\r\n" + escaped(files[path]));
    }
    if (matches(R"(import os\ntry:\n import hashlib(.|\n)* s = os\.stat\(('.*')\)\[6\](.|\n)*)")) {
        // The path is group 2 here, because the first (.|\n) in the pattern already takes group 1.
        const QString path = board_path(match.captured(2));
        if (!files.contains(path)) {
            return frame("-1 -\r\n");
        }
        const QByteArray hash =
            hashlib ? QCryptographicHash::hash(files[path], QCryptographicHash::Sha256).toHex()
                    : QByteArray("!");
        return frame(QByteArray::number(files[path].size()) + " " + hash + "\r\n");
    }
    if (matches(R"(import os\ntry:\n os\.mkdir\('.*'\)\nexcept OSError:\n pass\n)"
                R"(fd = open\(('.*'), 'wb'\)\nf = fd\.write)")) {
        // Opening for writing remembers the path and empties the buffer. Nothing shows in files
        // until the rename.
        m_writing = board_path(match.captured(1));
        m_written_content.clear();
        return frame({});
    }
    if (matches(R"(import os\nfd\.close\(\)\ntry:\n os\.rename\(('.*'), ('.*')\)\n(.|\n)*)")) {
        // The content is stored if the source is the path last opened for writing. Any other
        // source still gets a successful answer but changes nothing.
        if (board_path(match.captured(1)) == m_writing) {
            files[board_path(match.captured(2))] = m_written_content;
        }
        return frame({});
    }
    if (command.startsWith("import os\ntry:\n fd.close()")) {
        cleanups++;
        return frame({});
    }
    if (command == "print(os.listdir())" || command == "print(os.listdir('.'))") {
        return frame(repr_list(children({})));
    }
    if (matches(R"(print\(os\.listdir\(('.*')\)\))")) {
        const QString path = board_path(match.captured(1));
        return is_folder(path) ? frame(repr_list(children(path))) : frame({}, NO_SUCH_FILE);
    }
    if (matches(R"(print\(os\.stat\(('.*')\)\))")) {
        const QString path = board_path(match.captured(1));
        if (files.contains(path)) {
            // The size is the seventh value, the same place that the comparison script above reads
            // as [6].
            return frame(QString("(32768, 0, 0, 0, 0, 0, %1, 0, 0, 0)\r\n")
                             .arg(files[path].size())
                             .toUtf8());
        }
        return is_folder(path) ? frame("(16384, 0, 0, 0, 0, 0, 0, 0, 0, 0)\r\n")
                               : frame({}, NO_SUCH_FILE);
    }
    if (matches(R"(os\.remove\(('.*')\))")) {
        return files.remove(board_path(match.captured(1))) ? frame({}) : frame({}, NO_SUCH_FILE);
    }
    // Takes one chunk of a file being written. Either quote character is accepted, since Python
    // literals may use both, and chunks are joined in the order they arrive.
    if (matches(R"(f\(b(['"].*['"])\))")) {
        m_written_content += unquote(match.captured(1));
        return frame({});
    }
    if (command == "print(os.uname())") {
        return frame("(sysname='esp32', nodename='esp32', release='1.29.0', "
                     "version='v1.29.0 on 2026-12-15', machine='Vornel with ESP32')\r\n");
    }
    // An unknown command fails as a Python error would, so the host sees a failure instead of an
    // empty success.
    return frame({}, "Traceback (most recent call last):\r\n"
                     "  File \"<stdin>\", line 1, in <module>\r\n"
                     "NameError: name isn't defined\r\n");
}
