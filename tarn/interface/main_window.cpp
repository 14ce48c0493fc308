/*
 * Builds the main window and ties together its editor tabs, dialogs, device docks and serial link,
 * reporting to its callers through signals, stored handlers and return values. setup() has to run
 * before almost everything else, because it creates the tabs, button bar and status bar that later
 * calls use. Editor panes come from make_pane, either at once or, during a batch, when a waiting
 * tab is first needed; calls that can do without the waiting ones go through built_widgets().
 * Bytes from the board are read in on_serial_read and sent out as data_received, which feeds the
 * REPL and plotter panes. Those two panes share one link: whichever is added first opens it, and
 * removing the last one closes it.
 */
#include "interface/main_window.h"

#include "contrib/board_error.h"
#include "contrib/serial_port.h"
#include "i18n.h"
#include "interface/board_progress.h"
#include "interface/button_bar.h"
#include "interface/dialogs/admin_dialog.h"
#include "interface/dialogs/find_replace_dialog.h"
#include "interface/dialogs/mode_selector.h"
#include "interface/dialogs/package_dialog.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/panes/files_pane.h"
#include "interface/panes/plotter_pane.h"
#include "interface/panes/repl_pane.h"
#include "interface/status_bar.h"
#include "interface/themes.h"
#include "log.h"
#include "modes/base_mode.h"
#include "modes/file_manager.h"
#include "resources.h"
#include "version.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tarn {

// Ordered from smallest to largest, since zoom_position is an index into this list and zooming
// moves it by one. A new size has to be inserted at its place in that order.
const QStringList Window::zooms{"xs", "s", "m", "l", "xl", "xxl", "xxxl"};

namespace {

// The link hands on what it received at most this often.
constexpr int SERIAL_FRAME_MS = 16;
// The percentage of the window's height below the button bar that the REPL
// and plotter take when they open at the bottom.
constexpr int DEVICE_DOCK_SHARE = 45;

// Turns the icon names that callers pass as text into Qt's values. An unknown name falls back to
// Warning, so a misspelt one still gives a usable box.
QMessageBox::Icon message_icon(const QString &name)
{
    static const QHash<QString, QMessageBox::Icon> icons{{"NoIcon", QMessageBox::NoIcon},
                                                         {"Question", QMessageBox::Question},
                                                         {"Information", QMessageBox::Information},
                                                         {"Warning", QMessageBox::Warning},
                                                         {"Critical", QMessageBox::Critical}};
    // The second argument is what value() answers when the name is not in the table.
    return icons.value(name, QMessageBox::Warning);
}

} // namespace

Window::Window(QWidget *parent)
    : QMainWindow(parent),
      title(format(_("Vornel Tarn {} (based on Tarn {})"),
                   {QLatin1String(EDITION_VERSION), QLatin1String(BASE_VERSION)}))
{
}

Window::~Window() = default;

// Creates the child widgets and shows the window. Must be called once before tabs, themes or modes
// are used, as those methods dereference `tabs`, `button_bar` and `status_bar` without a check.
void Window::setup(MarginHandler breakpoint_toggle, const QString &theme)
{
    this->theme = theme;
    // Kept so that make_pane can connect it to panes built later; it may be empty, and then their
    // margins stay unconnected.
    m_breakpoint_toggle = std::move(breakpoint_toggle);
    setWindowIcon(load_icon(icon));
    update_title();
    const QSize screen = screen_size();
    // Half the screen each way: on a 1920 by 1080 screen the window cannot shrink below 960 by
    // 540.
    setMinimumSize(screen.width() / 2, screen.height() / 2);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);

    // Stays hidden. It is the first parent of the button bar, until addToolBar takes that over,
    // and the parent of the file dialogs.
    widget = new QWidget(this);
    widget->setLayout(new QVBoxLayout);
    widget->hide();
    button_bar = new ButtonBar(widget);

    tabs = new FileTabs(this);
    setCentralWidget(tabs);
    status_bar = new StatusBar(this);
    setStatusBar(status_bar);
    board_progress = new BoardProgress(status_bar);
    status_bar->insertPermanentWidget(0, board_progress, 1);
    addToolBar(Qt::TopToolBarArea, button_bar);
    show();
}

// Opens a tab and answers its pane, or nullptr during a batch, when there is no pane yet. Callers
// that use the result have to allow for that.
EditorPane *Window::add_tab(const QString &path, const QString &text, const QStringList &api,
                            const QString &newline, const std::optional<FileStamp> &stamp)
{
    emit load_theme(theme);
    if (m_batching_tabs) {
        // Holds the index of the tab added last, which batch_tab_opening(false) makes the current
        // one. The builder copies the text, newline and stamp, because it may run long after this
        // call has returned.
        m_batch_current = tabs->add_waiting_tab(
            EditorPane::label_for(path), path, [this, path, text, newline, stamp](QWidget *parent) {
                // Reads m_api when the pane is built, not when the tab was added, so a mode change
                // in between is respected. The `api` argument is therefore unused on this path.
                return make_pane(path, text, m_api, newline, stamp, parent);
            });
        return nullptr;
    }
    EditorPane *pane = make_pane(path, text, api, newline, stamp, tabs->page_parent());
    tabs->addTab(pane, pane->label());
    tabs->setCurrentWidget(pane);
    pane->setFocus();
    return pane;
}

// Makes a pane that is ready to use but in no tab yet: add_tab or FileTabs::build puts it into
// one. Theme and margin handler come from the window's present state, which is why set_theme and
// change_mode can pass over waiting tabs.
EditorPane *Window::make_pane(const QString &path, const QString &text, const QStringList &api,
                              const QString &newline, const std::optional<FileStamp> &stamp,
                              QWidget *parent)
{
    auto *pane = new EditorPane(path, text, newline, parent);
    pane->disk_stamp = stamp;
    if (m_breakpoint_toggle)
        pane->connect_margin(m_breakpoint_toggle);
    pane->set_api(api);
    // The pane can report a change before it has a tab; indexOf then answers -1 and the tab text
    // is left alone. The window title is taken from the current tab, which need not be the pane
    // that changed.
    connect(pane, &EditorPane::modificationChanged, this, [this, pane] {
        // Setting even the same text lays the strip out again and scrolls it.
        const int index = tabs->indexOf(pane);
        if (index >= 0 && tabs->tabText(index) != pane->label())
            tabs->setTabText(index, pane->label());
        if (EditorPane *current = current_tab())
            update_title(current->title());
    });
    connect(pane, &EditorPane::open_file, this, &Window::open_file);
    connect_zoom(pane);
    pane->set_theme(theme_for_name(theme));
    return pane;
}

// Brackets the opening of many tabs: call with true, add the tabs, then call with false. In
// between, add_tab makes waiting tabs and the strip is hidden. After adding five tabs to an empty
// strip, m_batch_current is 4, and the closing call builds and focuses that pane while the other
// four keep waiting.
void Window::batch_tab_opening(bool batching)
{
    m_batching_tabs = batching;
    if (batching) {
        tabs->set_opening_many(true);
        tabs->setVisible(false);
        return;
    }
    // Still in opening-many mode here, so change_tab only looks for a built pane and does not
    // build one. The upper bound covers tabs that were removed during the batch.
    if (m_batch_current >= 0 && m_batch_current < tabs->count())
        tabs->setCurrentIndex(m_batch_current);
    // Has to be cleared before current_tab() is asked, which otherwise prefers this index to the
    // tab widget's own.
    m_batch_current = -1;
    // Built before the tab strip is measured, which building would redo.
    EditorPane *current = current_tab();
    // Ends the deferral, which lays the tabs out once. Only after this does change_tab build the
    // pane of a tab that becomes current.
    tabs->set_opening_many(false);
    tabs->setVisible(true);
    update_title(current ? current->title() : QString());
    if (current)
        current->setFocus();
}

void Window::focus_tab(EditorPane *tab)
{
    tabs->setCurrentWidget(tab);
    tab->setFocus();
}

// The pane of the current tab, or nullptr when there is no tab or setup() has not run. Although
// const, it builds the pane if the tab was waiting.
EditorPane *Window::current_tab() const
{
    if (!tabs)
        return nullptr;
    // During a batch the tab added last counts as current, although the tab widget has not
    // switched to it yet.
    const int current = m_batch_current >= 0 ? m_batch_current : tabs->currentIndex();
    return current >= 0 ? tabs->pane(current) : nullptr;
}

int Window::tab_count() const
{
    return tabs ? tabs->count() : 0;
}

// Builds the pane of each waiting tab on the way, which undoes the saving of a batch. Use
// built_widgets() where waiting tabs do not matter, and tab_paths() where the paths are enough.
QList<EditorPane *> Window::widgets() const
{
    QList<EditorPane *> panes;
    for (int index = 0; index < tab_count(); ++index)
        panes << tabs->pane(index);
    return panes;
}

// Leaves waiting tabs out, so the list can be shorter than tab_count() and its positions are not
// tab indexes.
QList<EditorPane *> Window::built_widgets() const
{
    QList<EditorPane *> panes;
    for (int index = 0; index < tab_count(); ++index)
        if (EditorPane *built = tabs->built_pane(index))
            panes << built;
    return panes;
}

// One entry per tab in tab order, read without building panes. An untitled tab gives an empty
// string, so positions still match tab indexes.
QStringList Window::tab_paths() const
{
    QStringList paths;
    for (int index = 0; index < tab_count(); ++index)
        paths << tabs->tab_path(index);
    return paths;
}

// Looking at built panes is enough: text cannot have been edited in a tab whose pane does not
// exist yet.
bool Window::modified() const
{
    const QList<EditorPane *> panes = built_widgets();
    return std::any_of(panes.begin(), panes.end(),
                       [](const EditorPane *pane) { return pane->is_unsaved(); });
}

void Window::zoom_in()
{
    // Stops at the last size: with seven sizes, position 6 stays 6. The signal is sent even then,
    // with the same size again.
    zoom_position = std::min(zoom_position + 1, int(zooms.size()) - 1);
    emit _zoom_in(zooms.at(zoom_position));
}

void Window::zoom_out()
{
    zoom_position = std::max(zoom_position - 1, 0);
    emit _zoom_out(zooms.at(zoom_position));
}

// Applies the present zoom_position without moving it, for instance to widgets made since the last
// zoom. _zoom_in serves for this because it carries the size itself and not a step.
void Window::set_zoom()
{
    emit _zoom_in(zooms.at(zoom_position));
}

// Asks for a file to open; the result is empty if the user cancels. previous_folder is shared with
// get_save_path: choosing /work/demo/main.py here makes the next save dialog start in /work/demo.
// With allow_previous false, the dialog starts in `folder` and the remembered folder is neither
// used nor changed.
QString Window::get_load_path(const QString &folder, const QString &extensions, bool allow_previous)
{
    const QString start = allow_previous && previous_folder ? *previous_folder : folder;
    const QString path = QFileDialog::getOpenFileName(widget, _("Open file"), start, extensions);
    LOG_DEBUG(QStringLiteral("Getting load path: %1").arg(path));
    if (allow_previous)
        previous_folder = path.isEmpty() ? QString() : QFileInfo(path).path();
    return path;
}

QString Window::get_save_path(const QString &folder)
{
    const QString start = previous_folder ? *previous_folder : folder;
    // Passed by pointer as the filter selected at first. The dialog writes the user's choice back
    // into it, which is not used afterwards.
    QString selected = QStringLiteral("Python (*.py)");
    const QString path = QFileDialog::getSaveFileName(
        widget, _("Save file"), start, QStringLiteral("Python (*.py);;Other (*.*)"), &selected);
    previous_folder = path.isEmpty() ? QString() : QFileInfo(path).path();
    LOG_DEBUG(QStringLiteral("Getting save path: %1").arg(path));
    return path;
}

void Window::show_message(const QString &message, const QString &information, const QString &icon)
{
    QMessageBox box(this);
    box.setText(message);
    box.setWindowTitle(QStringLiteral("Tarn"));
    if (!information.isEmpty())
        box.setInformativeText(information);
    box.setIcon(message_icon(icon));
    LOG_DEBUG(message);
    LOG_DEBUG(information);
    box.exec();
}

// Asks what to do when the file on disk and the tab disagree. The standard buttons are given new
// texts, so callers must read the answer by role: Save means overwrite the file, Discard means
// reload it, Cancel means do neither.
QMessageBox::StandardButton Window::show_disk_conflict(const QString &message,
                                                       const QString &information)
{
    QMessageBox box(this);
    box.setText(message);
    box.setWindowTitle(_("Tarn"));
    box.setInformativeText(information);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.button(QMessageBox::Save)->setText(_("Overwrite"));
    box.button(QMessageBox::Discard)->setText(_("Reload from disk"));
    // The style's icon of a discard button is a trash can.
    box.button(QMessageBox::Discard)->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    // Both other choices lose one of the two texts, so Enter and Escape lead to Cancel.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    LOG_DEBUG(message);
    LOG_DEBUG(information);
    box.exec();
    // Whatever is not Save or Discard is turned into Cancel, so callers have three answers to
    // handle.
    const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
    return answer == QMessageBox::Save || answer == QMessageBox::Discard ? answer
                                                                         : QMessageBox::Cancel;
}

// Answers Ok or Cancel and nothing else. FileTabs::removeTab relies on this: it keeps the tab on
// Cancel and goes on to close it otherwise.
QMessageBox::StandardButton
Window::show_confirmation(const QString &message, const QString &information, const QString &icon)
{
    QMessageBox box(this);
    box.setText(message);
    box.setWindowTitle(_("Tarn"));
    if (!information.isEmpty())
        box.setInformativeText(information);
    box.setIcon(message_icon(icon));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    LOG_DEBUG(message);
    LOG_DEBUG(information);
    const int answer = box.exec();
    return answer == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

// An empty name, as when no tab is open, leaves the bare application title; "main.py" gives that
// title followed by " - main.py".
void Window::update_title(const QString &filename)
{
    setWindowTitle(filename.isEmpty() ? title : title + QStringLiteral(" - ") + filename);
}

// The fallback keeps the size calculations working when the platform reports no primary screen.
QSize Window::screen_size() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// Values left out default to 80 percent of the screen, centred. On 1920 by 1080 that is 1536 by
// 864 at position (192, 108). The order matters: the centring reads width() and height(), so
// resize has to come before move.
void Window::size_window(std::optional<int> x, std::optional<int> y, std::optional<int> w,
                         std::optional<int> h)
{
    const QSize screen = screen_size();
    resize(w.value_or(screen.width() * 8 / 10), h.value_or(screen.height() * 8 / 10));
    move(x.value_or((screen.width() - width()) / 2), y.value_or((screen.height() - height()) / 2));
}

// Switches the look of everything that exists now. The parameter hides the member of the same
// name, which is stored first because make_pane and the delayed icon in set_checker_icon read it
// later.
void Window::set_theme(const QString &theme)
{
    this->theme = theme;
    emit load_theme(theme);
    QString button_icon = QStringLiteral("theme");
    if (theme == QLatin1String("contrast"))
        button_icon = QStringLiteral("theme_day");
    else if (theme == QLatin1String("night"))
        button_icon = QStringLiteral("theme_contrast");
    const Theme &lexer_theme = theme_for_name(theme);
    // Waiting tabs need no update: make_pane applies the stored theme when it builds their panes.
    for (EditorPane *pane : built_widgets())
        pane->set_theme(lexer_theme);
    if (repl_pane)
        repl_pane->set_theme(theme);
#ifdef TARN_CHARTS
    if (plotter_pane)
        plotter_pane->set_theme(theme);
#endif
    button_bar->set_theme_icons(theme);
    tabs->set_theme_icons(theme);
    status_bar->set_theme_icons(theme);
    // value() gives nullptr when the current button bar has no such action, and then there is no
    // icon to change.
    if (QAction *button = button_bar->slot_map.value(QStringLiteral("theme")))
        button->setIcon(load_theme_icon(button_icon, theme));
}

// Shows the outcome of a check on its button for half a second, then puts the usual icon back.
void Window::set_checker_icon(const QString &icon)
{
    QAction *check = button_bar->slot_map.value(QStringLiteral("check"));
    if (!check)
        return;
    check->setIcon(load_theme_icon(icon, theme));
    // The bar's actions may be replaced within that half second, for example by a mode change, so
    // the timer holds a guarded pointer. It reads `theme` when it fires and so draws the icon in
    // the look of that moment.
    QPointer<QAction> button = check;
    QTimer::singleShot(500, this, [this, button] {
        if (button)
            button->setIcon(load_theme_icon(QStringLiteral("check.png"), theme));
    });
}

// Like annotate_code, show_annotations and toggle_comments, this acts on the current tab and does
// nothing when none is open.
void Window::reset_annotations()
{
    if (EditorPane *tab = current_tab())
        tab->reset_annotations();
}

void Window::annotate_code(const CheckFeedback &feedback, const QString &annotation_type)
{
    if (EditorPane *tab = current_tab())
        tab->annotate_code(feedback, annotation_type);
}

void Window::show_annotations()
{
    if (EditorPane *tab = current_tab())
        tab->show_annotations();
}

bool Window::highlight_text(const QString &target_text, bool regular_expression)
{
    EditorPane *tab = current_tab();
    if (!tab)
        return false;
    // Case-sensitive, not limited to whole words, wrapping and searching forward. No start
    // position is given, so the search begins at the caret and repeated calls step from match to
    // match.
    return tab->findFirst(target_text, regular_expression, true, false, true, true);
}

// Answers the number of replacements made. Without global_replace it replaces the next match after
// the caret, wrapping at the end, and answers 1, or 0 if nothing matched.
int Window::replace_text(const QString &target_text, const QString &replace, bool global_replace,
                         bool regular_expression)
{
    EditorPane *tab = current_tab();
    if (!tab)
        return 0;
    if (!global_replace) {
        if (!tab->findFirst(target_text, regular_expression, true, false, true, true))
            return 0;
        tab->replace(replace);
        return 1;
    }
    // Replace all runs without wrap-around from the start, as one step to
    // undo. An empty match (x*, ^) found right where the previous
    // replacement ended is skipped by searching again one character further
    // on, so the loop always ends.
    tab->beginUndoAction();
    bool found = tab->findFirst(target_text, regular_expression, true, false, false, true, 0, 0);
    int count = 0;
    // No position equals -1, so an empty match at the very start of the text is still replaced.
    long replaced_end = -1;
    while (found) {
        const long start = tab->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART);
        const long end = tab->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);
        // Example: replacing x* by "-" in "ab". The empty match at 0 is replaced, giving "-ab" and
        // replaced_end 1. The next search finds an empty match at 1, which is where that
        // replacement ended, so it is skipped and the search resumes at 2, behind the "a".
        if (start == end && start == replaced_end) {
            // Moves by a whole character and not by a byte, so the search cannot resume in the
            // middle of a multi-byte UTF-8 character. At the end of the document the position
            // stays the same, which ends the loop.
            const long next = tab->SendScintilla(QsciScintilla::SCI_POSITIONAFTER, start);
            if (next <= start)
                break;
            int line, index;
            // The positions above are byte offsets, while findFirst takes a line and an index
            // within it.
            tab->lineIndexFromPosition(int(next), &line, &index);
            found = tab->findFirst(target_text, regular_expression, true, false, false, true, line,
                                   index);
            // Nothing was replaced, so the count stays as it is; the new match goes through the
            // same test for emptiness.
            continue;
        }
        tab->replace(replace);
        ++count;
        // replace() leaves the caret behind the inserted text, so this is the end of the
        // replacement.
        replaced_end = tab->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
        found = tab->findNext();
    }
    // Has to be reached on every way out of the loop, or later edits would join the same undo
    // step. This is why the loop is left with break and not with return.
    tab->endUndoAction();
    return count;
}

void Window::toggle_comments()
{
    if (EditorPane *tab = current_tab())
        tab->toggle_comments();
}

void Window::change_mode(BaseMode &mode)
{
    button_bar->change_mode(mode);
    // Kept for tabs that are still waiting, whose panes read it when they are built.
    m_api = mode.api();
    for (EditorPane *pane : built_widgets())
        pane->set_api(m_api);
}

std::optional<QString> Window::select_mode(const ModeTable &modes, const QString &current_mode)
{
    ModeSelector selector(this);
    selector.setup(modes, current_mode);
    selector.exec();
    // The result of exec() is not examined; what get_mode() answers decides.
    return selector.get_mode();
}

// Answers nothing when the dialog is dismissed, which callers can tell apart from an accepted
// dialog with empty fields.
std::optional<Window::FindReplace> Window::show_find_replace(const QString &find,
                                                             const QString &replace,
                                                             bool global_replace,
                                                             bool regular_expression)
{
    FindReplaceDialog dialog(this);
    dialog.setup(find, replace, global_replace, regular_expression);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FindReplace{dialog.find(), dialog.replace(), dialog.replace_flag(),
                       dialog.regular_expression()};
}

std::optional<AdminSettings> Window::show_admin(const QString &log, const AdminSettings &settings,
                                                const QString &packages, BaseMode &mode)
{
    AdminDialog dialog(this);
    dialog.setup(log, settings, packages, mode);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.settings();
}

void Window::sync_packages(const QSet<QString> &to_remove, const QSet<QString> &to_add,
                           const QString &module_dir)
{
    PackageDialog dialog(this);
    dialog.setup(to_remove, to_add, module_dir);
    dialog.exec();
}

// Calls back every `duration` seconds; 5 becomes an interval of 5000 ms. It has a timer of its
// own, so set_timer and stop_timer do not affect it.
void Window::set_usb_checker(int duration, std::function<void()> callback)
{
    m_usb_checker = new QTimer(this);
    connect(m_usb_checker, &QTimer::timeout, this, std::move(callback));
    m_usb_checker->start(duration * 1000);
}

// At most one such timer runs at a time: setting a new one replaces the one before. `duration` is
// in seconds.
void Window::set_timer(int duration, std::function<void()> callback)
{
    stop_timer();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, std::move(callback));
    m_timer->start(duration * 1000);
}

void Window::stop_timer()
{
    if (m_timer) {
        m_timer->stop();
        // The callback may itself call stop_timer, while the timer is still emitting timeout.
        // Deleting it right here would destroy the sender and the running callback, so that waits
        // for the event loop.
        m_timer->deleteLater();
    }
    m_timer = nullptr;
}

// The handler gets no index when the shortcut is used, and the index under the mouse on a double
// click. Qt reports -1 for a double click beside the tabs, so the handler has to cope with that
// value.
void Window::connect_tab_rename(std::function<void(std::optional<int> tab_index)> handler,
                                const QString &shortcut)
{
    auto *key = new QShortcut(QKeySequence(shortcut), this);
    connect(key, &QShortcut::activated, this, [handler] { handler(std::nullopt); });
    connect(tabs, &QTabWidget::tabBarDoubleClicked, this, [handler](int index) { handler(index); });
}

void Window::connect_find_replace(std::function<void()> handler, const QString &shortcut)
{
    auto *key = new QShortcut(QKeySequence(shortcut), this);
    connect(key, &QShortcut::activated, this, std::move(handler));
}

void Window::connect_toggle_comments(std::function<void()> handler, const QString &shortcut)
{
    auto *key = new QShortcut(QKeySequence(shortcut), this);
    connect(key, &QShortcut::activated, this, std::move(handler));
}

// Opens the port and routes its data and errors to the window. The link is stored in `serial` only
// after open() has returned, so if open() throws, `serial` is left as it was.
void Window::open_serial_link(const QString &port)
{
    auto link = std::make_unique<SerialPort>();
    link->open(port);
    serial = std::move(link);
    connect(&serial->device(), &QSerialPort::readyRead, this, &Window::on_serial_read);
    connect(&serial->device(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) {
                // A pulled cable fails every read until the port is closed:
                // it is told once.
                const bool gone =
                    error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
                if (gone && !m_serial_failed) {
                    m_serial_failed = true;
                    emit serial_link_lost();
                }
            });
    // Lets a loss of this new link be reported again.
    m_serial_failed = false;
    // Created with the first link and kept for later ones. Its timeout calls on_serial_read to
    // fetch bytes that arrived while it was running.
    if (!m_serial_frame) {
        m_serial_frame = new QTimer(this);
        m_serial_frame->setSingleShot(true);
        m_serial_frame->setInterval(SERIAL_FRAME_MS);
        connect(m_serial_frame, &QTimer::timeout, this, &Window::on_serial_read);
    }
}

void Window::close_serial_link()
{
    serial.reset();
}

// Closes the port but keeps the link object, unlike close_serial_link. The REPL pane holds a
// pointer to its device and the signal connections hang on it, so both survive until
// resume_serial_link.
void Window::suspend_serial_link()
{
    if (serial)
        serial->close();
}

// Reopens a suspended link, possibly on another port. Does nothing if there is no link or it is
// already open. The old error is cleared and the failure flag reset, so that a new loss is
// reported.
void Window::resume_serial_link(const QString &port)
{
    if (serial && !serial->is_open()) {
        serial->device().clearError();
        serial->open(port);
        m_serial_failed = false;
    }
}

// Runs for readyRead and for the frame timer's timeout. Bytes arriving at 0 ms are passed on at
// once; those arriving at 5 and 9 ms stay in the port's buffer and go out together when the timer
// ends at 16 ms. If the buffer is empty then, the timer is not restarted and the next bytes go out
// without delay.
void Window::on_serial_read()
{
    if (!serial || !serial->is_open() || m_serial_frame->isActive())
        return;
    QByteArray data = serial->device().readAll();
    if (data.isEmpty())
        return;
    m_serial_frame->start();
    // A program that Run types follows the board's answers, and its output is
    // set apart from them for every pane.
    if (repl_pane)
        data = repl_pane->follow_run(data);
    emit data_received(data);
}

namespace {

// A dock for a device pane: movable, neither closable nor floating.
QDockWidget *device_dock(const QString &title, QWidget *pane, QWidget *parent)
{
    auto *dock = new QDockWidget(title, parent);
    // The dock becomes the pane's parent, so deleting the dock deletes the pane too. The remove
    // methods depend on this and delete the dock alone.
    dock->setWidget(pane);
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    dock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea |
                          Qt::RightDockWidgetArea);
    return dock;
}

} // namespace

void Window::add_vornel_repl(const QString &port, const QString &name, bool force_interrupt)
{
    if (!serial) {
        open_serial_link(port);
        // Applies only if the link was opened just now: when the plotter already has it open, the
        // running program is not disturbed. The two bytes are Ctrl-B, which leaves MicroPython's
        // raw REPL, and Ctrl-C, which interrupts the program.
        if (force_interrupt) {
            serial->device().write("\x02");
            serial->device().write("\x03");
        }
    }
    auto *pane = new VornelREPLPane(&serial->device(), theme);
    // remove_repl cuts this connection again, by naming this signal and pane.
    connect(this, &Window::data_received, pane, &VornelREPLPane::process_bytes);
    add_repl(pane, name);
}

void Window::add_repl(MicroPythonREPLPane *pane, const QString &name)
{
    repl_pane = pane;
    repl = device_dock(format(_("{} REPL"), {name}), pane, this);
    // The zoom sets the pane's font, and so its minimum size.
    connect_zoom(pane);
    addDockWidget(Qt::BottomDockWidgetArea, repl);
    arrange_device_docks(repl);
    pane->set_theme(theme);
    pane->setFocus();
}

// Sizes the docks after `added` has been inserted. `repl` or `plotter` must already point to it
// when the delayed call runs, or the dock is taken for a removed one and nothing is resized.
void Window::arrange_device_docks(QDockWidget *added)
{
    // A new dock gets its place when the layout runs on the event loop: sized
    // before, it would lose that size.
    QTimer::singleShot(0, this, [this, dock = QPointer<QDockWidget>(added)] {
        // Removed meanwhile.
        if (!dock || (dock != repl && dock != plotter))
            return;
        if (dockWidgetArea(dock) == Qt::BottomDockWidgetArea) {
            // The bottom takes a share of the room below the button bar, and
            // never less than what each pane there needs.
            int height = (this->height() - button_bar->height() - status_bar->height()) *
                         DEVICE_DOCK_SHARE / 100;
            // Example: a window 800 high with bars of 60 and 20 leaves 720, and 45 percent of that
            // is 324. If one pane there needs at least 350, the height becomes 350.
            for (QDockWidget *pane_dock : {repl.data(), plotter.data()})
                if (pane_dock && dockWidgetArea(pane_dock) == Qt::BottomDockWidgetArea)
                    height = std::max(height, pane_dock->minimumSizeHint().height());
            resizeDocks({dock}, {height}, Qt::Vertical);
        }
        // The width is shared equally only if both docks exist and lie in the same area.
        if (!repl || !plotter || dockWidgetArea(repl) != dockWidgetArea(plotter))
            return;
        const int half = width() / 2;
        resizeDocks({repl, plotter}, {half, half}, Qt::Horizontal);
    });
}

void Window::remove_repl()
{
    if (!repl)
        return;
    // The pane may be drawing a chunk further up the stack: it stops
    // receiving now and is deleted once control is back in the event loop.
    if (repl_pane)
        disconnect(this, &Window::data_received, repl_pane, nullptr);
    repl_pane = nullptr;
    removeDockWidget(repl);
    repl->deleteLater();
    repl = nullptr;
    // The plotter may still be reading from the link, so it is closed only when that is gone too.
    if (!plotter)
        close_serial_link();
}

#ifdef TARN_CHARTS
void Window::add_micropython_plotter(const QString &port, const QString &name, BaseMode &mode)
{
    if (!serial)
        open_serial_link(port);
    auto *pane = new PlotterPane;
    // The connection is kept so that remove_plotter can cut exactly this feed.
    m_plotter_feed = connect(this, &Window::data_received, pane, &PlotterPane::process_bytes);
    // Queued, so that the panes are removed after the pane's own call returns.
    connect(pane, &PlotterPane::data_flood, &mode, &BaseMode::on_data_flood, Qt::QueuedConnection);
    add_plotter(pane, name);
}

void Window::add_plotter(PlotterPane *pane, const QString &name)
{
    // Both members are set before arrange_device_docks, whose delayed call compares the dock with
    // `plotter`.
    plotter_pane = pane;
    plotter = device_dock(format(_("{} Plotter"), {name}), pane, this);
    addDockWidget(Qt::BottomDockWidgetArea, plotter);
    arrange_device_docks(plotter);
    pane->set_theme(theme);
    pane->setFocus();
}
#endif

void Window::remove_plotter()
{
    if (!plotter)
        return;
    // The pane lives on until the event loop deletes its dock, so it is cut off from the data now.
    disconnect(m_plotter_feed);
    plotter_pane = nullptr;
    removeDockWidget(plotter);
    plotter->deleteLater();
    plotter = nullptr;
    // The counterpart of the check in remove_repl: the link stays open while the REPL is there.
    if (!repl)
        close_serial_link();
}

// Adds the file dock and wires it to the manager in both directions. Requests such as put, get,
// delete and list go from the two file views to the manager; its results, failures and progress
// come back to the views or to the pane around them.
VornelFileSystemPane *Window::add_vornel_filesystem(const QString &home,
                                                    VornelFileManager &file_manager)
{
    fs_pane = new VornelFileSystemPane(home);
    connect(fs_pane, &VornelFileSystemPane::open_file, this, &Window::open_file);
    fs = new QDockWidget(_("Filesystem on ") + _("Vornel"), this);
    fs->setWidget(fs_pane);
    fs->setFeatures(QDockWidget::DockWidgetMovable);
    fs->setAllowedAreas(Qt::BottomDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, fs);
    fs_pane->setFocus();

    // The file manager lives on its worker thread: these connections queue.
    MicroPythonDeviceFileTree *tree = fs_pane->vornel_fs;
    VornelLocalFileList *local = fs_pane->local_fs;
    VornelFileManager *manager = &file_manager;
    connect(manager, &FileManager::on_list_files, fs_pane, &VornelFileSystemPane::on_tree);
    // put is overloaded in the manager, so the version taking two strings has to be named
    // explicitly.
    connect(tree, &MicroPythonDeviceFileTree::put, manager,
            qOverload<const QString &, const QString &>(&VornelFileManager::put));
    connect(tree, &MicroPythonDeviceFileTree::delete_file, manager, &FileManager::delete_file);
    connect(tree, &TarnFileTree::list_files, manager, &VornelFileManager::tree);
    connect(local, &LocalFileList::get, manager, &FileManager::get);
    connect(local, &TarnFileList::list_files, manager, &VornelFileManager::tree);
    connect(manager, &FileManager::on_put_file, tree, &MicroPythonDeviceFileTree::on_put);
    connect(manager, &FileManager::on_delete_file, tree, &MicroPythonDeviceFileTree::on_delete);
    connect(manager, &FileManager::on_get_file, local, &LocalFileList::on_get);
    connect(manager, &FileManager::on_list_fail, fs_pane, &VornelFileSystemPane::on_tree_fail);
    connect(manager, &FileManager::on_put_fail, fs_pane, &VornelFileSystemPane::on_put_fail);
    connect(manager, &FileManager::on_put_full, fs_pane, &VornelFileSystemPane::on_put_full);
    connect(tree, &MicroPythonDeviceFileTree::replace, manager, &VornelFileManager::replace);
    connect(manager, &FileManager::on_delete_fail, fs_pane, &VornelFileSystemPane::on_delete_fail);
    connect(manager, &FileManager::on_get_fail, fs_pane, &VornelFileSystemPane::on_get_fail);
    connect(manager, &FileManager::on_put_unchanged, fs_pane,
            &VornelFileSystemPane::on_put_unchanged);
    connect(manager, &FileManager::on_progress, fs_pane, &VornelFileSystemPane::on_progress);
    connect(manager, &FileManager::on_board_lost, fs_pane, &VornelFileSystemPane::disable);

    connect_zoom(fs_pane.data());
    return fs_pane;
}

// Needs no disconnecting: Qt drops the connections to the file manager when the dock's deletion
// destroys the pane and its views.
void Window::remove_filesystem()
{
    if (!fs)
        return;
    fs_pane = nullptr;
    removeDockWidget(fs);
    fs->deleteLater();
    fs = nullptr;
}

// The handler takes over closing entirely: QMainWindow's own handling is then skipped, so
// accepting or ignoring the event is up to the handler.
void Window::set_close_handler(std::function<void(QCloseEvent *)> handler)
{
    m_close_handler = std::move(handler);
}

void Window::wheelEvent(QWheelEvent *event)
{
    // An exact comparison: Ctrl together with another modifier does not zoom.
    if (event->modifiers() != Qt::ControlModifier)
        return;
    // Through the buttons' command, as the keys go, so that the zoom is
    // recorded like any other.
    const bool in = event->angleDelta().y() > 0;
    // Falls back to zooming directly when there is no button bar or it has no zoom action.
    if (QAction *button = button_bar ? button_bar->slot_map.value(in ? QStringLiteral("zoom-in")
                                                                     : QStringLiteral("zoom-out"))
                                     : nullptr)
        button->trigger();
    else if (in)
        zoom_in();
    else
        zoom_out();
    event->ignore();
}

void Window::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Qt can deliver a resize before setup() has made the button bar, hence the check.
    if (button_bar)
        button_bar->set_responsive_mode(width(), height());
}

void Window::closeEvent(QCloseEvent *event)
{
    if (m_close_handler)
        m_close_handler(event);
    else
        QMainWindow::closeEvent(event);
}

} // namespace tarn
