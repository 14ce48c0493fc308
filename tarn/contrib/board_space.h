#pragma once

#include "contrib/board_error.h"

#include <QByteArray>
#include <QString>

namespace tarn {

// Room on the board's file system around a write that did not fit.
struct BoardSpace
{
    // Bytes the write needed.
    qint64 needed = 0;
    // Bytes free on the board once the write's partial file was removed.
    qint64 free = 0;
    // Size of the file the write was to replace; -1 when there is none.
    qint64 replaced = -1;
    // The file system's block size: files take whole blocks.
    qint64 block = 1;

    // Whether the write fits once the file it replaces has gone: a copy
    // first writes a file of its own beside the old one, so a large file on
    // a nearly full board fits only when the old one is removed first.
    bool fits_by_replacing() const;
};

// A write failed because the board's storage is full. The message says so,
// with the sizes.
class BoardFullError : public IOError
{
public:
    explicit BoardFullError(const BoardSpace &space);
    BoardSpace space;
};

// Whether the board's error output is MicroPython's "no space left" (errno
// 28, "OSError: 28" or "OSError: [Errno 28] ENOSPC").
bool is_storage_full(const QByteArray &error_output);

// Board code that prints the block size and free blocks of the file system
// and the size of the file at `path_literal` (-1 when there is none).
QString space_command(const QString &path_literal);
// Reads what space_command printed; throws ParseError on anything else.
BoardSpace parse_space(const QByteArray &printed, qint64 needed);

// What the user reads about a board too full for `needed` bytes, with
// `free` bytes left; either is -1 when unknown.
QString storage_full_text(qint64 needed, qint64 free);
// A size as the user reads it: bytes, KB or MB.
QString readable_size(qint64 bytes);

} // namespace tarn
