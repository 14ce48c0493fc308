#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <future>
#include <optional>
#include <vector>

namespace tarn {

// One tab's copy.
struct RecoveryCopy
{
    // The copy's file name in the folder.
    QString name;
    // The tab's file, empty for an untitled tab.
    QString path;
    QString newline = QStringLiteral("\n");
    // The caret.
    int line = 0;
    int index = 0;
    // The tab's place among the tabs, for putting them back in order.
    int position = 0;
    // The text's UTF-8 bytes.
    QByteArray document;
};

// Copies of the tabs whose work is not on the disk (edited since the last
// save, or never saved), kept in a folder of their own under the data folder,
// so that a crash, a kill or a logout loses at most a few seconds of typing.
// The next start puts them back into tabs. Each copy is a file named by
// new_name(), never the user's own file.
class Recovery
{
public:
    explicit Recovery(QString folder);
    ~Recovery();
    Recovery(const Recovery &) = delete;
    Recovery &operator=(const Recovery &) = delete;

    const QString &folder() const { return m_folder; }
    // A name for a new tab's copies.
    static QString new_name();

    // Whether the copies of the last start() are still being written.
    bool busy() const;
    // Writes `copies` on a worker thread and removes every other copy but
    // those named in `keep`, once the copies of an earlier start() are written.
    void start(std::vector<RecoveryCopy> copies, QStringList keep);
    // Waits for the copies being written.
    void finish();
    // start() and finish() in one.
    void store(std::vector<RecoveryCopy> copies, QStringList keep);

    // The copies in the folder, in tab order; unreadable ones are left out.
    std::vector<RecoveryCopy> read_all() const;
    // Removes one copy, or all of them, once the copies being written are.
    void remove(const QString &name);
    void remove_all();

private:
    static void write(const QString &folder, const std::vector<RecoveryCopy> &copies,
                      const QStringList &keep);

    QString m_folder;
    std::future<void> m_running;
};

// A copy's file: one line of JSON naming the tab's file, its line ends and
// the caret, then the text's bytes as they are.
QByteArray recovery_file(const RecoveryCopy &copy);
// The copy that `bytes` hold, or nothing when they are not a copy's file.
std::optional<RecoveryCopy> parse_recovery_file(const QByteArray &bytes);

} // namespace tarn
