#pragma once

#include "logic/admin.h"
#include "logic/check_feedback.h"
#include "logic/editor.h"
#include "logic/file_stamp.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QDockWidget;
class QShortcut;

namespace tarn {

class BaseMode;
class BoardProgress;
class ButtonBar;
class EditorPane;
class FileTabs;
class MicroPythonREPLPane;
class PlotterPane;
class SerialPort;
class StatusBar;
class VornelFileManager;
class VornelFileSystemPane;

// The one top-level window: button bar, tabs, status bar and docks. The
// controller and the modes never build its widgets; they call these
// operations.
class Window : public QMainWindow
{
    Q_OBJECT

public:
    using MarginHandler = std::function<void(int margin, int line, Qt::KeyboardModifiers)>;

    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    static const QStringList zooms;

    QString title;
    QString icon = QStringLiteral("icon");
    int zoom_position = 2;
    std::optional<QString> previous_folder;
    QString theme;

    QWidget *widget = nullptr;
    ButtonBar *button_bar = nullptr;
    FileTabs *tabs = nullptr;
    StatusBar *status_bar = nullptr;
    // The board work under way, with its Cancel, beside the status bar's
    // messages.
    BoardProgress *board_progress = nullptr;

    void setup(MarginHandler breakpoint_toggle, const QString &theme);

    // Tabs.
    // `stamp` is what the text was read from.
    EditorPane *add_tab(const QString &path, const QString &text, const QStringList &api,
                        const QString &newline, const std::optional<FileStamp> &stamp = {});
    void focus_tab(EditorPane *tab);
    // While many files open at once the tab area is hidden and the tab that
    // ends up current is chosen once, at the end, so that each new tab is
    // neither laid out, styled nor switched to in turn. The tabs opened
    // meanwhile wait for their panes (add_tab returns nullptr): only the
    // current one is built at the end, each other one when first shown.
    void batch_tab_opening(bool batching);
    EditorPane *current_tab() const;
    int tab_count() const;
    // The panes of all tabs, building those that wait.
    QList<EditorPane *> widgets() const;
    // The panes built so far. The others take the theme, zoom and completion
    // in force when they are built, and have no unsaved changes.
    QList<EditorPane *> built_widgets() const;
    // The file of each tab in order, empty for an untitled one; builds nothing.
    QStringList tab_paths() const;
    bool modified() const;

    // Zoom.
    void zoom_in();
    void zoom_out();
    void set_zoom();
    template <typename Pane> void connect_zoom(Pane *pane)
    {
        connect(this, &Window::_zoom_in, pane,
                [pane](const QString &level) { pane->set_zoom(level); });
        connect(this, &Window::_zoom_out, pane,
                [pane](const QString &level) { pane->set_zoom(level); });
        pane->set_zoom(zooms.at(zoom_position));
    }

    // Dialogs.
    virtual QString get_load_path(const QString &folder,
                                  const QString &extensions = QStringLiteral("*"),
                                  bool allow_previous = true);
    virtual QString get_save_path(const QString &folder);
    void show_message(const QString &message, const QString &information = {},
                      const QString &icon = QStringLiteral("Warning"));
    // Overwrite (Save), reload from disk (Discard) or Cancel, the default.
    QMessageBox::StandardButton show_disk_conflict(const QString &message,
                                                   const QString &information);
    QMessageBox::StandardButton show_confirmation(const QString &message,
                                                  const QString &information = {},
                                                  const QString &icon = QStringLiteral("Warning"));

    // Title, geometry, theme.
    void update_title(const QString &filename = {});
    QSize screen_size() const;
    void size_window(std::optional<int> x = {}, std::optional<int> y = {},
                     std::optional<int> w = {}, std::optional<int> h = {});
    void set_theme(const QString &theme);
    void set_checker_icon(const QString &icon);

    // Current-tab pass-throughs.
    void reset_annotations();
    void annotate_code(const CheckFeedback &feedback, const QString &annotation_type);
    void show_annotations();
    // The target is found as written, or as a regular expression in the
    // component's own syntax.
    int replace_text(const QString &target_text, const QString &replace, bool global_replace,
                     bool regular_expression = false);
    bool highlight_text(const QString &target_text, bool regular_expression = false);
    void toggle_comments();

    void change_mode(BaseMode &mode);
    std::optional<QString> select_mode(const ModeTable &modes, const QString &current_mode);
    struct FindReplace
    {
        QString find;
        QString replace;
        bool global_replace = false;
        bool regular_expression = false;
    };
    std::optional<FindReplace> show_find_replace(const QString &find, const QString &replace,
                                                 bool global_replace,
                                                 bool regular_expression = false);
    // The modal administration dialog; what the user changed, or nothing when
    // the dialog was cancelled.
    std::optional<AdminSettings> show_admin(const QString &log, const AdminSettings &settings,
                                            const QString &packages, BaseMode &mode);
    // Removes and installs packages in the module directory, showing the
    // progress modally until the user closes it.
    void sync_packages(const QSet<QString> &to_remove, const QSet<QString> &to_add,
                       const QString &module_dir);

    // Timers.
    void set_usb_checker(int duration, std::function<void()> callback);
    void set_timer(int duration, std::function<void()> callback);
    void stop_timer();
    QTimer *timer() const { return m_timer; }
    QTimer *usb_checker() const { return m_usb_checker; }

    // Window-level shortcuts.
    void connect_tab_rename(std::function<void(std::optional<int> tab_index)> handler,
                            const QString &shortcut);
    void connect_find_replace(std::function<void()> handler, const QString &shortcut);
    void connect_toggle_comments(std::function<void()> handler, const QString &shortcut);

    // The board link that the REPL and plotter panes share; every chunk read
    // from it goes out through data_received.
    std::unique_ptr<SerialPort> serial;
    QPointer<QDockWidget> repl;
    QPointer<MicroPythonREPLPane> repl_pane;
    QPointer<QDockWidget> plotter;
    PlotterPane *plotter_pane = nullptr;

    // Throws IOError "Cannot connect to device on port {}".
    void open_serial_link(const QString &port);
    void close_serial_link();
    // Closes the link's port but keeps the link and the panes on it, while
    // the board is away; resume reopens it, maybe on another path. Resume
    // throws IOError like open_serial_link.
    void suspend_serial_link();
    void resume_serial_link(const QString &port);
    // Whether the link's reads failed since it was last opened.
    bool serial_link_failed() const { return m_serial_failed; }
    // Emits what the link has received, at most once a frame: a board that
    // prints without pause must not make the panes draw for every few bytes.
    void on_serial_read();
    // Opens the link if needed (then, with `force_interrupt`, leaves raw mode
    // and stops the running program) and docks a REPL pane on it.
    void add_vornel_repl(const QString &port, const QString &name, bool force_interrupt = true);
    void add_repl(MicroPythonREPLPane *pane, const QString &name);
    void remove_repl();
    // Opens the link if needed and docks a plotter, whose floods go to `mode`.
    void add_micropython_plotter(const QString &port, const QString &name, BaseMode &mode);
    void add_plotter(PlotterPane *pane, const QString &name);
    void remove_plotter();
    // After `added` (the REPL's or the plotter's dock) was docked: REPL and
    // plotter at the bottom get a readable height, whichever opened first,
    // and side by side share the width evenly.
    void arrange_device_docks(QDockWidget *added);

    // Where closing the window is decided (the controller's quit).
    void set_close_handler(std::function<void(QCloseEvent *)> handler);

    // The board's file pane, docked at the bottom while Files is on.
    QPointer<QDockWidget> fs;
    QPointer<VornelFileSystemPane> fs_pane;
    // Docks a file pane for the workspace folder `home`, wired to the file
    // manager on its worker thread.
    VornelFileSystemPane *add_vornel_filesystem(const QString &home,
                                                VornelFileManager &file_manager);
    void remove_filesystem();

signals:
    void open_file(const QString &path);
    void load_theme(const QString &theme);
    void _zoom_in(const QString &level);
    void _zoom_out(const QString &level);
    void data_received(const QByteArray &data);
    // The link's device went away (its cable was pulled).
    void serial_link_lost();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    EditorPane *make_pane(const QString &path, const QString &text, const QStringList &api,
                          const QString &newline, const std::optional<FileStamp> &stamp,
                          QWidget *parent);

    MarginHandler m_breakpoint_toggle;
    bool m_batching_tabs = false;
    // The tab to make current when the batch ends.
    int m_batch_current = -1;
    QPointer<QTimer> m_timer;
    QPointer<QTimer> m_usb_checker;
    QStringList m_api;
    std::function<void(QCloseEvent *)> m_close_handler;
    QMetaObject::Connection m_plotter_feed;
    QTimer *m_serial_frame = nullptr;
    bool m_serial_failed = false;
};

} // namespace tarn
