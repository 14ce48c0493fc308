#include "contrib/transfer.h"

#include "contrib/board_error.h"
#include "contrib/literal.h"
#include "i18n.h"

#include <algorithm>

namespace tarn::transfer {

namespace {

constexpr char ESCAPE = '\x10';
// Each byte that must not travel as itself, and the letter that stands for
// it after ESCAPE.
constexpr struct
{
    char byte;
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

} // namespace

QString tree_command()
{
    return QStringLiteral("import os\n"
                          "def w(p):\n"
                          " for n in os.listdir(p):\n"
                          "  q = p + '/' + n\n"
                          "  m = os.stat(q)\n"
                          "  if m[0] == 16384:\n"
                          "   print('D', 0, repr(q))\n"
                          "   w(q)\n"
                          "  elif m[0] == 32768:\n"
                          "   print('F', m[6], repr(q))\n"
                          "w('.')");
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
    content.reserve(static_cast<int>(std::min<qint64>(size, output.size())));
    for (int index = line_end + 1; index < output.size(); ++index) {
        const char c = output[index];
        if (c == ESCAPE) {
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
            throw ParseError(_("The file's bytes arrived altered."));
        } else {
            content += c;
        }
    }
    if (content.size() != size) {
        throw ParseError(format(_("The board sent {} bytes of a file of {} bytes."),
                                {QString::number(content.size()), QString::number(size)}));
    }
    return content;
}

} // namespace tarn::transfer
