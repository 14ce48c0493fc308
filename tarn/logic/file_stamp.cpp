/*
 * Takes stamps of files from their metadata and tells whether a file still matches a known stamp.
 * stat_file() and stat_open_file() do not fill in the hash, so their callers add it.
 * compare_with_disk() reads the content only when the metadata differs, and a file it cannot read
 * counts as Changed.
 */
#include "logic/file_stamp.h"

#include <QFile>

#include <sys/stat.h>

namespace tarn {

namespace {

FileStamp from_stat(const struct stat &info)
{
    FileStamp stamp;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modified_ns = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

} // namespace

QByteArray content_hash(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, STAMP_HASH);
}

std::optional<FileStamp> stat_file(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return from_stat(info);
}

std::optional<FileStamp> stat_open_file(int descriptor)
{
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return from_stat(info);
}

DiskState compare_with_disk(const QString &path, FileStamp &known)
{
    std::optional<FileStamp> now = stat_file(path);
    if (!now)
        return DiskState::Deleted;
    if (now->same_metadata(known))
        return DiskState::Same;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DiskState::Changed;
    QCryptographicHash hash(STAMP_HASH);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return DiskState::Changed;
    if (hash.result() != known.hash)
        return DiskState::Changed;
    // Same content under new metadata: the caller's stamp is renewed, so the next comparison can
    // stop at the metadata.
    now->hash = known.hash;
    known = *now;
    return DiskState::Same;
}

} // namespace tarn
