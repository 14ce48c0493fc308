#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <optional>

namespace tarn {

// What a tab last read from or wrote to its file: the file's identity,
// size and modification time, and a hash of its bytes. Comparing it with the
// disk costs one stat while the metadata stay the same.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modified_ns = 0;
    QByteArray hash;

    bool same_metadata(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns;
    }
};

// How a file on disk compares with a stamp.
enum class DiskState
{
    Same,
    Changed,
    Deleted
};

// The hash kept in a stamp: it tells versions of one file apart, it guards
// against nothing deliberate, so a fast one serves.
inline constexpr QCryptographicHash::Algorithm STAMP_HASH = QCryptographicHash::Md4;

QByteArray content_hash(const QByteArray &bytes);

// The metadata of the file at `path` (links followed) without a hash, or
// nothing when it does not exist or cannot be looked at.
std::optional<FileStamp> stat_file(const QString &path);
// The same for an open file.
std::optional<FileStamp> stat_open_file(int descriptor);

// Compares the file at `path` with `known`, reading the file only when its
// metadata differ. When the bytes turn out the same (a file touched, or
// rewritten unchanged), `known` takes the new metadata.
DiskState compare_with_disk(const QString &path, FileStamp &known);

} // namespace tarn
