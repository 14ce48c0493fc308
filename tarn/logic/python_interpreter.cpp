#include "logic/python_interpreter.h"

#include "log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>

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

// Asks the interpreter whether it finds every module, without importing them.
bool has_modules(const QString &interpreter, const QStringList &modules)
{
    if (modules.isEmpty())
        return true;
    QProcess probe;
    probe.start(interpreter,
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("import importlib.util, sys; sys.exit(any("
                                           "importlib.util.find_spec(m) is None for m in "
                                           "sys.argv[1:]))")} +
                    modules);
    if (!probe.waitForFinished(PROBE_TIMEOUT_MS)) {
        probe.kill();
        probe.waitForFinished();
        return false;
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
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

    const QStringList candidates = executables_on_path(QStringLiteral("python3")) +
                                   executables_on_path(QStringLiteral("python"));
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

} // namespace tarn
