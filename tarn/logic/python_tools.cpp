/*
 * Keeps one Python helper process running and exchanges single lines of JSON with it. pyflakes,
 * pycodestyle and black build requests for call(), which turns the answer into a result or an
 * exception; beneath it answer_of retries, ensure_started brings the helper up and exchange does
 * one write and one read. These requests block their caller. start() does not: a worker thread
 * looks for the Python, hands it over through m_search, and start() then runs again on this
 * object's thread, which alone touches m_process, m_python and the flags.
 */
#include "logic/python_tools.h"

#include "i18n.h"
#include "log.h"
#include "logic/python_interpreter.h"
#include "resources.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QScopedValueRollback>
#include <QTimer>

namespace tarn {

namespace {

// Covers the launch of the process alone; waiting for an answer has its own limit.
constexpr int START_TIMEOUT_MS = 30000;
// Long enough for black on a file of many thousand lines on a slow machine;
// a helper that takes longer is taken for hung.
constexpr int ANSWER_TIMEOUT_MS = 60000;
// The destructor may wait this long twice: once for the helper to end by itself and once after
// killing it.
constexpr int STOP_TIMEOUT_MS = 2000;

QString helper_script()
{
    return tarn::path(QStringLiteral("tarn_tools.py"), QStringLiteral("python/"));
}

// The modules that each command needs: Check runs two tools, Tidy one.
const QStringList &check_modules()
{
    // Both Check requests name both modules, so a Python chosen when pyflakes is missing is also
    // judged by pycodestyle.
    static const QStringList modules{QStringLiteral("pyflakes"), QStringLiteral("pycodestyle")};
    return modules;
}

const QStringList &tidy_modules()
{
    static const QStringList modules{QStringLiteral("black")};
    return modules;
}

// The command that installs (or reinstalls) tools of the helper: Debian's
// packages on Linux, pip for the Python of python.org elsewhere.
QString install_command(const QStringList &tools, bool reinstall = false)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
#ifdef Q_OS_WIN
    QString command = QStringLiteral("py -m pip install ");
#else
    QString command = QStringLiteral("python3 -m pip install ");
#endif
    if (reinstall)
        command += QStringLiteral("--force-reinstall ");
    return command + tools.join(QLatin1Char(' '));
#else
    QStringList packages;
    // Debian ships black under its own name and the other two with a prefix: pyflakes and black
    // become "python3-pyflakes black".
    for (const QString &tool : tools)
        packages << (tool == QLatin1String("black") ? tool : QStringLiteral("python3-") + tool);
    return QStringLiteral("sudo apt install ") +
           (reinstall ? QStringLiteral("--reinstall ") : QString()) +
           packages.join(QLatin1Char(' '));
#endif
}

ToolsUnavailable python_missing()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return ToolsUnavailable(
        _("Python 3 is missing."),
        format(_("Check and Tidy use Python 3 with the tools pyflakes, pycodestyle and "
                 "black. Install Python 3 from python.org, then install the tools with this "
                 "command and try again:\n{}"),
               {install_command(checker_modules())}));
#else
    return ToolsUnavailable(
        _("Python 3 is missing."),
        format(_("Check and Tidy use Python 3 with the tools pyflakes, pycodestyle and "
                 "black. Install them with this command, then try again:\n{}"),
               {QStringLiteral("sudo apt install python3 python3-pyflakes python3-pycodestyle "
                               "black")}));
#endif
}

ToolsUnavailable helper_stopped()
{
    return ToolsUnavailable(_("The Python helper of Check and Tidy stopped unexpectedly."),
                            _("Please try again. If it happens again, the log has the details."));
}

} // namespace

ToolsUnavailable::ToolsUnavailable(const QString &message, const QString &information)
    : Error(message), m_information(information)
{
}

PythonTools::PythonTools(QObject *parent) : QObject(parent) {}

PythonTools::~PythonTools()
{
    // The worker's code uses this object, so it must have ended before the members go. This can
    // last as long as the remaining probes.
    if (m_search.valid())
        m_search.wait();
    if (!m_process)
        return;
    // Otherwise the wait below would run the finished handler, which logs a warning and may
    // schedule a restart.
    disconnect(m_process.get(), nullptr, this, nullptr);
    // The helper ends by itself when its input closes.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(STOP_TIMEOUT_MS)) {
        m_process->kill();
        m_process->waitForFinished(STOP_TIMEOUT_MS);
    }
}

// Returns without waiting for the helper. A helper that runs or is still starting is left as it
// is; without a known Python the search begins, and its end calls start() again. When the script
// is missing, m_process stays null, which ensure_started takes as the sign of it.
void PythonTools::start()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        return;
    if (m_python.isEmpty()) {
        search_python();
        return;
    }
    discard();
    const QString script = helper_script();
    if (!QFileInfo::exists(script)) {
        LOG_ERROR(format(QStringLiteral("The Python tools helper is missing: {}"), {script}));
        return;
    }
    // Belongs to the new process: it tells whether this one has answered yet, which decides about
    // restarts.
    m_answered = false;
    m_process = std::make_unique<QProcess>();
    QProcess *process = m_process.get();
    connect(process, &QProcess::readyReadStandardError, this, [process] {
        const QString text = QString::fromUtf8(process->readAllStandardError()).trimmed();
        if (!text.isEmpty())
            LOG_WARNING(QStringLiteral("Python tools helper: ") + text);
    });
    const QString python = m_python;
    connect(process, &QProcess::errorOccurred, this,
            [process, python](QProcess::ProcessError error) {
                // A process that failed to start emits no finished signal, so this is where its
                // failure gets logged. Other errors are passed over here.
                if (error == QProcess::FailedToStart)
                    LOG_WARNING(format(QStringLiteral("Could not start {}: {}"),
                                       {python, process->errorString()}));
            });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int exit_code, QProcess::ExitStatus) {
                LOG_WARNING(format(QStringLiteral("The Python tools helper ended, exit code {}."),
                                   {QString::number(exit_code)}));
                // A request that waits deals with the death itself.
                if (m_in_call || !m_may_restart)
                    return;
                // Keeps a helper that dies at once from being restarted forever. One that had
                // answered leaves the flag true; if its successor dies without an answer, the flag
                // turns false and one last start follows, until an exchange succeeds again.
                m_may_restart = m_answered;
                // start() destroys the old process object, which must not happen while that
                // object's own signal is being handled, so it waits for the event loop.
                QTimer::singleShot(0, this, [this] { start(); });
            });
    LOG_INFO(format(QStringLiteral("Starting the Python tools helper: {} {}"), {python, script}));
    process->start(python, {script});
}

// Probing each Python on the search path takes a moment per Python: off the
// window's thread, and the helper starts once the choice is made.
void PythonTools::search_python()
{
    // A valid future means a search that still runs or whose result nobody has taken yet.
    if (m_search.valid())
        return;
    LOG_INFO(QStringLiteral("Starting the Python tools helper: looking for the Python with its "
                            "tools."));
    m_search = std::async(std::launch::async, [this] {
        const QString python = python_interpreter_with_most(checker_modules(), checker_modules());
        // Queued, so it runs on this object's thread. A request may have taken the result before
        // that; take_found_python then answers false and start() is not called a second time.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (take_found_python())
                    start();
            },
            Qt::QueuedConnection);
        return python;
    });
}

bool PythonTools::take_found_python()
{
    if (!m_search.valid())
        return false;
    // get() waits for the worker if need be and leaves the future invalid, so a result is taken
    // once and a later search can begin.
    m_python = m_search.get();
    return true;
}

QString PythonTools::interpreter() const
{
    return m_python;
}

// Answers 0 while there is no helper or it is still starting.
qint64 PythonTools::process_id() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

QJsonArray PythonTools::pyflakes(const QString &filename, const QString &code)
{
    return call({{QStringLiteral("op"), QStringLiteral("check_source")},
                 {QStringLiteral("filename"), filename},
                 {QStringLiteral("code"), code}},
                check_modules())
        .value(QStringLiteral("reports"))
        .toArray();
}

// Hands over a path, where pyflakes() and black() hand over the source itself: text that is not
// saved is no part of this request.
QString PythonTools::pycodestyle(const QString &path, const QStringList &ignore)
{
    return call({{QStringLiteral("op"), QStringLiteral("check_style")},
                 {QStringLiteral("path"), path},
                 {QStringLiteral("ignore"), QJsonArray::fromStringList(ignore)}},
                check_modules())
        .value(QStringLiteral("report"))
        .toString();
}

// Names just black as needed, so a Python without the Check tools can still serve Tidy.
QString PythonTools::black(const QString &code, int line_length, const QString &oldest_target)
{
    return call({{QStringLiteral("op"), QStringLiteral("tidy")},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("line_length"), line_length},
                 {QStringLiteral("oldest_target"), oldest_target}},
                tidy_modules())
        .value(QStringLiteral("code"))
        .toString();
}

// Sends one request and sorts the answer: none at all means the helper stopped, "ok" gives the
// result, "missing" and "broken" become ToolsUnavailable with a command for the user, and anything
// else becomes ToolFailed with the helper's own text.
QJsonObject PythonTools::call(const QJsonObject &request, const QStringList &needed)
{
    // Compact JSON writes a line break inside a string as an escape, so source code of many lines
    // still travels as one line and the final "\n" marks its end.
    const QByteArray request_line =
        QJsonDocument(request).toJson(QJsonDocument::Compact) + QByteArrayLiteral("\n");
    // Restored on every way out, exceptions included; left set, it would keep a helper that dies
    // later from being restarted.
    const QScopedValueRollback<bool> in_call(m_in_call, true);
    std::optional<QJsonObject> answer = answer_of(request_line);
    // Asks a second time only when a tool is missing and another Python was chosen. If that one
    // lacks a tool too, its answer replaces the first, so the message below names the tool and the
    // Python that belong together.
    if (answer && !answer->value(QStringLiteral("missing")).toString().isEmpty() &&
        switch_to_python_with(needed))
        answer = answer_of(request_line);
    if (!answer)
        throw helper_stopped();
    if (answer->value(QStringLiteral("ok")).toBool())
        return *answer;

    const QString detail = answer->value(QStringLiteral("detail")).toString();
    if (const QString tool = answer->value(QStringLiteral("missing")).toString(); !tool.isEmpty()) {
        LOG_WARNING(format(QStringLiteral("Python tool {} is missing: {}"), {tool, detail}));
        throw ToolsUnavailable(
            format(_("The Python tool {} is not installed."), {tool}),
            format(_("Install it with this command, then try again:\n{}\n\n(Python used: {})"),
                   {install_command({tool}), m_python}));
    }
    // Here the tool is present but unusable, so the command forces a reinstall and the error
    // itself is shown.
    if (const QString tool = answer->value(QStringLiteral("broken")).toString(); !tool.isEmpty()) {
        LOG_WARNING(format(QStringLiteral("Python tool {} does not work: {}"), {tool, detail}));
        throw ToolsUnavailable(
            format(_("The Python tool {} does not work."), {tool}),
            format(_("Reinstall it with this command, then try again:\n{}\n\n(Python used: "
                     "{}; the error was: {})"),
                   {install_command({tool}, true), m_python, detail}));
    }
    throw ToolFailed(answer->value(QStringLiteral("failure")).toString());
}

std::optional<QJsonObject> PythonTools::answer_of(const QByteArray &request_line)
{
    std::optional<QJsonObject> answer;
    // The second attempt is for a helper that died, for instance while idle. One that ran out of
    // time or answered nonsense is not asked again, so a hung request costs one timeout, not two.
    for (int attempt = 0; attempt < 2 && !answer; ++attempt) {
        ensure_started();
        answer = exchange(request_line);
        if (!answer) {
            // Read before discard(), which leaves m_process null.
            const bool died = m_process->state() == QProcess::NotRunning;
            // Also keeps a late answer to this request from being read as the answer to the next
            // one.
            discard();
            if (!died)
                break;
        }
    }
    return answer;
}

// A version manager's "python3" often comes first on the search path without
// the system's packages; the helper then moves to the Python that has the
// most of what the command needs, so that a failure names the tool that is
// missing there.
bool PythonTools::switch_to_python_with(const QStringList &needed)
{
    // Probes the Pythons again and blocks meanwhile. Among those equal in what the command needs,
    // the one with more of the other tools wins.
    const QString python = python_interpreter_with_most(needed, checker_modules());
    // Asking the same Python again would bring the same answer, so the caller keeps the one it
    // has.
    if (python == m_python)
        return false;
    LOG_INFO(format(QStringLiteral("{} lacks a Python tool; the helper moves to {}."),
                    {m_python, python}));
    discard();
    m_python = python;
    return true;
}

// Returns with a running helper or throws. Unlike start(), it waits: for a search, its own or one
// already under way, and then for the process to start.
void PythonTools::ensure_started()
{
    if (m_python.isEmpty()) {
        search_python();
        take_found_python();
    }
    start();
    // The Python is known by now, so a process that is still null can only mean that start() did
    // not find the script.
    if (!m_process)
        throw ToolsUnavailable(
            _("The helper of Check and Tidy is missing."),
            format(_("Tarn's installation is incomplete: {} was not found. Please reinstall "
                     "Tarn."),
                   {helper_script()}));
    if (m_process->state() == QProcess::Running || m_process->waitForStarted(START_TIMEOUT_MS))
        return;
    discard();
    m_python.clear(); // looked up again on the next press
    throw python_missing();
}

std::optional<QJsonObject> PythonTools::exchange(const QByteArray &request_line)
{
    m_process->write(request_line);
    QElapsedTimer waited;
    waited.start();
    // An answer may arrive in pieces, so a successful wait need not mean a whole line. The pieces
    // share one limit: after 20,000 ms the next wait gets at most 40,000.
    while (!m_process->canReadLine()) {
        const qint64 left = ANSWER_TIMEOUT_MS - waited.elapsed();
        if (left <= 0 || !m_process->waitForReadyRead(int(left))) {
            LOG_WARNING(m_process->state() == QProcess::NotRunning
                            ? QStringLiteral("The Python tools helper stopped before answering.")
                            : QStringLiteral("The Python tools helper did not answer in time."));
            return std::nullopt;
        }
    }
    const QByteArray answer_line = m_process->readLine();
    QJsonParseError error{};
    const QJsonDocument answer = QJsonDocument::fromJson(answer_line, &error);
    // Text that is not JSON gives an empty document, which is no object either, so one test covers
    // both cases.
    if (!answer.isObject()) {
        LOG_WARNING(format(QStringLiteral("The Python tools helper answered nonsense: {}"),
                           {QString::fromUtf8(answer_line.left(200))}));
        return std::nullopt;
    }
    m_answered = true;
    // One good answer allows automatic restarts again after earlier deaths had used them up.
    m_may_restart = true;
    return answer.object();
}

void PythonTools::discard()
{
    // Taken out of the member first, so m_process is null from here on and the process object is
    // destroyed on each return.
    const std::unique_ptr<QProcess> process = std::move(m_process);
    if (!process)
        return;
    // Ended on purpose: not worth a warning.
    disconnect(process.get(), nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning)
        return;
    // Killed at once, without the chance to end by itself that the destructor gives, since a
    // helper dropped here may be hung.
    process->kill();
    process->waitForFinished(STOP_TIMEOUT_MS);
}

} // namespace tarn
