/*
 * Runs the administration dialog and carries its outcome back into the controller. The settings,
 * the log and the installed packages are turned into plain text, an open board's serial port is
 * given up, and the window then shows the dialog with the current mode. A cancelled dialog leaves
 * the settings and packages as they were, though board panes closed beforehand stay closed. An
 * accepted one is parsed back into the controller's fields, and the package text is compared with
 * the list taken before the dialog, so that the window is asked to install or remove just the
 * difference.
 */
#include "error.h"
#include "i18n.h"
#include "interface/main_window.h"
#include "log.h"
#include "logic/admin.h"
#include "logic/board_libraries.h"
#include "logic/editor.h"
#include "logic/package_files.h"
#include "modes/base_mode.h"
#include "modes/vornel_mode.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace tarn {

namespace {

// One NAME=value line for each pair, in the order held; extract_envars reads the same form back.
QString join_envars(const std::vector<std::pair<QString, QString>> &envars)
{
    QStringList lines;
    for (const auto &[name, value] : envars)
        lines << name + "=" + value;
    return lines.join('\n');
}

// A log that cannot be opened gives empty text, so the dialog still opens without it.
QString read_log(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(QStringLiteral("Unable to read the log: %1").arg(file.errorString()));
        return {};
    }
    // Invalid bytes become replacement characters.
    return QString::fromUtf8(file.readAll());
}

// A dist-info folder keeps its name in METADATA, other entries in PKG-INFO. A file that cannot be
// opened throws Error, which installed_packages catches for each entry.
QString package_name(const QString &entry)
{
    const QString metadata = entry.endsWith(QLatin1String("dist-info"))
                                 ? QStringLiteral("METADATA")
                                 : QStringLiteral("PKG-INFO");
    QFile file(QDir(entry).filePath(metadata));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString());
    return metadata_name(file.readAll());
}

// The dialog's board tools need the serial port. Board work under way ends;
// the panes that hold the port close through their toggles, so that the
// buttons and the connection watch follow.
void free_board_port(VornelMode &board)
{
    board.stop_board_task();
    // An unset flag counts as closed. The test matters because these calls are toggles: on a
    // closed pane they would open it and take the port.
    if (board.repl.value_or(false))
        board.toggle_repl();
#ifdef TARN_CHARTS
    if (board.plotter.value_or(false))
        board.toggle_plotter();
#endif
    if (board.fs)
        board.toggle_files();
}

QStringList lower_cased(QStringList names)
{
    for (QString &name : names)
        name = name.toLower();
    return names;
}

// A QSet has no fixed order, so the names are sorted to keep log lines comparable between runs.
QString set_text(const QSet<QString> &names)
{
    QStringList sorted = names.values();
    sorted.sort();
    return "{" + sorted.join(", ") + "}";
}

} // namespace

QStringList installed_packages()
{
    const QStringList entries = metadata_entries(data_locations().module_dir);
    LOG_INFO("Packages found: " + entries.join(", "));
    QStringList packages;
    for (const QString &entry : entries) {
        // The try sits inside the loop so that one unreadable package is logged and left out while
        // the others are still listed.
        try {
            packages << package_name(entry);
        } catch (const Error &error) {
            LOG_ERROR("Unable to get metadata for package: " + entry + "\n" + error.message());
        }
    }
    // Plain code-point order: upper case before lower case.
    std::sort(packages.begin(), packages.end(),
              [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return packages;
}

std::vector<std::pair<QString, QString>> extract_envars(const QString &text)
{
    std::vector<std::pair<QString, QString>> envars;
    for (const QString &line : text.split('\n')) {
        // Only the first '=' divides, so "A = b=c" gives the name "A" and the value "b=c". Lines
        // without one are dropped.
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        envars.emplace_back(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return envars;
}

void Editor::show_admin()
{
    const QString log_file = data_locations().log_file;
    LOG_INFO(format(QStringLiteral("Showing admin with logs from {}"), {log_file}));
    AdminSettings settings;
    settings.envars = join_envars(envars);
    settings.minify = minify;
    settings.microbit_runtime = microbit_runtime;
    settings.default_package_index = QString::fromLatin1(DEFAULT_PACKAGE_INDEX);
    settings.default_firmware_page = firmware_address(QLocale::system().name());
    // An empty stored address means the default, but the dialog shows the default itself;
    // accepting it unchanged turns it back into empty below.
    settings.package_index =
        package_index.isEmpty() ? settings.default_package_index : package_index;
    settings.firmware_page =
        firmware_page.isEmpty() ? settings.default_firmware_page : firmware_page;
    const QStringList packages = installed_packages();
    const QString log = read_log(log_file);
    BaseMode &board = current_mode();
    // The port has to be free before the dialog opens, and only a VornelMode has panes to close
    // here.
    if (auto *vornel = dynamic_cast<VornelMode *>(&board))
        free_board_port(*vornel);
    const std::optional<AdminSettings> changed =
        view.show_admin(log, settings, packages.join('\n'), board);
    if (!changed) {
        LOG_INFO(QStringLiteral("No admin settings changed."));
        return;
    }
    envars = extract_envars(changed->envars);
    minify = changed->minify;
    // A default is kept as none, so that it follows the defaults of later
    // versions; the dialog hands back only addresses it found valid.
    const QString index = changed->package_index.trimmed();
    package_index = index == settings.default_package_index ? QString() : index;
    const QString page = changed->firmware_page.trimmed();
    firmware_page = page == settings.default_firmware_page ? QString() : page;
    const QString runtime = changed->microbit_runtime.trimmed();
    // An empty runtime path is accepted and stored as none. A missing file or a folder clears the
    // setting and is reported, yet the package changes below still go ahead.
    if (!runtime.isEmpty() && !QFileInfo(runtime).isFile()) {
        microbit_runtime.clear();
        view.show_message(_("Could not find MicroPython runtime."),
                          format(_("The micro:bit runtime you specified ('{}') does not exist. "
                                   "Please try again."),
                                 {runtime}));
    } else {
        microbit_runtime = runtime;
    }
    QStringList new_packages;
    // Both lists are compared in lower case, so a package installed as "Foo" and left in the text
    // is not taken for a removal of "Foo" and an addition of "foo".
    for (const QString &line : changed->packages.toLower().split('\n')) {
        if (!line.trimmed().isEmpty())
            new_packages << line;
    }
    sync_package_state(lower_cased(packages), new_packages);
}

void Editor::sync_package_state(const QStringList &old_packages, const QStringList &new_packages)
{
    const QSet<QString> old_set(old_packages.begin(), old_packages.end());
    const QSet<QString> new_set(new_packages.begin(), new_packages.end());
    // subtract changes the set it is called on, hence the copies. With old {a, b} and new {b, c},
    // a is removed and c is added, while b is left alone.
    const QSet<QString> to_remove = QSet<QString>(old_set).subtract(new_set);
    const QSet<QString> to_add = QSet<QString>(new_set).subtract(old_set);
    LOG_INFO(QStringLiteral("Synchronize package states..."));
    LOG_INFO("Old: " + set_text(old_set));
    LOG_INFO("New: " + set_text(new_set));
    if (to_remove.isEmpty() && to_add.isEmpty())
        return;
    const QString module_dir = data_locations().module_dir;
    LOG_INFO("To add: " + set_text(to_add));
    LOG_INFO("To remove: " + set_text(to_remove));
    LOG_INFO("Site packages: " + module_dir);
    view.sync_packages(to_remove, to_add, module_dir);
}

} // namespace tarn
