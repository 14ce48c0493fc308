#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCloseEvent;
class QFileSystemWatcher;
class QTimer;

namespace tarn {

class BackgroundSave;
class Recovery;
struct RecoveryCopy;
class BaseMode;
class EditorPane;
class PythonTools;
class Window;
struct Session;

using ModeTable = std::map<QString, std::unique_ptr<BaseMode>>;

// The controller: every button, shortcut and timer runs through it. It never
// builds widgets; it asks the window and the current mode.
class Editor : public QObject
{
    Q_OBJECT

public:
    explicit Editor(Window &view);
    ~Editor() override;

    QString theme = QStringLiteral("day");
    QString mode = QStringLiteral("vornel");
    ModeTable modes;
    std::vector<std::pair<QString, QString>> envars;
    bool minify = false;
    QString microbit_runtime;
    // The user's own addresses of the library index and the firmware page,
    // empty for the usual ones.
    QString package_index;
    QString firmware_page;
    QSet<std::pair<QString, QString>> connected_devices;
    QString find;
    QString replace;
    bool global_replace = false;
    bool regular_expression = false;
    QString current_path;
    bool selecting_mode = false;

    void setup(ModeTable modes);
    void change_mode(const QString &mode);
    void select_mode();
    void check_usb();
    void show_status_message(const QString &message, int duration = 5);
    void toggle_theme();
    void check_code();
    void tidy_code();
    // The online help for a locale name such as de_DE.
    static QString help_address(const QString &locale_name);
    // The page with the board's firmware images, beside the help pages.
    static QString firmware_address(const QString &locale_name);
    void show_help();
    void find_replace();
    void toggle_comments();
    void debug_toggle_breakpoint(int margin, int line, Qt::KeyboardModifiers modifiers);
    // Tab and file commands.
    void new_tab();
    void load();
    void direct_load(const QString &path);
    void load_cli(const QStringList &paths);
    static QStringList abspath(const QStringList &paths);
    QString get_dialog_directory() const;
    void save();
    // True when the tab's text was written.
    bool save_tab_to_file(EditorPane *tab, bool show_error_messages = true);
    bool check_for_shadow_module(const QString &path) const;
    void rename_tab(std::optional<int> tab_id = std::nullopt);
    // Writes the modified tabs on a worker thread; the outcome arrives later.
    void autosave();
    // Waits for the autosave being written and takes its outcome now.
    void finish_autosave();
    // Takes in what changed on disk under the tab of `path`, if any: an
    // unmodified tab reloads, a tab whose file was deleted becomes unsaved.
    void check_disk(const QString &path);
    // Replaces the tab's text with its file's, keeping the caret's line; a
    // file that cannot be read is logged, and told when `report_failure`.
    void reload_tab(EditorPane *tab, bool report_failure = false);
    void zoom_in();
    void zoom_out();
    // Administration: the log, settings and packages dialog.
    void show_admin();
    void sync_package_state(const QStringList &old_packages, const QStringList &new_packages);

    void restore_session(const QStringList &paths = {});
    void quit(QCloseEvent *event = nullptr);
    // Copies the tabs with unsaved work into the recovery folder in the
    // background; the copies' timer calls it every few seconds.
    void keep_recovery_copies();
    // For a logout, shutdown or kill that leaves no time to ask: writes the
    // session and the recovery copies of unsaved work, then stops the mode.
    void save_before_exit();

    BaseMode &current_mode() const;
    // The Python tools behind Check and Tidy.
    PythonTools &python_tools() const { return *m_python_tools; }

private:
    QString load_filter() const;
    void load_file(const QString &path);
    bool open_elsewhere(const QString &path, const EditorPane *except) const;
    void apply_session(const Session &session, const QStringList &paths);
    void watch(const QString &path);
    void report_undecodable(const QString &path);
    void report_unreadable(const QString &path);
    bool confirm_overwrite(EditorPane *tab);
    // The index of the tab showing the file at `path`, or -1.
    int tab_index_of(const QString &path) const;
    // Puts the recovery copies of the last run into tabs; answers how many.
    int restore_recovered_tabs();
    // The copies of the tabs whose text changed since their last copy, and
    // the names of every tab with unsaved work.
    std::pair<std::vector<RecoveryCopy>, QStringList> recovery_batch();
    // Writes the session file; answers the error, if any.
    std::optional<QString> write_session();
    // Saves the tab under a name the user chose; a name that could not be
    // written leaves the tab's path as it was.
    void take_new_path(EditorPane *tab, const QString &path);
    void report_missing_folder(EditorPane *tab);

    Window &view;
    std::unique_ptr<PythonTools> m_python_tools;
    std::unique_ptr<BackgroundSave> m_background_save;
    std::unique_ptr<Recovery> m_recovery;
    std::unique_ptr<QTimer> m_recovery_timer;
    // The copies that the recovery folder was last left with.
    QStringList m_recovery_kept;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    // Files changed on disk, looked at once the changes have settled.
    std::unique_ptr<QTimer> m_disk_settle;
    QSet<QString> m_changed_on_disk;
    QSet<QString> m_pending_checks;
};

// The path joined to the working folder, "." and ".." resolved; links are
// not followed.
QString absolute_path(const QString &path);

// The tips of the day, as source texts.
extern const std::vector<const char *> MOTD;

} // namespace tarn
