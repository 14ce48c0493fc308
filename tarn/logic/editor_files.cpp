// The controller's tab and file commands: New, Load, Save, rename, autosave.

#include "i18n.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/main_window.h"
#include "log.h"
#include "logic/background_save.h"
#include "logic/codecs.h"
#include "logic/editor.h"
#include "logic/recovery.h"
#include "logic/text_file.h"
#include "modes/base_mode.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>
#include <utility>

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

// How long changes on disk settle before a tab looks at its file, in ms.
constexpr int DISK_SETTLE_MS = 250;

QString base_name(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Resolves a relative path against the working directory and folds "." and ".." by text alone, so
// the file need not exist and links are not followed. With /home/u as the working directory,
// "a/../b.py" becomes "/home/u/b.py".
QString absolute_path(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// The empty path marks the tab as untitled: save() then asks for a name, and autosave() passes the
// tab over.
void Editor::new_tab()
{
    LOG_INFO(QStringLiteral("Added a new tab."));
    BaseMode &current = current_mode();
    view.add_tab(QString(), current.code_template + NEWLINE, current.api(), NEWLINE);
}

// Tries the remembered current_path first, then the folder of the current tab's file, then the
// mode's workspace. The remembered folder is looked at on each call, so one deleted since then
// falls through to the next choice.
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

// Collects the extensions of the modes in lower case without repeats, then adds an upper-case twin
// of each pattern for places where case matters. With "py" and a mode that lists "HEX", the result
// is "*.py *.hex *.PY *.HEX".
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
    // Remembered before the load is tried, so the next dialog opens in this folder even if the
    // file cannot be read.
    current_path = QFileInfo(absolute_path(path)).path();
    load_file(path);
}

// Leaves current_path alone, unlike load(), so files from the command line or from recovery do not
// move the folder of the file dialogs.
void Editor::direct_load(const QString &path)
{
    load_file(path);
}

// Python files are read and decoded here and get a disk stamp. Other files are offered to the
// modes, and their tabs get no stamp, so they are not watched and their first save asks about no
// conflict. Every failure returns before add_tab(), so no half-loaded tab appears.
void Editor::load_file(const QString &path)
{
    LOG_INFO(format(QStringLiteral("Loading script from: {}"), {path}));
    if (!QFileInfo(path).isFile()) {
        LOG_INFO(format(QStringLiteral("The file {} does not exist."), {path}));
        // A name whose bytes are not text in the system's encoding came here
        // with replacement characters; it cannot name the file.
        if (path.contains(QChar::ReplacementCharacter))
            view.show_message(format(_("Tarn cannot open {}"), {base_name(path)}),
                              _("The file's name holds bytes that are not text in this "
                                "computer's encoding. Rename the file, for example in the file "
                                "manager, and open it again."));
        return;
    }
    // A position in tab_paths() is also used as a tab position in view.tabs, here and in the
    // lookups below. Untitled tabs must therefore keep their place as empty texts, and the loop
    // skips them instead of filtering them out.
    const QStringList open_paths = view.tab_paths();
    for (int index = 0; index < open_paths.size(); ++index) {
        const QString &open_path = open_paths[index];
        if (open_path.isEmpty())
            continue;
        // The path to load was just found to exist, so a tab whose file is gone cannot be showing
        // it.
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
    std::optional<FileStamp> stamp;
    try {
        if (path.endsWith(QLatin1String(".py"), Qt::CaseInsensitive)) {
            // Looked at before reading: a change made meanwhile shows later.
            stamp = stat_file(path);
            const QByteArray bytes = read_file_bytes(path);
            file = decode_content(bytes, locale_encoding());
            // Hashed from the very bytes that were decoded, so compare_with_disk() can later tell
            // a file that was merely touched from one with new content.
            if (stamp)
                stamp->hash = content_hash(bytes);
        } else {
            std::optional<std::pair<QString, QString>> opened;
            // The first mode that returns a result wins and the rest are not asked. An Error from
            // one mode is only logged, so the next mode still gets its turn.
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
        // DecodingError is also an Error, so its handler has to stand before the general one to be
        // reached.
        report_undecodable(path);
        return;
    } catch (const Error &failure) {
        LOG_ERROR(format(QStringLiteral("Could not load {}"), {path}) + QLatin1Char('\n') +
                  failure.message());
        report_unreadable(path);
        return;
    }
    LOG_DEBUG(file.text);
    view.add_tab(path, file.text, current_mode().api(), file.newline, stamp);
    // Without a stamp, check_disk() would have nothing to compare the file with.
    if (stamp)
        watch(path);
}

void Editor::report_undecodable(const QString &path)
{
    // The numbered marks let a translation put the two encodings in another order, and replace()
    // fills both places where {0} stands.
    view.show_message(
        format(_("Tarn cannot read the characters in {}"), {base_name(path)}),
        _("The file contains characters Tarn expects to be encoded as {0} or as the "
          "computer's default encoding {1}, but which are encoded in some other "
          "way.\n\nIf this file was saved in another application, re-save the file via the "
          "'Save as' option and set the encoding to {0}")
            .replace(QStringLiteral("{0}"), ENCODING)
            .replace(QStringLiteral("{1}"), locale_encoding()));
}

void Editor::report_unreadable(const QString &path)
{
    view.show_message(format(_("Could not load {}"), {path}),
                      _("Does this file exist?\nIf it does, do you have permission to read "
                        "it?\n\nPlease check and try again."));
}

// Creates the watcher and its timer on the first call; a path already watched is left as it is.
// Each report of a change restarts the timer, so reports at 0 ms and 100 ms lead to a single check
// at about 350 ms.
void Editor::watch(const QString &path)
{
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        m_disk_settle = std::make_unique<QTimer>();
        m_disk_settle->setSingleShot(true);
        m_disk_settle->setInterval(DISK_SETTLE_MS);
        connect(m_disk_settle.get(), &QTimer::timeout, this, [this] {
            // The set is swapped for an empty one before the checks run, so a path reported from
            // then on waits for the next round and cannot disturb this loop.
            const QSet<QString> changed = std::exchange(m_changed_on_disk, {});
            for (const QString &changed_path : changed)
                check_disk(changed_path);
        });
        // A program that empties a file and then writes it changes it twice:
        // the tab reloads once, and its caret stays on its line.
        connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this,
                [this](const QString &changed_path) {
                    m_changed_on_disk.insert(changed_path);
                    m_disk_settle->start();
                });
    }
    // A file replaced by renaming another over it is no longer watched.
    if (!m_watcher->files().contains(path))
        m_watcher->addPath(path);
}

// Brings a tab in line with its file after a change on disk. Calls come from the settle timer and
// from the end of an autosave batch. The path is looked up by its exact text, so a tab closed or
// renamed in the meantime is not found and the old path is no longer watched.
void Editor::check_disk(const QString &path)
{
    const QStringList open_paths = view.tab_paths();
    const int index = open_paths.indexOf(path);
    if (index < 0) {
        // The watcher exists by now: paths come from its own signal, or from m_pending_checks,
        // which this method fills.
        m_watcher->removePath(path);
        return;
    }
    // Done before the early returns below, so a file replaced by renaming stays watched even when
    // its check is put off.
    if (QFileInfo::exists(path))
        watch(path);
    // The autosave being written may be what changed the file: its outcome
    // brings the tab's stamp up to date first.
    if (m_background_save->busy()) {
        // The handler at the end of the batch in autosave() empties this set and calls
        // check_disk() again for each path in it.
        m_pending_checks.insert(path);
        return;
    }
    EditorPane *tab = view.tabs->pane(index);
    if (!tab->disk_stamp)
        return;
    // The comparison may renew the metadata in the tab's stamp, so a file that was touched without
    // a change of content counts as Same and need not be read again next time.
    switch (compare_with_disk(path, *tab->disk_stamp)) {
    case DiskState::Same:
        break;
    case DiskState::Deleted:
        LOG_INFO(format(QStringLiteral("The file {} was removed from the disk."), {path}));
        tab->mark_file_lost();
        break;
    case DiskState::Changed:
        // A modified tab keeps its text: saving it asks what to keep.
        if (!tab->is_unsaved())
            reload_tab(tab);
        break;
    }
}

// Reads and decodes the whole file before touching the tab, so a failure leaves its text, stamp
// and caret as they were. With report_failure set, as after the user's answer in
// confirm_overwrite(), a failure also brings up a message; otherwise only the log tells of it.
void Editor::reload_tab(EditorPane *tab, bool report_failure)
{
    DecodedText file;
    std::optional<FileStamp> stamp = stat_file(tab->path);
    // Logs the failure in either case and returns whether the handler should also show a message.
    const auto failed = [&](const Error &failure) {
        LOG_WARNING(format(QStringLiteral("Could not reload {}"), {tab->path}) + QLatin1Char('\n') +
                    failure.message());
        return report_failure;
    };
    try {
        const QByteArray bytes = read_file_bytes(tab->path);
        file = decode_content(bytes, locale_encoding());
        if (stamp)
            stamp->hash = content_hash(bytes);
    } catch (const DecodingError &failure) {
        if (failed(failure))
            report_undecodable(tab->path);
        return;
    } catch (const Error &failure) {
        if (failed(failure))
            report_unreadable(tab->path);
        return;
    }
    LOG_INFO(format(QStringLiteral("Reloading {}: it changed on disk."), {tab->path}));
    int line = 0, index = 0;
    tab->getCursorPosition(&line, &index);
    const int first_visible = tab->firstVisibleLine();
    tab->set_document_text(file.text);
    tab->newline = file.newline;
    tab->disk_stamp = stamp;
    // Has to follow the change of text, so that the new text is what counts as saved.
    tab->mark_saved();
    line = std::min(line, tab->lines() - 1);
    tab->setCursorPosition(line, 0);
    tab->setFirstVisibleLine(first_visible);
}

// Each path is tried on its own, so an exception from one is logged and the others still open.
// Tabs get absolute paths, which do not depend on the working directory later.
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

// Keeps the order of first appearance and drops repeats, so "a.py" and "./a.py" give one entry.
// Only texts are compared here, so two links to one file both stay.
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

// Only the file's own name counts, not its folder. If the current mode lists "random" as a module,
// "/x/random.py" gives true, and save() and rename_tab() refuse the name.
bool Editor::check_for_shadow_module(const QString &path) const
{
    LOG_INFO(format(QStringLiteral("Checking path \"{}\" for shadow module."), {path}));
    const QString name = base_name(path).remove(QStringLiteral(".py"));
    return current_mode().module_names().contains(name);
}

// Gives the position of the first tab showing this file, also when it was opened through a link,
// or -1 if there is none.
int Editor::tab_index_of(const QString &path) const
{
    const QStringList open_paths = view.tab_paths();
    for (int index = 0; index < open_paths.size(); ++index)
        if (!open_paths[index].isEmpty() && same_file(open_paths[index], path))
            return index;
    return -1;
}

// The tab in "except" is left out, so a tab does not collide with itself. With nullptr the skipped
// position is -1, which matches no tab, and all tabs are compared.
bool Editor::open_elsewhere(const QString &path, const EditorPane *except) const
{
    const QStringList open_paths = view.tab_paths();
    const int skipped = except ? view.tabs->indexOf(const_cast<EditorPane *>(except)) : -1;
    for (int index = 0; index < open_paths.size(); ++index)
        if (index != skipped && !open_paths[index].isEmpty() && same_file(open_paths[index], path))
            return true;
    return false;
}

// An untitled tab needs a path first, and one refused or cancelled leaves the tab as it was. A tab
// that has a path goes straight to save_tab_to_file().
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
        // The dialog asked before replacing a file that exists.
        take_new_path(tab, path);
        return;
    }
    save_tab_to_file(tab);
}

// Saves the tab under a new path. The old path and stamp come back only if the save failed and
// nothing exists at the new path; if a file is there, the tab stays with the new path.
void Editor::take_new_path(EditorPane *tab, const QString &path)
{
    const QString previous_path = std::exchange(tab->path, path);
    // The stamp describes the old file. Compared with the new path it would look like a change on
    // disk, and the save would ask about a conflict that is none.
    const std::optional<FileStamp> previous_stamp = std::exchange(tab->disk_stamp, std::nullopt);
    // A name that could not be written (too long, not allowed, a folder that
    // may not be written) leaves the tab as it was, and autosave never
    // tries it.
    if (!save_tab_to_file(tab) && !QFileInfo::exists(path)) {
        tab->path = previous_path;
        tab->disk_stamp = previous_stamp;
    }
}

// True means that the save may go on. A deleted file is no conflict, since saving writes it anew.
// Discard reloads the tab and still returns false, because the text to be written has been given
// up; any other answer except Save also stops the save.
bool Editor::confirm_overwrite(EditorPane *tab)
{
    if (!tab->disk_stamp || compare_with_disk(tab->path, *tab->disk_stamp) != DiskState::Changed)
        return true;
    LOG_INFO(format(QStringLiteral("The file {} changed on disk."), {tab->path}));
    const QMessageBox::StandardButton answer = view.show_disk_conflict(
        format(_("The file \"{}\" has changed on disk since Tarn last read or saved it."),
               {base_name(tab->path)}),
        _("Overwrite it with the text in Tarn, or reload it from the disk and lose the changes "
          "made in Tarn?"));
    if (answer == QMessageBox::Discard)
        reload_tab(tab, true);
    return answer == QMessageBox::Save;
}

void Editor::report_missing_folder(EditorPane *tab)
{
    LOG_ERROR(
        format(QStringLiteral("Could not save {}: its folder no longer exists."), {tab->path}));
    view.show_message(_("Could not save file (folder missing)"),
                      format(_("The folder {} no longer exists. Use Save as (Ctrl+Shift+S) to "
                               "save the file somewhere else."),
                             {QFileInfo(absolute_path(tab->path)).path()}));
    // Keeps autosave from showing this message on every round. A successful save clears the mark.
    tab->missing_folder_reported = true;
}

// Returns true only if the file was written. With show_error_messages off, a conflict goes to the
// status line instead of a question, and failures go to the log; a missing folder is still shown,
// but once.
bool Editor::save_tab_to_file(EditorPane *tab, bool show_error_messages)
{
    // A background batch may hold this very file, so it is finished before the stamp is compared
    // and the file is written.
    finish_autosave();
    if (show_error_messages) {
        if (!confirm_overwrite(tab))
            return false;
    } else if (tab->disk_stamp &&
               compare_with_disk(tab->path, *tab->disk_stamp) == DiskState::Changed) {
        show_status_message(
            format(_("The file \"{}\" changed on disk, so it was not saved automatically. Save "
                     "it to choose which version to keep."),
                   {base_name(tab->path)}));
        return false;
    }
    LOG_INFO(format(QStringLiteral("Saving script to: {}"), {tab->path}));
    const QByteArray document = tab->utf8_bytes();
    LOG_DEBUG(QString::fromUtf8(document.constData(), document.size()));
    const auto report = [&](const QString &message, const QString &information) {
        if (show_error_messages)
            view.show_message(message, information);
    };
    try {
        // The stamp of the version just written replaces the old one, so when the watcher reports
        // this write, check_disk() does not compare against the version before it.
        tab->disk_stamp = save_utf8_document(tab->utf8_bytes(), tab->path, tab->newline);
    } catch (const MissingFolderError &) {
        if (show_error_messages || !tab->missing_folder_reported)
            report_missing_folder(tab);
        return false;
    } catch (const EncodingError &failure) {
        LOG_ERROR(QStringLiteral("Could not save file (encoding problem)") + QLatin1Char('\n') +
                  failure.message());
        report(_("Could not save file (encoding problem)"),
               _("Unable to convert all the characters. If you have an encoding line at the top "
                 "of the file, remove it and try again."));
        return false;
    } catch (const NameTooLongError &failure) {
        LOG_ERROR(failure.message());
        report(_("Could not save file (name too long)"),
               format(_("The name \"{}\" is longer than the disk allows. Use Save as "
                        "(Ctrl+Shift+S) to save the file under a shorter name."),
                      {base_name(tab->path)}));
        return false;
    } catch (const NameNotAllowedError &failure) {
        LOG_ERROR(failure.message());
        report(_("Could not save file (name not allowed)"),
               format(_("The name \"{}\" holds characters that this disk does not allow, such "
                        "as ? : * \" < > | or \\. Use Save as (Ctrl+Shift+S) to save the file "
                        "under another name."),
                      {base_name(tab->path)}));
        return false;
    } catch (const InPlaceWriteError &failure) {
        LOG_ERROR(failure.message());
        // The failed write changed the file: that is no change by another program.
        tab->disk_stamp = failure.left_on_disk;
        report(_("Could not save file (disk problem)"),
               format(_("Tarn could not write all of {} and could not put back what it held "
                        "before. Its previous content is kept in {}. Free some space on the "
                        "disk, then save again."),
                      {tab->path, failure.backup}));
        return false;
    } catch (const Error &failure) {
        LOG_ERROR(failure.message());
        report(_("Could not save file (disk problem)"),
               _("Error saving file to disk. Ensure you have permission to write the file and "
                 "sufficient disk space."));
        return false;
    }
    tab->mark_saved();
    tab->missing_folder_reported = false;
    if (!tab->recovery_name.isEmpty())
        m_recovery->remove(tab->recovery_name);
    // The copy is gone, so the note of what it held must go too: recovery_batch() makes no copy of
    // a tab whose recovered_revision equals its revision.
    tab->recovered_revision.reset();
    // Comes after the write, which may have replaced the file and so ended its watch. For a new
    // path this begins the watch.
    watch(tab->path);
    show_status_message(format(_("Saved file: {}"), {tab->path}));
    return true;
}

// Saves the tab under another name; nothing here removes the file under the old one. Without
// tab_id it acts on the current tab. The name is checked in its final form, with ".py" added,
// before the tab takes it.
void Editor::rename_tab(std::optional<int> tab_id)
{
    EditorPane *tab = tab_id ? view.tabs->pane(*tab_id) : view.current_tab();
    if (!tab)
        return;
    // An untitled tab starts where Save would.
    QString path = view.get_save_path(tab->path.isEmpty() ? get_dialog_directory() : tab->path);
    // Confirming the present name changes nothing, so it is treated like a cancelled dialog.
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
    // Typing "blink" gives "blink.py". No question about replacing is asked if that file is open
    // in a tab, because the check further down refuses it anyway.
    if (!base_name(path).endsWith(QLatin1String(".py"))) {
        path += QStringLiteral(".py");
        // The dialog asked about the name without ".py"; this one replaces a file too.
        if (QFileInfo::exists(path) && !open_elsewhere(path, nullptr) &&
            view.show_confirmation(
                format(_("A file named \"{}\" already exists. Do you want to replace it?"),
                       {base_name(path)})) != QMessageBox::Ok)
            return;
    }
    if (open_elsewhere(path, nullptr)) {
        LOG_INFO(QStringLiteral("Cannot rename, a file of that name is already open in Tarn"));
        view.show_message(_("Could not rename file."),
                          _("A file of that name is already open in Tarn."));
        return;
    }
    LOG_INFO(format(QStringLiteral("Renamed file to: {}"), {path}));
    take_new_path(tab, path);
}

// Gathers the modified tabs that have a path and gives them to m_background_save, whose outcomes
// come back through take_in. Entry i of tabs, revisions, paths and outcomes must belong to the
// same tab, so the lists are filled in step. Untitled tabs are covered by the recovery copies
// alone.
void Editor::autosave()
{
    // A batch still being written: its tabs are tried again next time.
    if (!view.modified() || m_background_save->busy())
        return;
    // A tab may be closed while its text is being written. QPointer then becomes null, where a
    // plain pointer would dangle.
    std::vector<QPointer<EditorPane>> tabs;
    std::vector<quint64> revisions;
    std::vector<BackgroundSave::File> files;
    for (EditorPane *tab : view.built_widgets()) {
        if (tab->path.isEmpty() || !tab->is_unsaved())
            continue;
        // Once reported, a missing folder keeps the tab out of the batches until the folder is
        // back.
        if (tab->missing_folder_reported && !QFileInfo(absolute_path(tab->path)).dir().exists())
            continue;
        const QByteArray document = tab->utf8_bytes();
        tabs.emplace_back(tab);
        // Shows later whether the user typed on. If revision 12 was sent and the tab is at 14 when
        // the outcome arrives, the stamp is renewed but the tab stays modified, and a later batch
        // takes it again.
        revisions.push_back(tab->revision());
        // Building the array from pointer and length makes a deep copy, so the batch does not
        // depend on the editor's buffer while the user keeps typing.
        files.push_back({tab->path, QByteArray(document.constData(), document.size()), tab->newline,
                         tab->disk_stamp});
    }
    if (files.empty())
        return;
    // Copied out because files is moved into the batch below, while take_in still needs the paths.
    QStringList paths;
    for (const BackgroundSave::File &file : files)
        paths << file.path;
    // The lists are captured by value, as autosave() may have returned before the outcomes arrive.
    const auto take_in = [this, tabs, revisions,
                          paths](std::vector<BackgroundSave::Outcome> outcomes) {
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const BackgroundSave::Outcome &outcome = outcomes[i];
            EditorPane *tab = tabs[i];
            const QString &path = paths[i];
            // A tab closed or renamed meanwhile has nothing to take in.
            const bool current = tab && tab->path == path;
            switch (outcome.kind) {
            case BackgroundSave::Outcome::Saved:
                if (current) {
                    tab->disk_stamp = outcome.stamp;
                    tab->missing_folder_reported = false;
                    if (tab->revision() == revisions[i])
                        tab->mark_saved();
                    watch(path);
                }
                // Shown even if the tab is closed or renamed by now, since the file was written
                // all the same.
                show_status_message(format(_("Saved file: {}"), {path}));
                LOG_INFO(
                    format(QStringLiteral("Autosave detected and saved changes in {}."), {path}));
                break;
            case BackgroundSave::Outcome::ChangedOnDisk:
                show_status_message(
                    format(_("The file \"{}\" changed on disk, so it was not saved automatically. "
                             "Save it to choose which version to keep."),
                           {base_name(path)}));
                break;
            case BackgroundSave::Outcome::Deleted:
                if (current)
                    tab->mark_file_lost();
                show_status_message(
                    format(_("The file \"{}\" was removed from the disk, so it was not saved "
                             "automatically. Save it to keep it."),
                           {base_name(path)}));
                break;
            case BackgroundSave::Outcome::MissingFolder:
                if (current && !tab->missing_folder_reported)
                    report_missing_folder(tab);
                break;
            case BackgroundSave::Outcome::EncodingFailed:
                // The tab is not marked as saved, so a later round tries it again; no message box
                // interrupts the user.
                LOG_ERROR(QStringLiteral("Could not save file (encoding problem)") +
                          QLatin1Char('\n') + outcome.error);
                break;
            case BackgroundSave::Outcome::WriteFailed:
                LOG_ERROR(outcome.error);
                // A failed write can still have changed the file. Taking over the stamp, if there
                // is one, keeps that from passing for a change by another program.
                if (current && outcome.stamp)
                    tab->disk_stamp = outcome.stamp;
                break;
            }
        }
        // Changes seen on disk while the batch was written.
        const QSet<QString> pending = std::exchange(m_pending_checks, {});
        for (const QString &path : pending)
            check_disk(path);
    };
    m_background_save->start(std::move(files), take_in);
}

void Editor::finish_autosave()
{
    m_background_save->finish();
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
