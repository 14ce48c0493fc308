/*
 * Picks a Python from the search path by running the candidates and asking which modules they
 * find. candidate_interpreters lists them, modules_found probes one, and best_interpreter ranks
 * the results for both public functions. python_interpreter remembers complete finds in a table
 * guarded by a mutex, while python_interpreter_with_most keeps nothing. Probes block the calling
 * thread, so a search can take a while.
 */
#include "logic/python_interpreter.h"

#include "log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <utility>

namespace tarn {

namespace {

// Applies to each candidate, so three that hang cost about thirty seconds.
constexpr int PROBE_TIMEOUT_MS = 10000;

// Every executable called `name` along the search path, in order.
QStringList executables_on_path(const QString &name)
{
    QStringList found;
    QStringList seen;
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    for (const QString &folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
#ifdef Q_OS_WIN
        const QFileInfo candidate(QDir(folder).filePath(name + QStringLiteral(".exe")));
#else
        const QFileInfo candidate(QDir(folder).filePath(name));
#endif
        // /bin and /usr/bin are often one folder
        if (candidate.isFile() && candidate.isExecutable() &&
            !seen.contains(candidate.canonicalFilePath())) {
            // Duplicates are recognised by the resolved path, but the path as found is answered: a
            // virtual environment's python is often a link, and running its target directly would
            // lose the environment.
            seen.append(candidate.canonicalFilePath());
            found.append(candidate.absoluteFilePath());
        }
    }
    return found;
}

// Which of `modules` the interpreter finds, without importing them; none
// when it cannot run.
QStringList modules_found(const QString &interpreter, const QStringList &modules)
{
    if (modules.isEmpty())
        return {};
    QProcess probe;
    probe.start(interpreter,
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("import importlib.util, sys; print(' '.join("
                                           "m for m in sys.argv[1:] if "
                                           "importlib.util.find_spec(m) is not None))")} +
                    modules);
    // Also false when the program could not be started. The second wait lets a killed probe end
    // before its QProcess is destroyed.
    if (!probe.waitForFinished(PROBE_TIMEOUT_MS)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {};
    return QString::fromUtf8(probe.readAllStandardOutput())
        .trimmed()
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A "python3" in a late folder still comes before a "python" in an early one. An interpreter may
// appear under both names; the repeat cannot win, since ties go to the earlier.
QStringList candidate_interpreters()
{
    return executables_on_path(QStringLiteral("python3")) +
           executables_on_path(QStringLiteral("python"));
}

// A Python picked from the search path.
struct Choice
{
    QString python;
    bool finds_all = false;
    bool first_on_path = true;
};

// The candidate that finds the most of `needed`, then the most of `wanted`;
// the earlier on the path wins a tie, and the search stops at one that finds
// them all.
Choice best_interpreter(const QStringList &needed, const QStringList &wanted)
{
    const QStringList candidates = candidate_interpreters();
    if (candidates.isEmpty())
        return {QStringLiteral("python3")};
    // The two lists may overlap; each module is probed once but counted in both.
    QStringList probed = needed + wanted;
    probed.removeDuplicates();
    const auto count_in = [](const QStringList &modules, const QStringList &found) {
        return int(std::count_if(modules.begin(), modules.end(), [&found](const QString &module) {
            return found.contains(module);
        }));
    };
    // Pairs compare by their first number, then the second: (2, 0) beats (1, 3), so a needed
    // module outweighs any number of wanted ones.
    const std::pair<int, int> all{int(needed.size()), int(wanted.size())};
    Choice best{candidates.first()};
    // Below any real count, so even a Python that finds nothing, (0, 0), replaces it.
    std::pair<int, int> best_counts{-1, -1};
    for (const QString &candidate : candidates) {
        const QStringList found = modules_found(candidate, probed);
        const std::pair<int, int> counts{count_in(needed, found), count_in(wanted, found)};
        if (counts > best_counts) {
            best = {candidate, counts == all, candidate == candidates.first()};
            best_counts = counts;
        }
        if (counts == all)
            break;
    }
    return best;
}

} // namespace

const QStringList &checker_modules()
{
    static const QStringList modules{QStringLiteral("pyflakes"), QStringLiteral("pycodestyle"),
                                     QStringLiteral("black")};
    return modules;
}

QString python_interpreter(const QStringList &modules)
{
    static QMutex mutex;
    static QHash<QString, QString> chosen;
    // The search path is part of the key, so a changed PATH leads to a new search.
    const QString key = modules.join(QLatin1Char(' ')) + QLatin1Char('\n') +
                        QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    // Held during the probes too: a second caller waits and then finds the remembered choice
    // instead of probing again.
    const QMutexLocker lock(&mutex);
    // A remembered Python that has since been removed is looked for again.
    if (const auto known = chosen.constFind(key);
        known != chosen.constEnd() && QFileInfo(*known).isExecutable())
        return *known;

    const Choice choice = best_interpreter(modules, {});
    // An incomplete choice is not remembered, so a module installed later is noticed at the next
    // call.
    if (!choice.finds_all)
        return choice.python;
    chosen.insert(key, choice.python);
    if (!choice.first_on_path)
        LOG_INFO(QStringLiteral("Using %1, the first Python on the path with %2.")
                     .arg(choice.python, modules.join(QStringLiteral(", "))));
    return choice.python;
}

QString python_interpreter_with_most(const QStringList &needed, const QStringList &wanted)
{
    return best_interpreter(needed, wanted).python;
}

} // namespace tarn
