#pragma once

#include "error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>
#include <optional>

class QProcess;

namespace tarn {

// Python 3, the helper script or one of its tools cannot be used. The message
// says what is missing; the information says how to get it.
class ToolsUnavailable : public Error
{
public:
    ToolsUnavailable(const QString &message, const QString &information);
    QString information() const { return m_information; }

private:
    QString m_information;
};

// A tool ran and refused the request, for instance the formatter given code
// that it cannot parse. The message is the tool's own.
class ToolFailed : public Error
{
public:
    using Error::Error;
};

// Debian's pyflakes, pycodestyle and black, run by the helper script
// "python/tarn_tools.py" in one long-lived process of the desktop's Python 3. Each request
// blocks until its answer has arrived; a helper that has died is started
// again, and a request that it did not answer is sent once more to the new
// one (every request can be repeated safely).
class PythonTools : public QObject
{
    Q_OBJECT

public:
    explicit PythonTools(QObject *parent = nullptr);
    ~PythonTools() override;

    // Starts the helper without waiting for it, unless it is running. The
    // first start looks for the Python with the tools in the background.
    void start();
    // The Python that the helper runs in; empty until it has been chosen.
    QString interpreter() const;
    // The helper's process id while it runs, else 0.
    qint64 process_id() const;

    // The pyflakes reports on `code`, in order: objects with "kind"
    // "unexpected" ("filename", "message"), "syntax" ("filename", "message",
    // "line", "column", "source") or "warning" ("text", as "file:line: message").
    QJsonArray pyflakes(const QString &filename, const QString &code);
    // pycodestyle's report lines on the file at `path`, with its default
    // options and `ignore` added to its default ignore set.
    QString pycodestyle(const QString &path, const QStringList &ignore);
    // `code` formatted by black for Python `oldest_target` ("PY36") and every
    // later version that black knows. Throws ToolFailed when black refuses.
    QString black(const QString &code, int line_length, const QString &oldest_target);

private:
    // `needed`: the modules of the command that sends the request.
    QJsonObject call(const QJsonObject &request, const QStringList &needed);
    void ensure_started();
    std::optional<QJsonObject> exchange(const QByteArray &request_line);
    std::optional<QJsonObject> answer_of(const QByteArray &request_line);
    void search_python();
    bool take_found_python();
    bool switch_to_python_with(const QStringList &needed);
    void discard();

    std::unique_ptr<QProcess> m_process;
    // The interpreter the helper runs in: the first Python on the search path
    // with all the tools, else the one with the most of them; a command whose
    // tools are missing there moves it to the Python with the most of its own.
    QString m_python;
    // The search for m_python, while it runs or until its result is taken.
    std::future<QString> m_search;
    // Set while a request waits, when a dying helper is dealt with there.
    bool m_in_call = false;
    // Whether the current helper has answered a request.
    bool m_answered = false;
    // Whether a helper that dies while idle is started again: always after an
    // answer, but only once after a helper that died without answering, so a
    // Python that dies at once is not started over and over.
    bool m_may_restart = true;
};

} // namespace tarn
