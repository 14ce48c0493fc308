#pragma once

#include "contrib/board_error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarn {

// Why the board's port cannot be used, when the user can do something about it.
struct PortProblem
{
    enum class Kind
    {
        // The user's account may not open the port.
        NoPermission,
        // Another program has the port.
        Busy
    };
    Kind kind = Kind::Busy;
    QString path;
    // NoPermission: the group whose members may use the port.
    QString group;
    // Busy: the program that holds the port and its process, when its lock
    // file tells.
    QString holder;
    qint64 holder_pid = 0;
};

// The folders where programs put the lock files of serial ports
// ("LCK..ttyUSB0"), as Qt and the UUCP convention look for them.
QStringList lock_folders();

// What stands in the way of opening the port at `path`, found without opening
// it (opening a port can reset a board): the account's access rights, then a
// lock file whose process is alive. None when nothing is known to.
std::optional<PortProblem> port_problem(const QString &path,
                                        const QStringList &folders = lock_folders());

// The texts the user sees: what happened, and what to do about it.
QString port_problem_text(const PortProblem &problem);
QString port_problem_advice(const PortProblem &problem);

// The port would not open for one of the reasons above. Its message holds
// both texts, for callers that show only one.
class PortUnavailableError : public IOError
{
public:
    explicit PortUnavailableError(const PortProblem &problem);
    PortProblem problem;
    QString text() const { return port_problem_text(problem); }
    QString advice() const { return port_problem_advice(problem); }
};

} // namespace tarn
