/*
 * Walks the dependency tree of each requested library through a package index and gathers the
 * files in memory. download_libraries starts one add_package recursion per library, and
 * add_package gets descriptions and files through one shared Fetcher, whose nested event loop lets
 * the code read as sequential steps. Failures take two routes: a LibraryFailure ends one library
 * and becomes text in its result, while DownloadError and DownloadCancelled pass through and end
 * the run, dropping what was gathered so far.
 */
#include "logic/library_download.h"

#include "contrib/board_error.h"
#include "i18n.h"
#include "log.h"
#include "logic/board_libraries.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>

namespace tarn {

namespace {

// A download that brings nothing for this long counts as unreachable: an
// index answers within a second or two, and a class waits for a stalled one.
constexpr int DOWNLOAD_TIMEOUT_MS = 10000;
// How often a waiting download asks whether the user cancelled it.
constexpr int CANCEL_CHECK_MS = 100;
// Larger than any library the board has room for.
constexpr qint64 MAX_DOWNLOAD_SIZE = 4 * 1024 * 1024;

// Separates "nobody answered" from "the server answered badly": a failed name lookup gives
// HostNotFoundError and true, an HTTP 500 falls to the default and gives false.
bool means_offline(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    // Qt reports an expired transfer timeout with this code. A user's cancel gives the same code,
    // but get() throws for that before it asks here.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// One library's failure that leaves the others to go on.
class LibraryFailure : public Error
{
public:
    using Error::Error;
};

class Fetcher
{
public:
    Fetcher(std::function<void(const QString &)> progress, std::function<bool()> cancelled)
        : m_progress(std::move(progress)), m_cancelled(std::move(cancelled))
    {
    }

    // Blocks until the reply has finished. Other events of this thread run meanwhile, so state
    // shared with the window may have changed when it returns.
    QByteArray get(const QString &address)
    {
        m_progress(address);
        QNetworkRequest request{QUrl(address)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        // Counts idle time, not total time: a slow download that keeps bringing bytes may take
        // longer.
        request.setTransferTimeout(DOWNLOAD_TIMEOUT_MS);
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Goes by the bytes received, since the announced total, the ignored argument, is -1 when
        // the server names no length.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [&reply](qint64 received, qint64) {
                             if (received > MAX_DOWNLOAD_SIZE)
                                 reply->abort();
                         });
        bool cancelled = false;
        QTimer cancel_check;
        QObject::connect(&cancel_check, &QTimer::timeout, reply.get(), [&] {
            if (m_cancelled()) {
                cancelled = true;
                reply->abort();
            }
        });
        cancel_check.start(CANCEL_CHECK_MS);
        // A reply that finished earlier would emit no further signal to quit the loop.
        if (!reply->isFinished())
            // User input reaches the progress window's Cancel.
            loop.exec();
        // Must come before the error is looked at, or an aborted reply would read as offline.
        // Asking once more catches a cancel that came after the timer's last tick.
        if (cancelled || m_cancelled())
            throw DownloadCancelled(QStringLiteral("Download cancelled."));
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::NoError)
            return reply->readAll();
        LOG_ERROR("Download of " + address + " failed: " + reply->errorString());
        if (error == QNetworkReply::ContentNotFoundError)
            throw LibraryFailure(_("The package index has no such library."));
        if (means_offline(error))
            throw DownloadError(reply->errorString(), true);
        throw DownloadError(reply->errorString(), false);
    }

private:
    QNetworkAccessManager m_network;
    std::function<void(const QString &)> m_progress;
    std::function<bool()> m_cancelled;
};

void add_package(Fetcher &fetcher, const QString &index, const QString &name, QSet<QString> &seen,
                 QVector<LibraryFile> &files)
{
    if (seen.contains(name))
        return;
    // Marked before the recursion, so a cycle a, b, a ends at the second a, and a dependency
    // shared by two packages is fetched once.
    seen.insert(name);
    IndexPackage package;
    try {
        package = parse_index_package(fetcher.get(index_package_url(index, name)));
    } catch (const ParseError &error) {
        LOG_ERROR(error.message());
        throw LibraryFailure(_("The package index gave a description of this library that "
                               "cannot be used."));
    }
    for (const auto &[path, hash] : package.files) {
        // The hash is both the file's address in the index and the check on its bytes.
        const QByteArray content = fetcher.get(index_file_url(index, hash));
        if (!matches_index_hash(content, hash))
            throw LibraryFailure(
                format(_("The downloaded file {} does not match the package index."), {path}));
        files.append({path, content});
    }
    // A failure further down passes through here, so a library that lacks one of its dependencies
    // fails as a whole.
    for (const QString &dependency : package.dependencies)
        add_package(fetcher, index, dependency, seen, files);
}

} // namespace

QVector<DownloadedLibrary> download_libraries(const QString &index, const QStringList &libraries,
                                              const std::function<void(const QString &)> &progress,
                                              const std::function<bool()> &cancelled)
{
    Fetcher fetcher(progress, cancelled);
    QVector<DownloadedLibrary> downloaded;
    for (const QString &name : libraries) {
        DownloadedLibrary library{name, {}, {}};
        // Fresh for each library: two libraries that share a dependency both carry its files, and
        // each result is complete in itself.
        QSet<QString> seen;
        try {
            add_package(fetcher, index, name, seen, library.files);
        } catch (const LibraryFailure &failure) {
            // add_package appends as it goes, so a failure can leave part of the files here.
            library.files.clear();
            library.failure = failure.message();
        }
        downloaded.append(library);
    }
    return downloaded;
}

} // namespace tarn
