#include "contrib/port_access.h"

#include "i18n.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarn {

namespace {

// Lock files are small; anything longer is not one.
constexpr qint64 LOCK_FILE_LIMIT = 4096;

#ifdef Q_OS_UNIX

QString account_name()
{
    if (const passwd *entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

// Serial ports belong to a group ("dialout" on Debian) whose members may use them.
QString port_group(const QString &path)
{
    const QString group = QFileInfo(path).group();
    return group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group;
}

bool process_alive(qint64 pid)
{
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString process_name(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                          : QString();
}

// The lock file names of a port: Qt names it after the path below /dev, the
// UUCP programs after the device's own name.
QStringList lock_names(const QString &path)
{
    QString below_dev = path;
    if (below_dev.startsWith(QLatin1String("/dev/")))
        below_dev.remove(0, 5);
    below_dev.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList names{QStringLiteral("LCK..") + below_dev};
    // A link such as /dev/serial/by-id/... names the device it leads to.
    const QFileInfo link(path);
    const QString device =
        link.isSymLink() ? QFileInfo(link.symLinkTarget()).fileName() : QString();
    if (!device.isEmpty() && !names.contains(QStringLiteral("LCK..") + device))
        names << QStringLiteral("LCK..") + device;
    return names;
}

// The file name of the program a process runs, when this account may see it.
QString program_of(qint64 pid)
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

// The live holder named by a lock file. Its first line is the process number
// (UUCP programs such as minicom write it alone, padded); Qt writes the
// program's file name on the next line.
std::optional<PortProblem> holder_of(const QString &lock_path)
{
    QFile lock(lock_path);
    if (!lock.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromLocal8Bit(lock.read(LOCK_FILE_LIMIT)).split('\n');
    bool number = false;
    const qint64 pid = lines.first().trimmed().toLongLong(&number);
    if (!number || pid <= 0 || !process_alive(pid))
        return std::nullopt;
    const QString program = lines.size() > 1 ? lines.at(1).trimmed() : QString();
    const QString running = program_of(pid);
    // The number of a program that ended without removing its lock, taken
    // by another program since.
    if (!program.isEmpty() && !running.isEmpty() && running != QFileInfo(program).fileName())
        return std::nullopt;
    PortProblem problem;
    problem.kind = PortProblem::Kind::Busy;
    problem.holder_pid = pid;
    problem.holder = !program.isEmpty() ? program : process_name(pid);
    return problem;
}

#endif

} // namespace

QStringList lock_folders()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock")};
}

std::optional<PortProblem> port_problem(const QString &path, const QStringList &folders)
{
#ifdef Q_OS_UNIX
    if (access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        PortProblem problem;
        problem.kind = PortProblem::Kind::NoPermission;
        problem.path = path;
        problem.group = port_group(path);
        return problem;
    }
    for (const QString &folder : folders) {
        for (const QString &name : lock_names(path)) {
            if (std::optional<PortProblem> problem = holder_of(folder + '/' + name)) {
                problem->path = path;
                return problem;
            }
        }
    }
#else
    Q_UNUSED(path);
    Q_UNUSED(folders);
#endif
    return std::nullopt;
}

QString port_problem_text(const PortProblem &problem)
{
    if (problem.kind == PortProblem::Kind::NoPermission)
        return format(_("Your user account may not use the board's port {}."), {problem.path});
    if (problem.holder.isEmpty())
        return format(_("Another program is using the board's port {}."), {problem.path});
    // Translators: the program's name, its process number, the port.
    return format(_("The program \"{}\" (process {}) is using the board's port {}."),
                  {problem.holder, QString::number(problem.holder_pid), problem.path});
}

QString port_problem_advice(const PortProblem &problem)
{
    if (problem.kind == PortProblem::Kind::Busy)
        return _("Only one program at a time can talk to the board. Close the other program, or "
                 "end its connection to the board, and try again.");
#ifdef Q_OS_UNIX
    const QString user = account_name();
#else
    const QString user;
#endif
    // Translators: the group twice, then the user's account name.
    return format(_("Only members of the group \"{}\" may use the board. Ask your teacher or the "
                    "computer's administrator to add your account to it. An administrator does "
                    "this with the command\n    sudo usermod -aG {} {}\nThen log out and log in "
                    "again."),
                  {problem.group, problem.group, user});
}

PortUnavailableError::PortUnavailableError(const PortProblem &problem)
    : IOError(port_problem_text(problem) + QStringLiteral("\n\n") + port_problem_advice(problem)),
      problem(problem)
{
}

} // namespace tarn
