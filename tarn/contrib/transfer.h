#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The shapes in which file listings and file content travel between the
// host and the board, and the board-side code that prints or writes them.
namespace tarn::transfer {

// A copy to the board writes into a partial file in a hidden folder of the
// editor's own first, which no user file can be. The folder never shows in a
// listing; what a copy cut short left in it is removed by the next tree.
extern const QString PART_FOLDER;
// The partial file, below the board's working folder.
extern const QString PART_PATH;

// One entry of the board's file tree.
struct Entry
{
    // "./name" or "./folder/name"
    QString path;
    bool folder = false;
    qint64 size = 0;

    bool operator==(const Entry &other) const
    {
        return path == other.path && folder == other.folder && size == other.size;
    }
};

// Board code that walks the working folder depth first and prints one line
// per folder or regular file: its kind (D or F), its size and its path as a
// str literal. It removes the partial files of copies cut short instead.
QString tree_command();
// The entries of tree_command's output, in the board's order. Throws
// ParseError on anything else.
QVector<Entry> parse_tree_listing(const QByteArray &output);

// Board code that prints the size of the file at `path_literal` on a line of
// its own, then the file's bytes escaped so that no stdout can change them:
// 0x04, CR and LF, which a board's stdout or the frame would alter, become
// ESCAPE and a letter, and ESCAPE itself too.
QString fetch_command(const QString &path_literal);
// The file's content from fetch_command's output, checked against the size
// the board gave. Throws ParseError when anything is missing, altered or
// added.
QByteArray decode_fetch(const QByteArray &output);
// The escaped form of `content`, as fetch_command prints it.
QByteArray escape(const QByteArray &content);

// Board code that binds `a` to binascii's base64 decoder and prints 1, or
// prints 0 on a board without binascii.
QString base64_probe_command();
// Board code that writes `chunk` through `f`, the open file's write, as a
// bytes literal between triple quotes: line feeds and tabs travel as
// themselves, and only what Python or the raw REPL would change is escaped.
// Cheapest for text.
QByteArray literal_write_command(const QByteArray &chunk);
// Board code that writes `chunk` through `f` as base64 that `a` decodes:
// at most 4/3 of the chunk whatever its bytes. Cheapest for binary data.
QByteArray base64_write_command(const QByteArray &chunk);

} // namespace tarn::transfer
