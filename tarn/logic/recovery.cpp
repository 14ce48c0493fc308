/*
 * Keeps copies of tabs as files of one suffix in m_folder, and reads them back in tab order.
 * start() hands the copies to a std::async worker running write(), which stores them and then
 * clears out the rest. m_running is the only link to that worker; start(), remove(), remove_all()
 * and the destructor go through finish() first, so two writers never work on the folder at once.
 * read_all() does not wait, and passes each file through parse_recovery_file(), the inverse of
 * recovery_file().
 */
#include "logic/recovery.h"

#include "error.h"
#include "log.h"
#include "logic/session.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace tarn {

namespace {

using Json = nlohmann::json;

// Copies are the only files of the folder with this suffix.
const QString SUFFIX = QStringLiteral(".recovery");

// Larger copies are taken for damage; a tab cannot hold more.
constexpr int MAX_COPY_SIZE = 256 * 1024 * 1024;

// Gives bare names, which callers join to the folder again; a folder that does not exist gives an
// empty list.
QStringList copy_names(const QString &folder)
{
    return QDir(folder).entryList({QLatin1Char('*') + SUFFIX}, QDir::Files | QDir::Hidden);
}

} // namespace

QByteArray recovery_file(const RecoveryCopy &copy)
{
    // The copy's name is not stored: read_all() takes it from the file's own name.
    const Json header = {{"path", copy.path.toStdString()},
                         {"newline", copy.newline.toStdString()},
                         {"line", copy.line},
                         {"index", copy.index},
                         {"position", copy.position}};
    // Non-ASCII escaped: the header line holds no line feed and no odd bytes.
    return QByteArray::fromStdString(header.dump(-1, ' ', true, Json::error_handler_t::replace)) +
           '\n' + copy.document;
}

std::optional<RecoveryCopy> parse_recovery_file(const QByteArray &bytes)
{
    // JSON escapes a line feed inside a string, so the first raw one ends the header, whatever the
    // text after it holds.
    const int header_end = bytes.indexOf('\n');
    if (header_end < 0)
        return std::nullopt;
    // The last argument turns off exceptions: broken JSON comes back as a discarded value.
    const Json header =
        Json::parse(bytes.constBegin(), bytes.constBegin() + header_end, nullptr, false);
    if (header.is_discarded() || !header.is_object())
        return std::nullopt;
    const auto text = [&header](const char *key) -> std::optional<QString> {
        const auto found = header.find(key);
        if (found == header.end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    const auto number = [&header](const char *key) -> std::optional<int> {
        const auto found = header.find(key);
        if (found == header.end() || !found->is_number_integer())
            return std::nullopt;
        // Compared as long long before narrowing, so 3000000000 is refused instead of wrapping to
        // a negative int.
        const auto value = found->get<long long>();
        if (value < 0 || value > MAX_COPY_SIZE)
            return std::nullopt;
        return int(value);
    };
    const std::optional<QString> path = text("path");
    const std::optional<QString> newline = text("newline");
    const std::optional<int> line = number("line");
    const std::optional<int> index = number("index");
    const std::optional<int> position = number("position");
    // This tests for missing members, not empty ones: an untitled tab's empty path passes.
    if (!path || !newline || !line || !index || !position ||
        (*newline != QLatin1String("\n") && *newline != QLatin1String("\r\n")))
        return std::nullopt;
    RecoveryCopy copy;
    copy.path = *path;
    copy.newline = *newline;
    copy.line = *line;
    copy.index = *index;
    copy.position = *position;
    copy.document = bytes.mid(header_end + 1);
    return copy;
}

Recovery::Recovery(QString folder) : m_folder(std::move(folder)) {}

Recovery::~Recovery()
{
    finish();
}

QString Recovery::new_name()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(16) + SUFFIX;
}

bool Recovery::busy() const
{
    // valid() must come first, since waiting on a future without a state is undefined; it is false
    // before the first start() and after finish().
    return m_running.valid() &&
           m_running.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void Recovery::start(std::vector<RecoveryCopy> copies, QStringList keep)
{
    // Without this the new worker would already run beside the old one when m_running is assigned.
    finish();
    m_running =
        std::async(std::launch::async, [folder = m_folder, copies = std::move(copies),
                                        keep = std::move(keep)] { write(folder, copies, keep); });
}

void Recovery::finish()
{
    // get() also empties m_running, which makes a second finish() do nothing.
    if (m_running.valid())
        m_running.get();
}

void Recovery::store(std::vector<RecoveryCopy> copies, QStringList keep)
{
    start(std::move(copies), std::move(keep));
    finish();
}

void Recovery::write(const QString &folder, const std::vector<RecoveryCopy> &copies,
                     const QStringList &keep)
{
    if (!QDir().mkpath(folder)) {
        LOG_ERROR(QStringLiteral("Could not create the recovery folder %1").arg(folder));
        return;
    }
    for (const RecoveryCopy &copy : copies) {
        // Caught per copy, so one failure does not stop the others.
        try {
            write_file_atomically(QDir(folder).filePath(copy.name), recovery_file(copy));
        } catch (const Error &failure) {
            LOG_ERROR(QStringLiteral("Could not keep a recovery copy: %1").arg(failure.message()));
        }
    }
    // Only `keep` counts here: a copy written just above is removed too unless `keep` names it.
    for (const QString &name : copy_names(folder))
        if (!keep.contains(name))
            QFile::remove(QDir(folder).filePath(name));
}

std::vector<RecoveryCopy> Recovery::read_all() const
{
    std::vector<RecoveryCopy> copies;
    for (const QString &name : copy_names(m_folder)) {
        QFile file(QDir(m_folder).filePath(name));
        if (file.size() > MAX_COPY_SIZE || !file.open(QIODevice::ReadOnly)) {
            LOG_WARNING(QStringLiteral("Could not read the recovery copy %1").arg(file.fileName()));
            continue;
        }
        std::optional<RecoveryCopy> copy = parse_recovery_file(file.readAll());
        if (!copy) {
            LOG_WARNING(QStringLiteral("The recovery copy %1 is damaged").arg(file.fileName()));
            continue;
        }
        copy->name = name;
        copies.push_back(std::move(*copy));
    }
    // Copies with equal positions stay in the order of the folder listing.
    std::stable_sort(
        copies.begin(), copies.end(),
        [](const RecoveryCopy &a, const RecoveryCopy &b) { return a.position < b.position; });
    return copies;
}

void Recovery::remove(const QString &name)
{
    // A worker still running could otherwise write the file again after its removal.
    finish();
    QFile::remove(QDir(m_folder).filePath(name));
}

void Recovery::remove_all()
{
    finish();
    for (const QString &name : copy_names(m_folder))
        QFile::remove(QDir(m_folder).filePath(name));
}

} // namespace tarn
