#pragma once

#include "contrib/transfer.h"
#include "contrib/vornelfs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tarn {
class Port;
}

// The board's file system for the device file manager. Every operation
// throws (an Error) on failure, with the board's cleaned error text when the
// board reported one.
namespace tarn::devicefs {

// Regular files on the board as "./name" and "./folder/name", depth first.
QStringList tree(Port &port);
// The board's folders and regular files with their sizes, depth first.
QVector<transfer::Entry> tree_entries(Port &port);
// Names in the board's working folder.
QStringList ls(Port &port);
// Creates or replaces `local_path` with the board file's bytes.
void get(const QString &board_path, const QString &local_path, Port &port,
         const vornelfs::Progress &progress = {});
// Creates or replaces the board file `target` with the local file's bytes;
// a board file with the same bytes already is left alone (Unchanged).
vornelfs::Written put(const QString &local_path, const QString &target, Port &port,
                      const vornelfs::Progress &progress = {});
void rm(const QString &board_path, Port &port);

// One short line for a MicroPython traceback: the exception and its message
// without the frames, for example "OSError: [Errno 2] ENOENT".
QString clean_error(const QByteArray &error_output);

} // namespace tarn::devicefs
