/*
 * Measures the room on the board around a write and words the message shown when it runs out.
 * space_command gives Python code for the board to run, and parse_space turns the line it prints
 * into a BoardSpace, adding the size the caller needed. BoardFullError takes such a value, builds
 * its text from it with storage_full_text and keeps it for whoever catches the error.
 */
#include "contrib/board_space.h"

#include "i18n.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace tarn {

namespace {

// Rounds up to a multiple of `block`, which must be at least 1: 4097 bytes in blocks of 4096 give
// 8192, while 0 stays 0.
qint64 whole_blocks(qint64 bytes, qint64 block)
{
    return (bytes + block - 1) / block * block;
}

} // namespace

bool BoardSpace::fits_by_replacing() const
{
    // A negative size means there is no old file, so nothing can be gained by removing one.
    if (replaced < 0)
        return false;
    return whole_blocks(needed, block) <= free + whole_blocks(replaced, block);
}

BoardFullError::BoardFullError(const BoardSpace &space)
    : IOError(storage_full_text(space.needed, space.free)), space(space)
{
}

bool is_storage_full(const QByteArray &error_output)
{
    static const QRegularExpression enospc(
        QStringLiteral("OSError: (?:\\[Errno 28\\]|28\\b)|\\bENOSPC\\b"));
    return enospc.match(QString::fromUtf8(error_output)).hasMatch();
}

QString space_command(const QString &path_literal)
{
    // `path_literal` goes into the code as it stands, so it must already be a quoted Python
    // string.
    return QStringLiteral("import os\n"
                          "v = os.statvfs('/')\n"
                          "try:\n"
                          " s = os.stat(%1)[6]\n"
                          "except OSError:\n"
                          " s = -1\n"
                          "print(v[1] or v[0], v[4], s)")
        .arg(path_literal);
}

BoardSpace parse_space(const QByteArray &printed, qint64 needed)
{
    static const QRegularExpression numbers(
        QStringLiteral("\\A(\\d{1,12}) (\\d{1,12}) (-1|\\d{1,12})\\z"));
    const QRegularExpressionMatch match = numbers.match(QString::fromLatin1(printed.trimmed()));
    if (!match.hasMatch())
        throw ParseError(QStringLiteral("Unreadable file system sizes."));
    BoardSpace space;
    space.needed = needed;
    // A printed block size of 0 becomes 1, because whole_blocks divides by it.
    space.block = std::max<qint64>(1, match.captured(1).toLongLong());
    space.free = match.captured(2).toLongLong() * space.block;
    space.replaced = match.captured(3).toLongLong();
    return space;
}

QString readable_size(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString storage_full_text(qint64 needed, qint64 free)
{
    QString text = _("The board's storage is full.");
    if (needed >= 0)
        // Translators: {} is a size such as "12.5 KB".
        text += ' ' + format(_("This needs {}."), {readable_size(needed)});
    if (free >= 0)
        // Translators: {} is a size such as "12.5 KB".
        text += ' ' + format(_("{} are free."), {readable_size(free)});
    return text + ' ' +
           _("Remove files you no longer need from the board in Files, then try again.");
}

} // namespace tarn
