#include "command_line.h"

#include "i18n.h"
#include "version.h"

#include <QSet>

#include <cstdio>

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

QString usage(const QString &program)
{
    return format(_("Usage: {} [OPTION]... [FILE]..."), {program});
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

CommandLine parse_command_line(const QStringList &arguments)
{
    CommandLine result;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--")) {
            result.files += arguments.mid(i + 1);
            break;
        }
        if (!argument.startsWith(QLatin1Char('-'))) {
            result.files.append(argument);
        } else if (argument == "--version" || argument == "-V") {
            if (result.action == CommandLine::Action::Start)
                result.action = CommandLine::Action::Version;
        } else if (argument == "--help" || argument == "-h") {
            if (result.action != CommandLine::Action::Wrong)
                result.action = CommandLine::Action::Help;
        } else if (QT_OPTIONS_WITH_VALUE.contains(argument)) {
            ++i;
        } else if (!QT_FLAGS.contains(argument)) {
            result.action = CommandLine::Action::Wrong;
            result.wrong_option = argument;
            return result;
        }
    }
    return result;
}

int answer_command_line(const CommandLine &command_line, const QString &program)
{
    switch (command_line.action) {
    case CommandLine::Action::Version:
        print(stdout, QStringLiteral("tarn %1\n").arg(QLatin1String(EDITION_VERSION)));
        return 0;
    case CommandLine::Action::Help:
        print(stdout, usage(program) + "\n" + _("Opens each FILE in a tab of the editor.") +
                          "\n\n" + _("Options:") + "\n  -h, --help     " +
                          _("show this help and exit") + "\n  -V, --version  " +
                          _("show the version and exit") + "\n  --             " +
                          _("end of the options: every later argument is a file, even one "
                            "whose name starts with a dash") +
                          "\n\n" +
                          _("Qt's own options, such as -platform NAME or -style NAME, are "
                            "passed on to Qt.") +
                          "\n");
        return 0;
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
