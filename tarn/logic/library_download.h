#pragma once

#include "error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace tarn {

// The index or the network failed. `offline` when the index could not be
// reached at all (no network, no name resolution, nobody answering).
class DownloadError : public Error
{
public:
    DownloadError(const QString &message, bool offline) : Error(message), offline(offline) {}
    bool offline;
};

// The user cancelled the download.
class DownloadCancelled : public Error
{
public:
    using Error::Error;
};

// A file of a library, downloaded and checked against the index's hash,
// with its path below /lib.
struct LibraryFile
{
    QString path;
    QByteArray content;
};

// One library asked for, with its dependencies' files, or why it failed.
struct DownloadedLibrary
{
    QString name;
    QVector<LibraryFile> files;
    QString failure;
};

// Downloads the libraries from the micropython-lib index at `index`, as mip
// does on a board: each package's description, its dependencies, and its
// files, each checked against its hash. Nothing downloaded is run. `progress`
// is told each address before it is fetched; `cancelled` is asked several
// times a second while a download waits. A missing or malformed package
// fails that library alone; throws DownloadError with `offline` set when the
// index cannot be reached, DownloadCancelled when `cancelled` said so.
QVector<DownloadedLibrary> download_libraries(const QString &index, const QStringList &libraries,
                                              const std::function<void(const QString &)> &progress,
                                              const std::function<bool()> &cancelled);

} // namespace tarn
