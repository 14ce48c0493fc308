/*
 * Writes log records to one shared file that rotates at local midnight, and shortens source paths
 * and compiler signatures for them. attach_file() must come first: it opens the descriptor and
 * sets the rotation time. write() then rotates if that time has come, builds the whole record and
 * writes it, all under the LogFile's mutex. write_fatal_record() uses the same descriptor without
 * the mutex, since the thread that a signal interrupted may be holding it.
 */
#include "log.h"

#include "error.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace tarn::log {

namespace {

constexpr int kept_backups = 5;

const char *level_name(Level level)
{
    switch (level) {
    case Level::Debug:
        return "DEBUG";
    case Level::Info:
        return "INFO";
    case Level::Warning:
        return "WARNING";
    case Level::Error:
        return "ERROR";
    case Level::Critical:
        return "CRITICAL";
    }
    return "INFO";
}

// The rotating file. A raw descriptor, so that a fatal-signal handler can
// still write to it; every other access holds the mutex.
struct LogFile
{
    QMutex mutex;
    // Absolute, so that a later change of the working directory does not move the log at rotation.
    QString path;
    // -1 while no file is attached or after a reopening failed; records are then dropped.
    int fd = -1;
    QDateTime rotation_at;
};

LogFile &log_file()
{
    static LogFile file;
    return file;
}

// The system's write() may take fewer bytes than asked, so the loop goes on from the first
// unwritten one. A signal that interrupts it before any byte is written (EINTR) only causes
// another try.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// O_APPEND sends each write to the file's current end; O_CLOEXEC keeps the descriptor out of
// programs that this process starts.
int open_for_append(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                  0644);
}

void remove_old_backups(const QString &path)
{
    const QFileInfo info(path);
    QDir dir = info.dir();
    const QRegularExpression dated(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.\\d{4}-\\d{2}-\\d{2}")));
    QStringList backups;
    for (const QString &name : dir.entryList(QDir::Files))
        if (dated.match(name).hasMatch())
            backups << name;
    // The names differ only in their year-first dates, so sorting them as text puts the oldest
    // first. With seven backups, the first two go.
    backups.sort();
    while (backups.size() > kept_backups)
        dir.remove(backups.takeFirst());
}

void rotate(LogFile &file, const QDateTime &now)
{
    ::close(file.fd);
    file.fd = -1;
    // rotation_at is the midnight that ends the log's day, so the backup bears the day before it:
    // a log last written on Monday and next on Thursday becomes Monday's backup.
    const QString backup = file.path + QLatin1Char('.') +
                           file.rotation_at.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // QFile::rename() refuses to replace an existing file, so a backup of the same day must go
    // first.
    QFile::remove(backup);
    QFile::rename(file.path, backup);
    remove_old_backups(file.path);
    file.fd = open_for_append(file.path);
    file.rotation_at = next_rotation(now);
}

} // namespace

// A time of 23:59 gives the midnight one minute later; midnight itself gives that of the next day.
QDateTime next_rotation(const QDateTime &modified)
{
    return QDateTime(modified.date().addDays(1), QTime(0, 0));
}

QString component_name(const char *source_file)
{
    QString path = QString::fromUtf8(source_file);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int root = path.lastIndexOf(QStringLiteral("/tarn/"));
    // Six is the length of "/tarn/". So "/src/tarn/interface/themes.cpp" becomes
    // "interface/themes.cpp" and in the end "interface.themes"; a path without that folder keeps
    // only its file name.
    path = root >= 0 ? path.mid(root + 6) : path.section(QLatin1Char('/'), -1);
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        path.truncate(dot);
    return path.replace(QLatin1Char('/'), QLatin1Char('.'));
}

QString function_name(const char *signature)
{
    std::string_view text(signature);
    text = text.substr(0, text.find(" [with "));
    // The first "(" outside template brackets opens the outermost function's
    // parameters; a lambda's own come after it.
    int depth = 0;
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < text.size() && open == std::string_view::npos; ++i) {
        if (text[i] == '<') {
            ++depth;
        } else if (text[i] == '>') {
            --depth;
        } else if (text[i] == '(' && depth == 0) {
            // Clang's "(anonymous namespace)::" is part of a qualified name.
            if (text.substr(i, 11) != "(anonymous ")
                open = i;
            else if (const size_t close = text.find(')', i); close != std::string_view::npos)
                i = close;
            else
                break;
        }
    }
    if (open == std::string_view::npos)
        return QString::fromUtf8(text.data(), int(text.size()));
    // Walks back from the bracket over name characters: in "void tarn::log::detach_file()" it
    // stops at the colon and leaves "detach_file".
    size_t start = open;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                         text[start - 1] == '_' || text[start - 1] == '~'))
        --start;
    return QString::fromUtf8(text.data() + start, int(open - start));
}

void write(Level level, const char *source_file, int line, const char *function,
           const QString &message, const QString &trace)
{
    LogFile &file = log_file();
    // The mutex is not recursive, so nothing called below may log, or it would wait for itself.
    QMutexLocker lock(&file.mutex);
    if (file.fd < 0)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    if (now >= file.rotation_at)
        rotate(file, now);
    // rotate() leaves -1 when the new file cannot be opened.
    if (file.fd < 0)
        return;
    QString record = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) +
                     QStringLiteral(" - ") + component_name(source_file) + QLatin1Char(':') +
                     QString::number(line) + QLatin1Char('(') + function_name(function) +
                     QStringLiteral(") ") + QString::fromLatin1(level_name(level)) +
                     QStringLiteral(": ") + message + QLatin1Char('\n');
    if (!trace.isEmpty())
        record += trace.endsWith(QLatin1Char('\n')) ? trace : trace + QLatin1Char('\n');
    const QByteArray bytes = record.toUtf8();
    write_all(file.fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void attach_file(const QString &path)
{
    LogFile &file = log_file();
    QMutexLocker lock(&file.mutex);
    if (file.fd >= 0)
        ::close(file.fd);
    const QFileInfo info(path);
    file.path = info.absoluteFilePath();
    // Counts from the last write, so a log left over from yesterday rotates on the first record of
    // today.
    file.rotation_at =
        next_rotation(info.exists() ? info.lastModified() : QDateTime::currentDateTime());
    file.fd = open_for_append(file.path);
    if (file.fd < 0)
        throw Error(
            QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

void detach_file()
{
    LogFile &file = log_file();
    QMutexLocker lock(&file.mutex);
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
}

void write_fatal_record(const char *message)
{
    const int fd = log_file().fd;
    if (fd < 0)
        return;
    // Only async-signal-safe calls from here on: no locale, no allocation.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local
    {
    };
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    const long millis = now.tv_nsec / 1000000;
    const int fields[] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour,        local.tm_min,     local.tm_sec};
    const char separators[] = {'-', '-', ' ', ':', ':', ','};
    int at = 0;
    // Writes each number at a fixed width, highest digit first: month 7 is divided by 10 for "0",
    // then taken as it is for "7". With the milliseconds the stamp comes to 23 characters, within
    // the buffer's 32.
    for (int i = 0; i < 6; ++i) {
        const int digits = i == 0 ? 4 : 2;
        for (int d = digits - 1; d >= 0; --d) {
            int value = fields[i];
            for (int k = 0; k < d; ++k)
                value /= 10;
            stamp[at++] = static_cast<char>('0' + value % 10);
        }
        stamp[at++] = separators[i];
    }
    stamp[at++] = static_cast<char>('0' + millis / 100);
    stamp[at++] = static_cast<char>('0' + millis / 10 % 10);
    stamp[at++] = static_cast<char>('0' + millis % 10);
    write_all(fd, stamp, static_cast<size_t>(at));
    const char prefix[] = " - app:0(fatal_signal) ERROR: ";
    write_all(fd, prefix, sizeof prefix - 1);
    write_all(fd, message, std::strlen(message));
    write_all(fd, "\n", 1);
}

} // namespace tarn::log
