#pragma once

#include <QString>
#include <QStringList>

namespace tarn {

// What the command line asks for: the editor with files to open, or an answer on the terminal
// (version, help, a wrong option) given before anything opens a window or a data folder.
struct CommandLine
{
    enum class Action
    {
        Start,
        Version,
        Help,
        Wrong
    };

    Action action = Action::Start;
    QStringList files;
    QString wrong_option;
};

// `arguments` without the program's name. Qt's own options (-platform NAME, -style NAME, ...)
// are left for Qt, which takes them out of the arguments the editor sees. Every argument after
// "--" is a file, as is "./-name" anywhere.
CommandLine parse_command_line(const QStringList &arguments);

// Writes the answer of a Version, Help or Wrong command line to stdout or stderr; its exit
// status: 0, or 2 for a wrong option.
int answer_command_line(const CommandLine &command_line, const QString &program);

} // namespace tarn
