/*
 * Supplies default answers for a mode, saves the plotter's data when the plotter closes, and works
 * out where the user's files live. stop() leads to remove_plotter(), which calls save_capture()
 * before it takes the pane down; on_data_flood() keeps the same order, because the capture is read
 * from the pane's own raw_data. The optional `plotter` is emptied on closing, so a later stop()
 * finds nothing to do. save_capture() puts its folder under get_default_workspace(), which reads
 * the settings file at each call.
 */
#include "modes/base_mode.h"

#include "i18n.h"
#include "interface/button_bar.h"
#include "interface/editor_pane.h"
#include "interface/main_window.h"
#include "interface/panes/plotter_pane.h"
#include "log.h"
#include "logic/admin_files.h"
#include "modes/module_names.h"
#include "paths.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace tarn {

BaseMode::BaseMode(Editor &editor, Window &view)
    : code_template(_("# Write your code here :-)")), editor(editor), view(view)
{
}

QString BaseMode::name() const
{
    return _("UNNAMED MODE");
}

QString BaseMode::description() const
{
    return _("DESCRIPTION NOT AVAILABLE.");
}

QString BaseMode::icon() const
{
    return QStringLiteral("help");
}

const QSet<QString> &BaseMode::module_names() const
{
    return ModuleNames::table().names();
}

std::optional<std::pair<QString, QString>> BaseMode::open_file(const QString &)
{
    return std::nullopt;
}

QString BaseMode::workspace_dir() const
{
    return get_default_workspace();
}

std::optional<std::pair<QString, QString>> BaseMode::find_device(bool)
{
    return std::nullopt;
}

void BaseMode::stop()
{
    if (plotter.value_or(false))
        remove_plotter();
}

void BaseMode::remove_plotter()
{
    save_capture();
    view.remove_plotter();
    plotter.reset();
    LOG_INFO(QStringLiteral("Removing plotter"));
    return_focus_to_current_tab();
}

namespace {

constexpr int MAX_CAPTURES_A_SECOND = 1000;

// A new file in `folder` named after the time, with "-2", "-3", ... added
// when a capture of the same second is there: no capture overwrites another.
// The name is claimed by creating the file.
bool create_capture_file(QFile &file, const QString &folder)
{
    // A capture at 14:07:09 gets a name ending in "-140709.csv", a second one in that second
    // "-140709-2.csv".
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int number = 1; number <= MAX_CAPTURES_A_SECOND; ++number) {
        const QString name =
            number == 1 ? stamp : stamp + QLatin1Char('-') + QString::number(number);
        file.setFileName(QDir(folder).filePath(name + QStringLiteral(".csv")));
        // NewOnly makes the open fail when the file exists, so testing for the name and taking it
        // are one step.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        // The open failed though no such file is there: the name is not the trouble, and another
        // number would not help.
        if (!file.exists())
            return false;
    }
    return false;
}

} // namespace

bool BaseMode::save_capture()
{
    const QString folder = QDir(get_default_workspace()).filePath(QStringLiteral("data_capture"));
    // The result of mkpath is not checked: without the folder, creating the file fails and is
    // reported below.
    if (!QFileInfo(folder).isDir()) {
        LOG_DEBUG(format(QStringLiteral("Creating directory: {}"), {folder}));
        QDir().mkpath(folder);
    }
    QByteArray rows;
#ifdef TARN_CHARTS
    if (view.plotter_pane)
        for (const PlotTuple &tuple : view.plotter_pane->raw_data)
            rows += capture_row(tuple);
#endif
    QFile file;
    const bool created = create_capture_file(file, folder);
    // Rows may still sit in QFile's buffer after write(), so the flush has to succeed as well; a
    // short write counts as a failure.
    if (created && file.write(rows) == rows.size() && file.flush()) {
        file.close();
        LOG_INFO(format(QStringLiteral("Plotter data saved to {}"), {file.fileName()}));
        return true;
    }
    LOG_ERROR(format(QStringLiteral("Cannot write the capture file {}: {}"),
                     {file.fileName(), file.errorString()}));
    // Copied before remove(), which resets the file's error.
    const QString reason = file.errorString();
    // Only a file created here is removed. When all 1000 names are taken, `file` still names an
    // earlier capture, which must stay.
    if (created)
        file.remove();
    // The plotter closes whether or not its data could be saved; the user
    // hears where it should have gone and why it did not.
    view.show_message(_("The plotter's data could not be saved."),
                      format(_("Tarn could not write the file {}: {}.\n\nMake sure that "
                               "\"data_capture\" in your workspace folder is a folder that you "
                               "may write to, and that the disk is not full."),
                             {QDir::toNativeSeparators(file.fileName()), reason}));
    return false;
}

void BaseMode::on_data_flood()
{
    LOG_ERROR(QStringLiteral("Plotting data flood detected."));
    // What came before the flood is the user's data: it is kept.
    save_capture();
    // When saving failed, its message has been shown by now, ahead of the one about the flood.
    view.remove_plotter();
    plotter.reset();
    view.show_message(
        _("Data Flood Detected!"),
        _("The plotter is flooded with data which will make Tarn unresponsive and freeze. As a "
          "safeguard, the plotter has been stopped.\n\nFlooding is when chunks of data of more "
          "than 1024 bytes are repeatedly sent to the plotter.\n\nTo fix this, make sure your "
          "code prints small tuples of data between calls to 'sleep' for a very short period of "
          "time."));
}

// A name without an action in slot_map is skipped, and buttons that are not listed keep their
// state.
void BaseMode::set_buttons(const std::vector<std::pair<QString, bool>> &buttons)
{
    for (const auto &[name, enabled] : buttons)
        if (QAction *button = view.button_bar->slot_map.value(name))
            button->setEnabled(enabled);
}

void BaseMode::return_focus_to_current_tab()
{
    if (EditorPane *tab = view.current_tab())
        tab->setFocus();
}

QString get_default_workspace()
{
    const QString default_workspace =
        QDir(data_locations().home_directory).filePath(QLatin1String(WORKSPACE_NAME));
    const QString settings_path = get_settings_path();
    QFile file(settings_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(format(QStringLiteral("Settings file {} does not exist."), {settings_path}));
        return default_workspace;
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value instead of being
    // thrown.
    const nlohmann::json settings =
        nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (settings.is_discarded()) {
        LOG_ERROR(format(QStringLiteral("Settings file {} could not be parsed."), {settings_path}));
        return default_workspace;
    }
    // A missing "workspace" entry gives the default without logging an error. The test must come
    // before the lookup below, since operator[] on a const object needs the key to exist.
    if (!settings.is_object() || !settings.contains("workspace"))
        return default_workspace;
    const nlohmann::json &workspace = settings["workspace"];
    // get<std::string>() would throw on another type, so such a value becomes its JSON text for
    // the log: the number 5 gives "5".
    const QString value = workspace.is_string()
                              ? QString::fromStdString(workspace.get<std::string>())
                              : QString::fromStdString(workspace.dump());
    // The type is tested again so that the number 5 is not taken for a folder called "5" in the
    // current directory.
    if (workspace.is_string() && QFileInfo(value).isDir())
        return value;
    LOG_ERROR(
        format(QStringLiteral("Workspace {} in the settings file does not exist. Using default {}"),
               {value, default_workspace}));
    return default_workspace;
}

} // namespace tarn
