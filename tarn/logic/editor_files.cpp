// The controller's tab and file commands: New, Load, Save, rename, autosave.

#include "i18n.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/main_window.h"
#include "log.h"
#include "logic/codecs.h"
#include "logic/editor.h"
#include "logic/text_file.h"
#include "modes/base_mode.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace tarn {

namespace {

// Whether two paths name one file on disk: same device and file identity,
// so links and other forms of a path count. Paths of files that do not
// exist are compared as absolute texts.
bool same_file(const QString &a, const QString &b)
{
    struct stat first
    {
    }, second{};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return absolute_path(a) == absolute_path(b);
}

QString base_name(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QString absolute_path(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

void Editor::new_tab()
{
    LOG_INFO(QStringLiteral("Added a new tab."));
    BaseMode &current = current_mode();
    view.add_tab(QString(), current.code_template + NEWLINE, current.api(), NEWLINE);
}

QString Editor::get_dialog_directory() const
{
    QString folder;
    if (!current_path.isEmpty() && QFileInfo(current_path).isDir())
        folder = current_path;
    else if (EditorPane *tab = view.current_tab(); tab && !tab->path.isEmpty())
        folder = QFileInfo(absolute_path(tab->path)).path();
    else
        folder = current_mode().workspace_dir();
    LOG_INFO(format(QStringLiteral("Using path for file dialog: {}"), {folder}));
    return folder;
}

QString Editor::load_filter() const
{
    QStringList extensions{QStringLiteral("py")};
    for (const auto &[key, mode] : modes)
        for (const QString &extension : mode->file_extensions)
            if (!extensions.contains(extension.toLower()))
                extensions << extension.toLower();
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    QStringList upper;
    for (const QString &pattern : patterns)
        upper << pattern.toUpper();
    return (patterns + upper).join(QLatin1Char(' '));
}

void Editor::load()
{
    const QString path = view.get_load_path(get_dialog_directory(), load_filter(), true);
    if (path.isEmpty())
        return;
    current_path = QFileInfo(absolute_path(path)).path();
    load_file(path);
}

void Editor::direct_load(const QString &path)
{
    load_file(path);
}

void Editor::load_file(const QString &path)
{
    LOG_INFO(format(QStringLiteral("Loading script from: {}"), {path}));
    if (!QFileInfo(path).isFile()) {
        LOG_INFO(format(QStringLiteral("The file {} does not exist."), {path}));
        return;
    }
    const QStringList open_paths = view.tab_paths();
    for (int index = 0; index < open_paths.size(); ++index) {
        const QString &open_path = open_paths[index];
        if (open_path.isEmpty())
            continue;
        if (!QFileInfo::exists(open_path)) {
            LOG_INFO(format(QStringLiteral("The file {} no longer exists."), {open_path}));
            continue;
        }
        if (same_file(open_path, path)) {
            LOG_INFO(QStringLiteral("Script already open."));
            view.show_message(format(_("The file \"{}\" is already open."), {base_name(path)}));
            view.focus_tab(view.tabs->pane(index));
            return;
        }
    }
    DecodedText file;
    try {
        if (path.endsWith(QLatin1String(".py"), Qt::CaseInsensitive)) {
            file = read_and_decode(path);
        } else {
            std::optional<std::pair<QString, QString>> opened;
            for (const auto &[key, mode] : modes) {
                try {
                    opened = mode->open_file(path);
                } catch (const Error &failure) {
                    LOG_WARNING(
                        format(QStringLiteral("Error when mode {} try to open the {} file."),
                               {key, path}) +
                        QLatin1Char('\n') + failure.message());
                }
                if (opened)
                    break;
            }
            if (!opened) {
                view.show_message(_("Tarn was not able to open this file"),
                                  _("Currently Tarn only works with Python source files or hex "
                                    "files created with embedded MicroPython code."));
                return;
            }
            file = {opened->first, opened->second};
        }
    } catch (const DecodingError &) {
        view.show_message(
            format(_("Tarn cannot read the characters in {}"), {base_name(path)}),
            _("The file contains characters Tarn expects to be encoded as {0} or as the "
              "computer's default encoding {1}, but which are encoded in some other "
              "way.\n\nIf this file was saved in another application, re-save the file via the "
              "'Save as' option and set the encoding to {0}")
                .replace(QStringLiteral("{0}"), ENCODING)
                .replace(QStringLiteral("{1}"), locale_encoding()));
        return;
    } catch (const Error &failure) {
        LOG_ERROR(format(QStringLiteral("Could not load {}"), {path}) + QLatin1Char('\n') +
                  failure.message());
        view.show_message(format(_("Could not load {}"), {path}),
                          _("Does this file exist?\nIf it does, do you have permission to read "
                            "it?\n\nPlease check and try again."));
        return;
    }
    LOG_DEBUG(file.text);
    view.add_tab(path, file.text, current_mode().api(), file.newline);
}

void Editor::load_cli(const QStringList &paths)
{
    for (const QString &path : paths) {
        LOG_INFO(format(QStringLiteral("Passed-in filename: {}"), {path}));
        try {
            direct_load(absolute_path(path));
        } catch (const std::exception &failure) {
            LOG_WARNING(format(QStringLiteral("Can't open file from command line {}"), {path}) +
                        QLatin1Char('\n') + QString::fromLocal8Bit(failure.what()));
        }
    }
}

QStringList Editor::abspath(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        const QString absolute = absolute_path(path);
        if (!result.contains(absolute))
            result << absolute;
    }
    return result;
}

bool Editor::check_for_shadow_module(const QString &path) const
{
    LOG_INFO(format(QStringLiteral("Checking path \"{}\" for shadow module."), {path}));
    const QString name = base_name(path).remove(QStringLiteral(".py"));
    return current_mode().module_names().contains(name);
}

bool Editor::open_elsewhere(const QString &path, const EditorPane *except) const
{
    const QStringList open_paths = view.tab_paths();
    const int skipped = except ? view.tabs->indexOf(const_cast<EditorPane *>(except)) : -1;
    for (int index = 0; index < open_paths.size(); ++index)
        if (index != skipped && !open_paths[index].isEmpty() && same_file(open_paths[index], path))
            return true;
    return false;
}

void Editor::save()
{
    EditorPane *tab = view.current_tab();
    if (!tab)
        return;
    if (tab->path.isEmpty()) {
        const QString path = view.get_save_path(get_dialog_directory());
        if (path.isEmpty())
            return;
        if (check_for_shadow_module(path)) {
            view.show_message(
                format(_("You cannot use the filename \"{}\""), {base_name(path)}),
                _("This name is already used by another part of Python. If you use this name, "
                  "things are likely to break. Please try again with a different filename."));
            return;
        }
        // Two tabs on one file would overwrite each other's work.
        if (open_elsewhere(path, tab)) {
            view.show_message(_("Could not rename file."),
                              _("A file of that name is already open in Tarn."));
            return;
        }
        tab->path = path;
    }
    save_tab_to_file(tab);
}

void Editor::save_tab_to_file(EditorPane *tab, bool show_error_messages)
{
    LOG_INFO(format(QStringLiteral("Saving script to: {}"), {tab->path}));
    LOG_DEBUG(tab->text());
    try {
        save_utf8_document(tab->utf8_bytes(), tab->path, tab->newline);
    } catch (const EncodingError &failure) {
        LOG_ERROR(QStringLiteral("Could not save file (encoding problem)") + QLatin1Char('\n') +
                  failure.message());
        if (show_error_messages)
            view.show_message(_("Could not save file (encoding problem)"),
                              _("Unable to convert all the characters. If you have an encoding "
                                "line at the top of the file, remove it and try again."));
        return;
    } catch (const Error &failure) {
        LOG_ERROR(failure.message());
        if (show_error_messages)
            view.show_message(_("Could not save file (disk problem)"),
                              _("Error saving file to disk. Ensure you have permission to write "
                                "the file and sufficient disk space."));
        return;
    }
    tab->setModified(false);
    show_status_message(format(_("Saved file: {}"), {tab->path}));
}

void Editor::rename_tab(std::optional<int> tab_id)
{
    EditorPane *tab = tab_id ? view.tabs->pane(*tab_id) : view.current_tab();
    if (!tab)
        return;
    QString path = view.get_save_path(tab->path);
    if (path.isEmpty() || path == tab->path)
        return;
    if (check_for_shadow_module(path)) {
        view.show_message(
            format(_("You cannot use the filename \"{}\""), {base_name(path)}),
            _("This name is already used by another part of Python. If you use that name, "
              "things are likely to break. Please try again with a different filename."));
        return;
    }
    LOG_INFO(format(QStringLiteral("Attempting to rename {} to {}"), {tab->path, path}));
    if (!base_name(path).endsWith(QLatin1String(".py")))
        path += QStringLiteral(".py");
    if (open_elsewhere(path, nullptr)) {
        LOG_INFO(QStringLiteral("Cannot rename, a file of that name is already open in Tarn"));
        view.show_message(_("Could not rename file."),
                          _("A file of that name is already open in Tarn."));
        return;
    }
    tab->path = path;
    LOG_INFO(format(QStringLiteral("Renamed file to: {}"), {path}));
    save();
}

void Editor::autosave()
{
    if (!view.modified())
        return;
    for (EditorPane *tab : view.built_widgets()) {
        if (tab->path.isEmpty() || !tab->isModified())
            continue;
        save_tab_to_file(tab, false);
        LOG_INFO(format(QStringLiteral("Autosave detected and saved changes in {}."), {tab->path}));
    }
}

void Editor::zoom_in()
{
    LOG_INFO(QStringLiteral("Zoom in"));
    view.zoom_in();
}

void Editor::zoom_out()
{
    LOG_INFO(QStringLiteral("Zoom out"));
    view.zoom_out();
}

} // namespace tarn
