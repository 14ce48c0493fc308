/*
 * Sorts the program's arguments into files, requests for an answer, options meant for Qt and
 * mistakes, and writes the answers. parse_command_line() only fills a CommandLine and prints
 * nothing; answer_command_line() turns it into text and an exit status. Qt's options are
 * recognised by two fixed sets, so that they are not reported as unknown and their values are not
 * taken for files.
 */
#include "command_line.h"

#include "i18n.h"
#include "version.h"

#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarn {

namespace {

// Qt's options that take a value, and those that stand alone.
const QSet<QString> QT_OPTIONS_WITH_VALUE = {"-platform",
                                             "-platformpluginpath",
                                             "-platformtheme",
                                             "-plugin",
                                             "-qmljsdebugger",
                                             "-qwindowgeometry",
                                             "-qwindowicon",
                                             "-qwindowtitle",
                                             "-style",
                                             "-stylesheet",
                                             "-session",
                                             "-display",
                                             "-geometry",
                                             "-name",
                                             "-title",
                                             "-fontengine",
                                             "-dialogs",
                                             "-visual",
                                             "-ncols",
                                             "-cmap",
                                             "-im",
                                             "-inputstyle"};
const QSet<QString> QT_FLAGS = {"-reverse", "-widgetcount", "-sync", "-nograb", "-dograb"};

// Qt takes its options with two dashes as well as with one.
QString qt_option(const QString &argument)
{
    // Drops one dash, so "--style" is looked up as "-style"; a single dash stays.
    return argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
}

QString usage(const QString &program)
{
    return format(_("Usage: {} [OPTION]... [FILE]..."), {program});
}

// False when the text could not be written (a full disk, a closed pipe).
bool print(std::FILE *stream, const QString &text)
{
    const bool written = std::fputs(text.toLocal8Bit().constData(), stream) >= 0;
    // fputs() may only fill the buffer, so a full disk can show up as late as the flush. The flush
    // stands first in the condition and so runs even when fputs() failed.
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

// The answer on standard output; a failed write is told on standard error
// and ends the program with status 1.
int answer(const QString &text, const QString &program)
{
    if (print(stdout, text))
        return 0;
    // Read before anything else is called that could change errno.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    print(stderr, format(_("{}: cannot write the answer: {}"), {program, reason}) + "\n");
    return 1;
}

} // namespace

CommandLine parse_command_line(const QStringList &arguments)
{
    CommandLine result;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--")) {
            // What follows is taken unread: "-- -V" opens a file named "-V" and does not ask for
            // the version.
            result.files += arguments.mid(i + 1);
            break;
        }
        // An empty argument counts as a file too, while a lone "-" goes on to the option tests and
        // ends as an unknown option.
        if (!argument.startsWith(QLatin1Char('-'))) {
            result.files.append(argument);
        } else if (argument == "--version" || argument == "-V") {
            // Version only replaces Start, while Help also replaces Version, so "-V -h" and "-h
            // -V" both show the help.
            if (result.action == CommandLine::Action::Start)
                result.action = CommandLine::Action::Version;
        } else if (argument == "--help" || argument == "-h") {
            if (result.action != CommandLine::Action::Wrong)
                result.action = CommandLine::Action::Help;
        } else if (QT_OPTIONS_WITH_VALUE.contains(qt_option(argument))) {
            // Skips the option's value: in "-style fusion", "fusion" does not become a file. If
            // the option comes last, the loop simply ends.
            ++i;
        } else if (!QT_FLAGS.contains(qt_option(argument))) {
            // The first unknown option ends the parsing and overrides an earlier request: "-h
            // --foo" is Wrong, not Help.
            result.action = CommandLine::Action::Wrong;
            result.wrong_option = argument;
            return result;
        }
    }
    return result;
}

int answer_command_line(const CommandLine &command_line, const QString &program)
{
    // Version and Help return 0, or 1 when their text could not be written. Wrong gives 2 whether
    // or not its message got out, and Start writes nothing.
    switch (command_line.action) {
    case CommandLine::Action::Version:
        return answer(QStringLiteral("tarn %1\n").arg(QLatin1String(EDITION_VERSION)), program);
    case CommandLine::Action::Help:
        return answer(usage(program) + "\n" + _("Opens each FILE in a tab of the editor.") +
                          "\n\n" + _("Options:") + "\n  -h, --help     " +
                          _("show this help and exit") + "\n  -V, --version  " +
                          _("show the version and exit") + "\n  --             " +
                          _("end of the options: every later argument is a file, even one "
                            "whose name starts with a dash") +
                          "\n\n" +
                          _("Qt's own options, such as -platform NAME or -style NAME, are "
                            "passed on to Qt.") +
                          "\n",
                      program);
    case CommandLine::Action::Wrong:
        print(stderr, format(_("{}: unknown option {}"), {program, command_line.wrong_option}) +
                          "\n" + usage(program) + "\n");
        return 2;
    case CommandLine::Action::Start:
        break;
    }
    return 0;
}

} // namespace tarn
