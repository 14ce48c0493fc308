/*
 * Builds the Python source that lists, fetches and writes files on a board, and turns what that
 * source prints back into entries and bytes. Nothing here touches a port: the caller sends each
 * command and hands the output to the matching parser, tree_command's to parse_tree_listing and
 * fetch_command's to decode_fetch. The write commands use the names `f` and `a`, which earlier
 * commands must have bound on the board.
 */
#include "contrib/transfer.h"

#include "contrib/board_error.h"
#include "contrib/literal.h"
#include "i18n.h"

#include <algorithm>

namespace tarn::transfer {

const QString PART_FOLDER = QStringLiteral(".tarn-copy");
const QString PART_PATH = PART_FOLDER + QStringLiteral("/part");

namespace {

constexpr char ESCAPE = '\x10';
// Each byte that must not travel as itself, and the letter that stands for
// it after ESCAPE.
constexpr struct
{
    char byte;
    // fetch_command spells out the same pairs in its replace chain; both must change together, or
    // decode_fetch rejects or misreads the file.
    char letter;
} ESCAPED[] = {{ESCAPE, 'P'}, {'\x04', 'D'}, {'\n', 'J'}, {'\r', 'M'}};

QByteArray trimmed_line(QByteArray line)
{
    while (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

bool parse_size(const QByteArray &digits, qint64 &size)
{
    // 18 digits stay below the qint64 maximum of 9223372036854775807, so the conversion cannot
    // overflow; `size` is left untouched on failure.
    if (digits.isEmpty() || digits.size() > 18) {
        return false;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    size = digits.toLongLong();
    return true;
}

[[noreturn]] void bad_listing()
{
    throw ParseError(_("The board's file listing is damaged."));
}

// The inside of a bytes literal between three `quote` characters that
// holds `chunk`. Control bytes other than LF and tab are escaped: 0x03 and
// 0x04 would stop or end the command, and the board reads a CR in source
// code as a line end. Bytes from 0x7F up are escaped as bytes literals must
// be ASCII. A quote is escaped only where it could close the literal: before
// another quote and at the end.
QByteArray triple_quoted_body(const QByteArray &chunk, char quote)
{
    static const char HEX[] = "0123456789abcdef";
    QByteArray body;
    body.reserve(chunk.size() + chunk.size() / 8);
    for (int index = 0; index < chunk.size(); ++index) {
        const char c = chunk[index];
        const auto byte = static_cast<uchar>(c);
        if (c == '\\') {
            body += "\\\\";
        } else if (c == quote) {
            // With single quotes, a''b becomes a\''b: the first is escaped because another
            // follows, the second is not, so three bare quotes never meet.
            if (index + 1 == chunk.size() || chunk[index + 1] == quote) {
                body += '\\';
            }
            body += c;
        } else if (c == '\n' || c == '\t') {
            body += c;
        } else if (c == '\r') {
            body += "\\r";
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Exactly two digits, so a hex digit that follows stays data: 0x03 and then '4'
            // becomes \x034, which Python reads as two bytes.
            body += "\\x";
            body += HEX[byte >> 4];
            body += HEX[byte & 0xF];
        } else {
            body += c;
        }
    }
    return body;
}

} // namespace

QString tree_command()
{
    // The partial folder is tested before anything is printed, so neither it nor its content is
    // listed. A folder's line precedes those of its entries, and repr keeps a line feed in a name
    // from splitting the line.
    return QStringLiteral("import os\n"
                          "def w(p):\n"
                          " for n in os.listdir(p):\n"
                          "  q = p + '/' + n\n"
                          "  if q == %1:\n"
                          "   for c in os.listdir(q):\n"
                          "    os.remove(q + '/' + c)\n"
                          "   continue\n"
                          "  m = os.stat(q)\n"
                          "  if m[0] == 16384:\n"
                          "   print('D', 0, repr(q))\n"
                          "   w(q)\n"
                          "  elif m[0] == 32768:\n"
                          "   print('F', m[6], repr(q))\n"
                          "w('.')")
        .arg("'./" + PART_FOLDER + "'");
}

QVector<Entry> parse_tree_listing(const QByteArray &output)
{
    QVector<Entry> entries;
    for (const QByteArray &raw : output.split('\n')) {
        const QByteArray line = trimmed_line(raw);
        if (line.isEmpty()) {
            continue;
        }
        // "F 123 './name'"
        const int size_end = line.indexOf(' ', 2);
        // The length is tested first so that line[0] and line[1] exist. In the example size_end is
        // 5: the size is "123" and the literal starts at 6.
        if (line.size() < 5 || (line[0] != 'D' && line[0] != 'F') || line[1] != ' ' ||
            size_end < 0) {
            bad_listing();
        }
        Entry entry;
        entry.folder = line[0] == 'D';
        if (!parse_size(line.mid(2, size_end - 2), entry.size)) {
            bad_listing();
        }
        const Literal path = parse_literal(line.mid(size_end + 1));
        if (path.kind != Literal::Kind::Str || !path.text.startsWith(QLatin1String("./")) ||
            path.text.size() < 3) {
            bad_listing();
        }
        entry.path = path.text;
        entries.append(entry);
    }
    return entries;
}

QString fetch_command(const QString &path_literal)
{
    // `path_literal` goes into the source as it is, so it must already be quoted and escaped.
    // ESCAPE is replaced first: done last, it would also hit the ones the other steps add, and
    // 0x04 would arrive as 0x10 'P' 'D'.
    return QStringLiteral("import os, sys\n"
                          "p = %1\n"
                          "f = open(p, 'rb')\n"
                          "print(os.stat(p)[6])\n"
                          "w = getattr(sys.stdout, 'buffer', sys.stdout).write\n"
                          "while True:\n"
                          " c = f.read(256)\n"
                          " if not c:\n"
                          "  break\n"
                          " w(c.replace(b'\\x10', b'\\x10P').replace(b'\\x04', b'\\x10D')"
                          ".replace(b'\\n', b'\\x10J').replace(b'\\r', b'\\x10M'))\n"
                          "f.close()")
        .arg(path_literal);
}

QByteArray escape(const QByteArray &content)
{
    QByteArray escaped;
    escaped.reserve(content.size() + content.size() / 16);
    for (const char c : content) {
        bool done = false;
        for (const auto &pair : ESCAPED) {
            if (c == pair.byte) {
                escaped += ESCAPE;
                escaped += pair.letter;
                done = true;
                break;
            }
        }
        if (!done) {
            escaped += c;
        }
    }
    return escaped;
}

QByteArray decode_fetch(const QByteArray &output)
{
    const int line_end = output.indexOf('\n');
    qint64 size = 0;
    if (line_end < 0 || !parse_size(trimmed_line(output.left(line_end)), size)) {
        throw ParseError(_("The board did not send the file's size."));
    }
    QByteArray content;
    // The size is only the board's claim; the output's length caps it, as decoding never lengthens
    // the data.
    content.reserve(static_cast<int>(std::min<qint64>(size, output.size())));
    for (int index = line_end + 1; index < output.size(); ++index) {
        const char c = output[index];
        if (c == ESCAPE) {
            // Steps onto the letter, so the loop's own increment then passes the whole pair. An
            // ESCAPE with nothing after it means a cut answer.
            if (++index == output.size()) {
                throw ParseError(_("The file's bytes arrived altered."));
            }
            const char letter = output[index];
            bool known = false;
            for (const auto &pair : ESCAPED) {
                if (letter == pair.letter) {
                    content += pair.byte;
                    known = true;
                    break;
                }
            }
            if (!known) {
                throw ParseError(_("The file's bytes arrived altered."));
            }
        } else if (c == '\x04' || c == '\n' || c == '\r') {
            // fetch_command escapes these three, so a bare one did not come from the file.
            throw ParseError(_("The file's bytes arrived altered."));
        } else {
            content += c;
        }
    }
    // Counts decoded bytes: "2\r\n" followed by 'a', 0x10, 'J' gives 2 and passes, though 3 bytes
    // follow the size line.
    if (content.size() != size) {
        throw ParseError(format(_("The board sent {} bytes of a file of {} bytes."),
                                {QString::number(content.size()), QString::number(size)}));
    }
    return content;
}

QString base64_probe_command()
{
    return QStringLiteral("try:\n"
                          " from binascii import a2b_base64 as a\n"
                          " print(1)\n"
                          "except ImportError:\n"
                          " print(0)");
}

QByteArray literal_write_command(const QByteArray &chunk)
{
    // between the quotes that need fewer escapes
    const QByteArray single = triple_quoted_body(chunk, '\'');
    const QByteArray double_quoted = triple_quoted_body(chunk, '"');
    // A chunk of two single quotes takes 4 bytes in the single form and 2 in the double one, so
    // the double form wins; a tie goes to the single one.
    if (double_quoted.size() < single.size()) {
        return "f(b\"\"\"" + double_quoted + "\"\"\")";
    }
    return "f(b'''" + single + "''')";
}

QByteArray base64_write_command(const QByteArray &chunk)
{
    // Base64 has no quotes, backslashes or control bytes, so nothing needs escaping; 4096 bytes
    // become 5464 characters.
    return "f(a(b'" + chunk.toBase64() + "'))";
}

} // namespace tarn::transfer
