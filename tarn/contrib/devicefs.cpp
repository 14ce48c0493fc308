#include "contrib/devicefs.h"

#include "contrib/vornelfs.h"
#include "i18n.h"

#include <QVector>

namespace tarn::devicefs {

namespace {

// Long enough for any exception line MicroPython prints about a file.
constexpr int MAX_ERROR_LENGTH = 200;
const QString TRACEBACK_HEADER = QStringLiteral("Traceback (most recent call last):");

// Printable text only: the error output of a failed fetch can hold any bytes.
QString printable(const QString &line)
{
    QVector<uint> points = line.toUcs4();
    for (uint &point : points) {
        if (!QChar::isPrint(point)) {
            point = ' ';
        }
    }
    return QString::fromUcs4(points.constData(), points.size()).simplified();
}

} // namespace

QStringList tree(Port &port)
{
    return vornelfs::tree(port);
}

QStringList ls(Port &port)
{
    return vornelfs::ls(port);
}

QVector<transfer::Entry> tree_entries(Port &port)
{
    return vornelfs::tree_entries(port);
}

void get(const QString &board_path, const QString &local_path, Port &port,
         const vornelfs::Progress &progress)
{
    vornelfs::get(board_path, local_path, port, progress);
}

vornelfs::Written put(const QString &local_path, const QString &target, Port &port,
                      const vornelfs::Progress &progress)
{
    return vornelfs::write_file(local_path, target, port, vornelfs::Compare::Unchanged, progress);
}

void rm(const QString &board_path, Port &port)
{
    vornelfs::rm(board_path, port);
}

QString clean_error(const QByteArray &error_output)
{
    QStringList lines;
    for (QString line : QString::fromUtf8(error_output).split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        lines.append(line);
    }
    const int header = lines.lastIndexOf(TRACEBACK_HEADER);
    if (header >= 0) {
        // The frames are the indented lines after the header; the exception
        // and its message follow them.
        lines = lines.mid(header + 1);
        while (!lines.isEmpty() &&
               (lines.first().startsWith(' ') || lines.first().startsWith('\t'))) {
            lines.removeFirst();
        }
    }
    QStringList kept;
    for (const QString &line : lines) {
        const QString text = printable(line);
        if (!text.isEmpty()) {
            kept.append(text);
        }
    }
    QString message = kept.join(' ');
    if (message.isEmpty()) {
        return tarn::_("The board reported an error.");
    }
    if (message.size() > MAX_ERROR_LENGTH) {
        int keep = MAX_ERROR_LENGTH - 1;
        // never half a character from beyond the basic plane
        if (message.at(keep - 1).isHighSurrogate())
            --keep;
        message = message.left(keep) + QChar(0x2026);
    }
    return message;
}

} // namespace tarn::devicefs
