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

bool has_modules(const QString &interpreter, const QStringList &modules)
{
    return modules.isEmpty() || modules_found(interpreter, modules).size() == modules.size();
}

QStringList candidate_interpreters()
{
    return executables_on_path(QStringLiteral("python3")) +
           executables_on_path(QStringLiteral("python"));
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
    const QString key = modules.join(QLatin1Char(' ')) + QLatin1Char('\n') +
                        QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    const QMutexLocker lock(&mutex);
    if (const auto known = chosen.constFind(key);
        known != chosen.constEnd() && QFileInfo(*known).isExecutable())
        return *known;

    const QStringList candidates = candidate_interpreters();
    for (const QString &candidate : candidates) {
        if (has_modules(candidate, modules)) {
            chosen.insert(key, candidate);
            if (candidate != candidates.first())
                LOG_INFO(QStringLiteral("Using %1, the first Python on the path with %2.")
                             .arg(candidate, modules.join(QStringLiteral(", "))));
            return candidate;
        }
    }
    return candidates.isEmpty() ? QStringLiteral("python3") : candidates.first();
}

QString python_interpreter_with_most(const QStringList &needed, const QStringList &wanted)
{
    const QStringList candidates = candidate_interpreters();
    QString best = candidates.isEmpty() ? QStringLiteral("python3") : candidates.first();
    std::pair<int, int> best_counts{-1, -1};
    for (const QString &candidate : candidates) {
        const QStringList found = modules_found(candidate, wanted + needed);
        const std::pair<int, int> counts{
            int(std::count_if(needed.begin(), needed.end(),
                              [&found](const QString &module) { return found.contains(module); })),
            int(std::count_if(wanted.begin(), wanted.end(),
                              [&found](const QString &module) { return found.contains(module); }))};
        if (counts > best_counts) {
            best = candidate;
            best_counts = counts;
        }
        if (counts == std::pair<int, int>{int(needed.size()), int(wanted.size())})
            break;
    }
    return best;
}

} // namespace tarn
