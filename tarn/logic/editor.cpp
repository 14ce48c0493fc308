/*
 * Runs the editor's life from start to exit behind the main window. The constructor makes the data
 * folders, setup takes the table of modes and fills the workspace, and restore_session then loads
 * the saved settings and tabs and enters a mode, so the calls must come in that order. While it
 * runs, the window's buttons and timers call back into change_mode, check_usb and the other
 * handlers, which share the mode key, the mode table, the theme and the find settings. On quit the
 * same settings and the open paths go back into the session file.
 */
#include "logic/editor.h"

#include "error.h"
#include "i18n.h"
#include "interface/button_bar.h"
#include "interface/editor_pane.h"
#include "interface/main_window.h"
#include "interface/status_bar.h"
#include "log.h"
#include "logic/admin_files.h"
#include "logic/background_save.h"
#include "logic/python_tools.h"
#include "logic/recovery.h"
#include "logic/session.h"
#include "modes/base_mode.h"
#include "paths.h"
#include "resources.h"
#include "version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace tarn {

// The tips for the status bar, of which restore_session shows a random one when it recovered no
// unsaved work. N_ only marks a text for the translation catalogue; the translation itself happens
// when the tip is shown, so the entries here must stay the untranslated literals.
const std::vector<const char *> MOTD{
    N_("Hello, World!"),
    N_("Google, Facebook, NASA, Pixar, Disney and many more use Python."),
    N_("Programming is a form of magic. Learn to cast the right spells with code and you'll be a "
       "wizard."),
    N_("REPL stands for read, evaluate, print, loop. It's a fun way to talk to your computer! :-)"),
    N_("Be brave, break things, learn and have fun!"),
    N_("Make your software both useful AND fun. Empower your users."),
    N_("For the Zen of Python: import this"),
    N_("Diversity promotes creativity."),
    N_("An open mind, spirit of adventure and respect for diversity are key."),
    N_("Don't worry if it doesn't work. Learn the lesson, fix it and try again! :-)"),
    N_("Coding is collaboration."),
    N_("Compliment and amplify the good things with code."),
    N_("In theory, theory and practice are the same. In practice, they're not. ;-)"),
    N_("Debugging is twice as hard as writing the code in the first place."),
    N_("It's fun to program."),
    N_("Programming has more to do with problem solving than writing code."),
    N_("Start with your users' needs."),
    N_("Try to see things from your users' point of view."),
    N_("Put yourself in your users' shoes."),
    N_("Explaining a programming problem to a friend often reveals the solution. :-)"),
    N_("If you don't know, ask. Nobody to ask? Just look it up."),
    N_("Complexity is the enemy. KISS - keep it simple, stupid!"),
    N_("Beautiful is better than ugly."),
    N_("Explicit is better than implicit."),
    N_("Simple is better than complex. Complex is better than complicated."),
    N_("Flat is better than nested."),
    N_("Sparse is better than dense."),
    N_("Readability counts."),
    N_("Special cases aren't special enough to break the rules. Although practicality beats "
       "purity."),
    N_("Errors should never pass silently. Unless explicitly silenced."),
    N_("In the face of ambiguity, refuse the temptation to guess."),
    N_("There should be one-- and preferably only one --obvious way to do it."),
    N_("Now is better than never. Although never is often better than *right* now."),
    N_("If the implementation is hard to explain, it's a bad idea."),
    N_("If the implementation is easy to explain, it may be a good idea."),
    N_("Namespaces are one honking great idea -- let's do more of those!"),
    N_("To understand what recursion is, you must first understand recursion."),
    N_("Algorithm: a word used by programmers when they don't want to explain what they did."),
    N_("Programmers count from zero."),
    N_("Simplicity is the ultimate sophistication."),
    N_("A good programmer is humble."),
    N_("A good programmer is playful."),
    N_("A good programmer learns to learn."),
    N_("A good programmer thinks beyond the obvious."),
    N_("A good programmer promotes simplicity."),
    N_("A good programmer avoids complexity."),
    N_("A good programmer is patient."),
    N_("A good programmer asks questions."),
    N_("A good programmer is willing to say, 'I don't know'."),
    N_("Wisest are they that know they know nothing."),
};

namespace {

// Opens many tabs without showing each in turn.
class TabBatch
{
public:
    // Batch mode lasts exactly as long as this object, so keep it in the scope that opens the
    // tabs.
    explicit TabBatch(Window &view) : m_view(view) { m_view.batch_tab_opening(true); }
    // Ending the batch in the destructor covers the case where loading a file throws: the window
    // still leaves batch mode.
    ~TabBatch() { m_view.batch_tab_opening(false); }
    // A copy would end the batch a second time, and too early, when the first of the two objects
    // is destroyed.
    TabBatch(const TabBatch &) = delete;
    TabBatch &operator=(const TabBatch &) = delete;

private:
    // A reference, so the window must outlive the batch.
    Window &m_view;
};

// File names under the pygamezero/ resources. setup copies them into a new images folder under the
// same names, and a name without a resource behind it makes copy_file throw there.
const QStringList DEFAULT_IMAGES{"alien.png", "alien_hurt.png", "cat1.png", "cat2.png",
                                 "cat3.png",  "cat4.png",       "splat.png"};
const QStringList DEFAULT_SOUNDS{"eep.wav",   "meow1.wav", "meow2.wav",
                                 "meow3.wav", "meow4.wav", "splat.wav"};

// How often the tabs with unsaved work are copied to the recovery folder, in ms.
constexpr int RECOVERY_INTERVAL_MS = 2000;

// The online help lives on the project's web site.
constexpr char HELP_HOST[] = "https://tarn-editor.org";

// Creates the folder together with missing parents. A folder that exists already counts as
// success, while a plain file of that name makes mkpath fail and so throws.
void make_directory(const QString &path)
{
    if (QDir(path).exists())
        return;
    LOG_DEBUG(format(QStringLiteral("Creating directory: {}"), {path}));
    if (!QDir().mkpath(path))
        throw Error(format(QStringLiteral("Could not create directory: {}"), {path}));
}

// QFile::copy never overwrites, so a target that exists already is reported as an error just like
// an unreadable source. The callers here copy into folders they have just created.
void copy_file(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to))
        throw Error(format(QStringLiteral("Could not copy {} to {}"), {from, to}));
}

// Copies the folder recursively, making each target folder before its contents. Throws at the
// first failure and leaves behind what was copied up to then.
void copy_tree(const QString &from, const QString &to)
{
    make_directory(to);
    const QDir source(from);
    if (!source.exists())
        throw Error(format(QStringLiteral("Missing default asset: {}"), {from}));
    // Without QDir::NoDotAndDotDot the recursion would enter "." and never end. Hidden entries are
    // not listed, since QDir::Hidden is not among the filters.
    for (const QFileInfo &entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copy_tree(entry.filePath(), target);
        else
            copy_file(entry.filePath(), target);
    }
}

} // namespace

// Needs no modes yet: it prepares folders and connections only. The recovery timer gets its
// interval and its slot here but is not started until setup has the modes.
Editor::Editor(Window &view)
    : view(view), m_python_tools(std::make_unique<PythonTools>()),
      m_background_save(std::make_unique<BackgroundSave>()),
      m_recovery(std::make_unique<Recovery>(
          QDir(data_locations().data_dir).filePath(QStringLiteral("recovery")))),
      m_recovery_timer(std::make_unique<QTimer>())
{
    LOG_INFO(QStringLiteral("Setting up editor."));
    const DataLocations &locations = data_locations();
    // Without its data folder the editor still edits; only the session and
    // the desktop packages are not kept.
    for (const QString &folder : {locations.data_dir, locations.module_dir}) {
        // The try block sits inside the loop so that a failure on the first folder does not keep
        // the second from being made.
        try {
            make_directory(folder);
        } catch (const Error &error) {
            LOG_WARNING(error.message());
        }
    }
    LOG_INFO(format(QStringLiteral("Settings path: {}"), {get_settings_path()}));
    LOG_INFO(format(QStringLiteral("Session path: {}"), {get_session_path()}));
    LOG_INFO(format(QStringLiteral("Log directory: {}"), {locations.log_dir}));
    LOG_INFO(format(QStringLiteral("Data directory: {}"), {locations.data_dir}));
    connect(&view, &Window::open_file, this, &Editor::direct_load);
    m_recovery_timer->setInterval(RECOVERY_INTERVAL_MS);
    connect(m_recovery_timer.get(), &QTimer::timeout, this, &Editor::keep_recovery_copies);
}

// Defined here and not in the class, because destroying the unique_ptr members needs the complete
// types that this file includes.
Editor::~Editor() = default;

// The mode is looked up by key on each call, so the reference is to whatever mode is current at
// that moment. Throws when the key is not in the table, which is why apply_session replaces
// unknown names before they get here.
BaseMode &Editor::current_mode() const
{
    return *modes.at(mode);
}

// Must run before change_mode or restore_session, as both look modes up in the table. Errors from
// making or filling the workspace are not caught here, unlike those in the constructor, and reach
// the caller.
void Editor::setup(ModeTable modes)
{
    // The parameter hides the member of the same name and is moved from here, so the rest of the
    // method has to say this->modes.
    this->modes = std::move(modes);
    QStringList keys;
    for (const auto &entry : this->modes)
        keys << entry.first;
    LOG_INFO(format(QStringLiteral("Available modes: {}"), {keys.join(QStringLiteral(", "))}));

    // The workspace folder is that of the "vornel" mode, whichever mode is entered later. A table
    // without that key throws here.
    const QString workspace = this->modes.at(QStringLiteral("vornel"))->workspace_dir();
    make_directory(workspace);
    const QDir folder(workspace);
    // Fills a folder only when it creates it. A user who deleted or changed some of the default
    // images keeps it that way at the next start, whereas deleting the whole images folder brings
    // the defaults back.
    const auto prepare = [&folder](const QString &name,
                                   const std::function<void(const QString &)> &fill) {
        const QString path = folder.filePath(name);
        if (QDir(path).exists())
            return;
        make_directory(path);
        fill(path);
    };
    const auto copy_assets = [](const QStringList &names) {
        // The list is captured by value because the returned function outlives this call and its
        // reference parameter.
        return [names](const QString &target) {
            for (const QString &name : names)
                copy_file(tarn::path(name, QStringLiteral("pygamezero/")),
                          QDir(target).filePath(name));
        };
    };
    const auto nothing = [](const QString &) {};
    prepare(QStringLiteral("images"), copy_assets(DEFAULT_IMAGES));
    prepare(QStringLiteral("fonts"), nothing);
    prepare(QStringLiteral("sounds"), copy_assets(DEFAULT_SOUNDS));
    prepare(QStringLiteral("music"), nothing);
    prepare(QStringLiteral("templates"), [](const QString &target) {
        copy_tree(tarn::path(QStringLiteral("templates"), QStringLiteral("web/")), target);
    });
    prepare(QStringLiteral("static"), [](const QString &target) {
        copy_tree(tarn::path(QStringLiteral("static"), QStringLiteral("web/")), target);
    });
    prepare(QStringLiteral("vornel"), nothing);

    view.set_usb_checker(1, [this] { check_usb(); });
    m_recovery_timer->start();
}

// Leaves the old mode, enters the new one and rewires the buttons, the autosave timer and the
// status bar. It does the full work even when new_mode is the current mode; restore_session relies
// on that and passes the member mode itself.
void Editor::change_mode(const QString &new_mode)
{
    // Uses find and not current_mode(), so a current key that is missing from the table means
    // there is nothing to leave, instead of an exception.
    if (const auto leaving = modes.find(mode); leaving != modes.end()) {
        leaving->second->remove_repl();
        leaving->second->remove_fs();
        // An unset plotter value counts as having no plotter to remove.
        if (leaving->second->plotter.value_or(false))
            leaving->second->remove_plotter();
    }
    // Must be set before current_mode() is called, which reads it, and after the old mode's panes
    // were removed above, which needed the old key.
    mode = new_mode;
    BaseMode &current = current_mode();
    view.change_mode(current);

    // The buttons in bar order: the fixed ones around the mode's own.
    const auto command = [this](void (Editor::*method)()) {
        // The handlers of an Action take a bool that these methods have no use for, so the wrapper
        // drops it.
        return [this, method](bool) { (this->*method)(); };
    };
    const std::vector<Action> leading{
        {QStringLiteral("modes"),
         {},
         {},
         command(&Editor::select_mode),
         QStringLiteral("Ctrl+Shift+M")},
        {QStringLiteral("new"), {}, {}, command(&Editor::new_tab), QStringLiteral("Ctrl+N")},
        {QStringLiteral("load"), {}, {}, command(&Editor::load), QStringLiteral("Ctrl+O")},
        {QStringLiteral("save"), {}, {}, command(&Editor::save), QStringLiteral("Ctrl+S")},
    };
    // quit has a lambda of its own because it takes a close event, so its address does not fit the
    // parameterless method pointer that command expects.
    const std::vector<Action> trailing{
        {QStringLiteral("zoom-in"), {}, {}, command(&Editor::zoom_in), QStringLiteral("Ctrl++")},
        {QStringLiteral("zoom-out"), {}, {}, command(&Editor::zoom_out), QStringLiteral("Ctrl+-")},
        {QStringLiteral("theme"), {}, {}, command(&Editor::toggle_theme), QStringLiteral("F1")},
        {QStringLiteral("check"), {}, {}, command(&Editor::check_code), QStringLiteral("F2")},
        {QStringLiteral("tidy"), {}, {}, command(&Editor::tidy_code), QStringLiteral("F10")},
        {QStringLiteral("help"), {}, {}, command(&Editor::show_help), QStringLiteral("Ctrl+H")},
        {QStringLiteral("quit"), {}, {}, [this](bool) { quit(); }, QStringLiteral("Ctrl+Q")},
    };
    ButtonBar &bar = *view.button_bar;
    const std::vector<Action> mode_actions = current.actions();
    // The order of the groups is the order in which the handlers are connected: fixed ones, the
    // mode's own, then the remaining fixed ones.
    for (const std::vector<Action> *group : {&leading, &mode_actions, &trailing})
        for (const Action &action : *group)
            bar.connect(action.name, action.handler, action.shortcut);

    view.status_bar->set_mode(current.name());
    LOG_INFO(format(QStringLiteral("Workspace directory: {}"), {current.workspace_dir()}));
    current_path.clear();
    // A mode with a save_timeout of zero or less does not autosave, and the timer of the previous
    // mode must then be stopped or it would go on firing.
    if (current.save_timeout > 0)
        view.set_timer(current.save_timeout, [this] { autosave(); });
    else
        view.stop_timer();
    // Breakpoints survive a change to a debugger or to a mode that has one, so they are still
    // there when debugging starts. For other modes the handles and the annotations are cleared
    // from the tabs.
    if (!current.is_debugger && !current.has_debugger) {
        for (EditorPane *tab : view.built_widgets()) {
            tab->breakpoint_handles.clear();
            tab->reset_annotations();
        }
    }
    show_status_message(format(_("Changed to {} mode."), {current.name()}));
}

// Does nothing in a debugger mode, which therefore cannot be left through this dialog.
void Editor::select_mode()
{
    if (current_mode().is_debugger)
        return;
    QStringList keys;
    for (const auto &entry : modes)
        keys << entry.first;
    LOG_INFO(
        format(QStringLiteral("Showing available modes: {}"), {keys.join(QStringLiteral(", "))}));
    // check_usb can run from its timer while the dialog is open. This flag keeps it from asking
    // its own question about changing the mode at the same time.
    selecting_mode = true;
    const std::optional<QString> chosen = view.select_mode(modes, mode);
    selecting_mode = false;
    // No value means that no mode was chosen. Choosing the current mode again is ignored too, so
    // its panes are not torn down for nothing.
    if (chosen && *chosen != mode) {
        LOG_INFO(format(QStringLiteral("New mode selected: {}"), {*chosen}));
        change_mode(*chosen);
    }
}

// Polls each mode for a device, announces those not seen at the last poll and may offer to change
// to the matching mode. A device is known by the pair of mode key and the first part of what
// find_device returns.
void Editor::check_usb()
{
    std::vector<std::pair<QString, QString>> devices;
    QSet<QString> device_types;
    for (const auto &[key, candidate] : modes) {
        if (const auto device = candidate->find_device(false)) {
            devices.emplace_back(key, device->first);
            device_types.insert(key);
        }
    }
    const QSet<std::pair<QString, QString>> seen(devices.begin(), devices.end());
    // Forgets devices that are no longer found, so that one which is unplugged and plugged in
    // again is announced again.
    connected_devices.intersect(seen);
    for (const auto &device : devices) {
        if (connected_devices.contains(device))
            continue;
        // Recorded before the question below is shown: if the check runs again while that dialog
        // is open, the device is already known and is not announced twice.
        connected_devices.insert(device);
        BaseMode &device_mode = *modes.at(device.first);
        const QString text = format(_("Detected new {} device."), {device_mode.name()});
        show_status_message(text);
        // Asks only when the devices found point to a single mode. device_types also counts
        // devices known from before: with one of mode A still connected, a new one of mode B gives
        // size 2, so it is announced but no question follows.
        if (device_types.size() == 1 && device.first != mode && !selecting_mode) {
            const QString question =
                format(_("Would you like to change Tarn to the {} mode?"), {device_mode.name()});
            if (view.show_confirmation(text, question, QStringLiteral("Question")) ==
                QMessageBox::Ok)
                change_mode(device.first);
        }
    }
}

// The duration is in seconds and the status bar gets milliseconds: 10 becomes 10000.
void Editor::show_status_message(const QString &message, int duration)
{
    view.status_bar->set_message(message, duration * 1000);
}

// Cycles from day to night to contrast and back to day. An unknown theme name, such as one read
// from a session, also leads to day.
void Editor::toggle_theme()
{
    if (theme == QLatin1String("day"))
        theme = QStringLiteral("night");
    else if (theme == QLatin1String("night"))
        theme = QStringLiteral("contrast");
    else
        theme = QStringLiteral("day");
    LOG_INFO(format(QStringLiteral("Toggle theme to: {}"), {theme}));
    view.set_theme(theme);
}

// Joins host, two-letter language and the first two parts of the version. With locale "de_DE" and
// version "1.2.3" the path is /de/help/1.2; with locale "C" it is /en/help/1.2.
QString Editor::help_address(const QString &locale_name)
{
    // The C and POSIX locales name no language: their texts are English.
    const bool no_language = locale_name.isEmpty() || locale_name == QLatin1String("C") ||
                             locale_name.startsWith(QLatin1String("POSIX"));
    const QString language = no_language ? QStringLiteral("en") : locale_name.left(2);
    const QString version = QString::fromLatin1(BASE_VERSION).section(QLatin1Char('.'), 0, 1);
    return QString::fromLatin1(HELP_HOST) + QLatin1Char('/') + language + QStringLiteral("/help/") +
           version;
}

QString Editor::firmware_address(const QString &locale_name)
{
    // The C and POSIX locales name no language: the English page serves them.
    static const QRegularExpression language_code(QStringLiteral("\\A[a-z]{2}\\z"));
    // "de_DE" gives "de", which matches. "C" stays one letter and "POSIX" gives the upper-case
    // "PO", so both fail the pattern and fall back to "en", as does an empty name.
    const QString language = locale_name.left(2);
    return QString::fromLatin1(HELP_HOST) + QLatin1Char('/') +
           (language_code.match(language).hasMatch() ? language : QStringLiteral("en")) +
           QStringLiteral("/firmware/vornel");
}

void Editor::show_help()
{
    const QString address = help_address(QLocale::system().name());
    LOG_INFO(QStringLiteral("Showing help at '%1'.").arg(address));
    QDesktopServices::openUrl(QUrl(address));
}

// One dialog serves both jobs: with a replacement text it replaces, with an empty one it only
// highlights the matches. An empty replacement therefore does not delete what was found.
void Editor::find_replace()
{
    const auto answer = view.show_find_replace(find, replace, global_replace, regular_expression);
    if (!answer)
        return;
    // The answers are stored before they are checked, so the next dialog starts from them even
    // after an empty search. A dismissed dialog leaves the earlier values alone.
    find = answer->find;
    replace = answer->replace;
    global_replace = answer->global_replace;
    regular_expression = answer->regular_expression;
    if (find.isEmpty()) {
        view.show_message(_("You must provide something to find."),
                          _("Please try again, this time with something in the find box."));
        return;
    }
    if (!replace.isEmpty()) {
        const int replaced = view.replace_text(find, replace, global_replace, regular_expression);
        if (replaced == 1)
            show_status_message(format(_("Replaced \"{}\" with \"{}\"."), {find, replace}));
        else if (replaced > 1)
            show_status_message(format(_("Replaced {} matches of \"{}\" with \"{}\"."),
                                       {QString::number(replaced), find, replace}));
        else
            show_status_message(format(_("Could not find \"{}\"."), {find}));
        return;
    }
    if (view.highlight_text(find, regular_expression))
        show_status_message(format(_("Highlighting matches for \"{}\"."), {find}));
    else
        show_status_message(format(_("Could not find \"{}\"."), {find}));
}

void Editor::toggle_comments()
{
    view.toggle_comments();
}

void Editor::debug_toggle_breakpoint(int, int, Qt::KeyboardModifiers) {}

// Restores the last session, opens the files of the command line, then brings back recovered tabs.
// setup must have run. A missing or unreadable session file is not fatal: the window gets its
// default size and the current settings stay.
void Editor::restore_session(const QStringList &paths)
{
    const QString session_path = get_session_path();
    // Gives the window a working mode before tabs are loaded. apply_session may then change the
    // member mode without entering it, which the second call further down makes up for.
    change_mode(mode);
    QFile file(session_path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(format(QStringLiteral("Could not open session file {}: {}"),
                         {session_path, file.errorString()}));
        view.size_window();
    } else if (const std::optional<Session> session = parse_session(file.readAll()); !session) {
        LOG_ERROR(format(QStringLiteral("Settings file {} could not be parsed."), {session_path}));
        view.size_window();
    } else {
        LOG_INFO(format(QStringLiteral("Restoring session from: {}"), {session_path}));
        apply_session(*session, paths);
    }
    if (!paths.isEmpty())
        load_cli(paths);
    // Comes after the session and the command line so that the files are open already when the
    // unsaved work is restored.
    const int recovered = restore_recovered_tabs();
    // Enters the mode the session named. It shows a status message of its own, so it has to come
    // before the recovery message or the tip, which would otherwise be replaced at once.
    change_mode(mode);
    view.set_theme(theme);
    if (recovered == 1) {
        show_status_message(_("Recovered the unsaved work of 1 tab from the last run."), 10);
    } else if (recovered > 1) {
        show_status_message(format(_("Recovered the unsaved work of {} tabs from the last run."),
                                   {QString::number(recovered)}),
                            10);
    } else {
        // bounded excludes its upper limit, so the index runs from 0 to size - 1. The list must
        // not be empty.
        const char *tip = MOTD.at(QRandomGenerator::global()->bounded(int(MOTD.size())));
        show_status_message(_(tip), 10);
    }
    // Checked last, when the session, the command line and the recovery have each had their chance
    // to open a tab.
    if (view.tab_count() == 0) {
        BaseMode &current = current_mode();
        EditorPane *tab =
            view.add_tab(QString(), current.code_template + NEWLINE, current.api(), NEWLINE);
        // Lines count from zero: in a text of three lines the last is 2. The cursor goes to its
        // end, ready for typing after the template.
        const int last_line = tab->lines() - 1;
        tab->setCursorPosition(last_line, tab->text(last_line).size());
        LOG_INFO(QStringLiteral("Starting with blank file."));
    }
}

// Copies the saved values into the editor. For most settings an absent value leaves the current
// one as it is. The mode is only stored here; entering it and showing the theme is left to
// restore_session.
void Editor::apply_session(const Session &session, const QStringList &paths)
{
    if (session.theme)
        theme = *session.theme;
    // The session may name a mode this run does not have. Falling back to "vornel", which setup
    // requires, keeps current_mode() from throwing.
    if (session.mode)
        mode = modes.count(*session.mode) ? *session.mode : QStringLiteral("vornel");
    if (session.paths) {
        // Both lists are made absolute before they are compared, so a file given as a relative
        // path on the command line is still recognised. It is skipped here because load_cli opens
        // it afterwards.
        const QStringList command_line = abspath(paths);
        const TabBatch batch(view);
        for (const QString &path : abspath(*session.paths))
            if (!command_line.contains(path))
                direct_load(path);
        LOG_INFO(QStringLiteral("Loaded files."));
    }
    if (session.envars) {
        envars = *session.envars;
        QStringList shown;
        for (const auto &[name, value] : envars)
            shown << QStringLiteral("[%1, %2]").arg(name, value);
        LOG_INFO(format(QStringLiteral("User defined environment variables: {}"),
                        {QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']')}));
    }
    if (session.minify) {
        minify = *session.minify;
        LOG_INFO(format(QStringLiteral("Minify scripts on micro:bit? {}"),
                        {minify ? QStringLiteral("True") : QStringLiteral("False")}));
    }
    if (session.microbit_runtime) {
        microbit_runtime = *session.microbit_runtime;
        if (!microbit_runtime.isEmpty()) {
            LOG_INFO(
                format(QStringLiteral("Custom micro:bit runtime path: {}"), {microbit_runtime}));
            // The path is checked at each start, since the file may have gone since the last run.
            // The cleared path is also what the next write_session stores.
            if (!QFileInfo(microbit_runtime).isFile()) {
                microbit_runtime.clear();
                LOG_WARNING(QStringLiteral("The specified micro:bit runtime does not exist. Using "
                                           "default runtime instead."));
            }
        }
    }
    // Unlike the settings above, an absent value resets these two to empty. Blanks around the
    // value are cut, so one made of blanks alone counts as not set, and write_session then leaves
    // it out.
    package_index = session.package_index.value_or(QString()).trimmed();
    firmware_page = session.firmware_page.value_or(QString()).trimmed();
    if (session.zoom_level) {
        view.zoom_position = *session.zoom_level;
        view.set_zoom();
    }
    const Session::Geometry geometry = session.window.value_or(Session::Geometry());
    view.size_window(geometry.x, geometry.y, geometry.w, geometry.h);
}

// The event is null when the call comes from the quit button and not from closing the window,
// hence the checks before it is used.
void Editor::quit(QCloseEvent *event)
{
    // Comes before the question about unsaved work, so that an autosave still under way is dealt
    // with before modified() is read.
    finish_autosave();
    if (view.modified()) {
        const auto answer = view.show_confirmation(
            _("There is un-saved work, exiting the application will cause you to lose it."));
        // Cancelling returns before anything is stopped or removed, so the editor goes on with its
        // recovery copies intact. Ignoring the event keeps the window open.
        if (answer == QMessageBox::Cancel) {
            if (event)
                event->ignore();
            return;
        }
    }
    // The user chose to leave the unsaved work behind.
    m_recovery_timer->stop();
    // The timer is stopped first, because a later tick, for instance while the message below is
    // open, could write new copies that the next start would recover.
    m_recovery->remove_all();
    current_mode().stop();
    // A session that cannot be written is reported but does not hold up the exit.
    if (const std::optional<QString> error = write_session()) {
        LOG_ERROR(*error);
        view.show_message(_("Could not save the session"),
                          format(_("{}\n\nThe list of open files, the theme, the zoom and the "
                                   "window's place and size of this run will not come back at "
                                   "the next start."),
                                 {*error}));
    }
    LOG_INFO(QStringLiteral("Quitting.\n\n"));
    if (event)
        event->accept();
    // Only asks the event loop to end; control still returns to the caller.
    QCoreApplication::exit(0);
}

// Returns the error message on failure and nothing on success, so a set value means trouble. It
// gathers what apply_session reads back.
std::optional<QString> Editor::write_session()
{
    QStringList paths;
    // Tabs that were never saved have no path and so cannot be listed. The others are stored as
    // absolute paths, which do not depend on the folder the next run starts in.
    for (const QString &path : view.tab_paths())
        if (!path.isEmpty())
            paths << QFileInfo(path).absoluteFilePath();
    Session session;
    session.theme = theme;
    session.mode = mode;
    session.paths = paths;
    session.envars = envars;
    session.minify = minify;
    session.microbit_runtime = microbit_runtime;
    // Left unset when empty, which apply_session reads back as empty.
    if (!package_index.isEmpty())
        session.package_index = package_index;
    if (!firmware_page.isEmpty())
        session.firmware_page = firmware_page;
    session.zoom_level = view.zoom_position;
    session.window = Session::Geometry{view.x(), view.y(), view.width(), view.height()};
    const QByteArray content = session_json(session);
    const QString session_path = get_session_path();
    LOG_DEBUG(format(QStringLiteral("Session: {}"), {QString::fromUtf8(content)}));
    LOG_DEBUG(format(QStringLiteral("Saving session to: {}"), {session_path}));
    try {
        write_file_atomically(session_path, content);
    } catch (const Error &error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace tarn
