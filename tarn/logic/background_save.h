#pragma once

#include "logic/file_stamp.h"

#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace tarn {

// Writes copies of tabs' texts on a worker thread, one batch at a time, so
// that saving a large file never holds up the window. Each file is first
// compared with what its tab last read or wrote, and left alone when it
// changed on disk.
class BackgroundSave : public QObject
{
    Q_OBJECT

public:
    struct File
    {
        QString path;
        // The document's UTF-8 bytes, copied.
        QByteArray document;
        QString newline;
        std::optional<FileStamp> known;
    };

    struct Outcome
    {
        enum Kind
        {
            Saved,
            ChangedOnDisk,
            Deleted,
            MissingFolder,
            EncodingFailed,
            WriteFailed
        };
        Kind kind = Saved;
        // The written file's stamp when saved; the known stamp with the disk's
        // metadata when its bytes were found unchanged; the file as a failed
        // write left it, when that changed it.
        std::optional<FileStamp> stamp;
        QString error;
    };

    using Done = std::function<void(std::vector<Outcome>)>;

    BackgroundSave() = default;
    ~BackgroundSave() override;
    BackgroundSave(const BackgroundSave &) = delete;
    BackgroundSave &operator=(const BackgroundSave &) = delete;

    bool busy() const { return m_running.valid(); }
    // Starts writing `files`; `done` gets one outcome per file, in order, on
    // this object's thread. Only while not busy.
    void start(std::vector<File> files, Done done);
    // Waits for the batch being written and hands its outcomes on now.
    void finish();

    // Compares and writes one file, as the worker does.
    static Outcome save(const File &file);

private:
    void deliver();

    std::future<std::vector<Outcome>> m_running;
    Done m_done;
};

} // namespace tarn
