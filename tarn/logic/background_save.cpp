/*
 * Saves a batch of documents on a std::async worker and passes the outcomes to a callback on the
 * object's own thread. The future doubles as the busy flag: start() fills it, and deliver(),
 * reached through the queued call or finish(), empties it.
 */
#include "logic/background_save.h"

#include "logic/text_file.h"

#include <QFileInfo>

namespace tarn {

// The worker uses this object to post its call, so it must end first. Outcomes not yet delivered
// are dropped; call finish() beforehand to receive them.
BackgroundSave::~BackgroundSave()
{
    if (m_running.valid())
        m_running.wait();
}

void BackgroundSave::start(std::vector<File> files, Done done)
{
    Q_ASSERT(!busy());
    m_done = std::move(done);
    m_running = std::async(std::launch::async, [this, files = std::move(files)] {
        std::vector<Outcome> outcomes;
        outcomes.reserve(files.size());
        for (const File &file : files)
            outcomes.push_back(save(file));
        // Posted before the outcomes are returned, so get() in deliver() may still wait a moment
        // for them.
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
        return outcomes;
    });
}

void BackgroundSave::finish()
{
    if (!m_running.valid())
        return;
    m_running.wait();
    deliver();
}

void BackgroundSave::deliver()
{
    // finish() may have handed the outcomes on already.
    if (!m_running.valid())
        return;
    // get() makes the future invalid and m_done is moved out before the call, so done may itself
    // start the next batch.
    std::vector<Outcome> outcomes = m_running.get();
    const Done done = std::move(m_done);
    done(std::move(outcomes));
}

BackgroundSave::Outcome BackgroundSave::save(const File &file)
{
    Outcome outcome;
    if (!QFileInfo(QFileInfo(file.path).absolutePath()).isDir()) {
        outcome.kind = Outcome::MissingFolder;
        return outcome;
    }
    if (file.known) {
        FileStamp known = *file.known;
        const DiskState state = compare_with_disk(file.path, known);
        outcome.stamp = known;
        if (state == DiskState::Changed) {
            outcome.kind = Outcome::ChangedOnDisk;
            return outcome;
        }
        if (state == DiskState::Deleted) {
            outcome.kind = Outcome::Deleted;
            return outcome;
        }
    }
    try {
        outcome.stamp = save_utf8_document(file.document, file.path, file.newline);
        outcome.kind = Outcome::Saved;
    } catch (const MissingFolderError &failure) {
        outcome.kind = Outcome::MissingFolder;
        outcome.error = failure.message();
    } catch (const EncodingError &failure) {
        outcome.kind = Outcome::EncodingFailed;
        outcome.error = failure.message();
    } catch (const InPlaceWriteError &failure) {
        outcome.kind = Outcome::WriteFailed;
        outcome.error = failure.message();
        outcome.stamp = failure.left_on_disk;
    } catch (const Error &failure) {
        outcome.kind = Outcome::WriteFailed;
        outcome.error = failure.message();
    }
    return outcome;
}

} // namespace tarn
