/*
 * Starts the editor, runs its event loop and turns unhandled errors into a logged exit. run() has
 * two stages: in the first, up to the end of setup_logging(), an Error becomes one line on stderr
 * and status 1; in the second, whatever is thrown goes to excepthook(). Exceptions from event
 * handlers reach it through Application::notify(), and those that end in std::terminate through
 * the handler that setup_logging() sets. Fatal signals take their own path, which writes straight
 * to the stderr descriptor. The objects in run() are locals that refer to one another, so the
 * order of their declarations matters.
 */
#include "app.h"

#include "command_line.h"
#include "error.h"
#include "i18n.h"
#include "interface/main_window.h"
#include "interface/status_bar.h"
#include "interface/style_sheets.h"
#include "log.h"
#include "logic/editor.h"
#include "logic/python_tools.h"
#include "modes/module_names.h"
#include "modes/vornel_mode.h"
#include "paths.h"
#include "resources.h"
#include "single_instance.h"
#include "termination_signals.h"
#include "version.h"

#include <QDir>
#include <QLocale>
#include <QSplashScreen>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <sys/utsname.h>
#include <typeinfo>
#include <unistd.h>

namespace tarn {

namespace {

QString current_trace()
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    QString trace = QStringLiteral("Traceback (most recent call first):");
    // backtrace_symbols() returns null when it cannot allocate; the trace is then just its
    // heading, and free() accepts the null. The strings share one block with the array, so a
    // single free() releases them.
    for (int i = 0; symbols && i < count; ++i)
        trace += QStringLiteral("\n  ") + QString::fromLocal8Bit(symbols[i]);
    std::free(symbols);
    return trace;
}

QString describe(std::exception_ptr error)
{
    // An exception_ptr does not reveal its type, so the error is thrown again and sorted by the
    // handlers.
    try {
        std::rethrow_exception(error);
    } catch (const Error &failure) {
        return QStringLiteral("tarn::Error: ") + failure.message();
    } catch (const std::exception &failure) {
        int status = 0;
        // The demangled name is allocated with malloc() and belongs to the caller. On failure the
        // status is not 0 and the mangled name is used instead.
        char *name = abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status);
        const QString type = QString::fromLatin1(status == 0 ? name : typeid(failure).name());
        std::free(name);
        return type + QStringLiteral(": ") + QString::fromLocal8Bit(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

extern "C" void on_fatal_signal(int signal_number)
{
    const char *name = signal_number == SIGSEGV   ? "Unrecoverable error: segmentation fault"
                       : signal_number == SIGABRT ? "Unrecoverable error: aborted"
                       : signal_number == SIGFPE  ? "Unrecoverable error: arithmetic fault"
                       : signal_number == SIGBUS  ? "Unrecoverable error: bus error"
                                                  : "Unrecoverable error: illegal instruction";
    log::write_fatal_record(name);
    const char newline = '\n';
    // write() may be called from a signal handler; stdio may not, as the signal can have
    // interrupted it while it held a lock.
    ssize_t ignored = ::write(STDERR_FILENO, name, std::strlen(name));
    ignored = ::write(STDERR_FILENO, &newline, 1);
    (void)ignored;
    void *frames[64];
    // This variant writes to the descriptor without calling malloc(), unlike backtrace_symbols(),
    // so it still works when the heap is damaged.
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // Ends at once, without atexit handlers or static destructors, which could touch the broken
    // state.
    _exit(1);
}

// Does nothing where __SANITIZE_ADDRESS__ is defined, which leaves the sanitizer's own handlers in
// place.
void install_fatal_signal_handlers()
{
#if !defined(__SANITIZE_ADDRESS__)
    // Load the unwinder now: backtrace() may allocate on its first call,
    // which a signal handler must not do.
    void *warm_up[1];
    backtrace(warm_up, 1);
    for (int signal_number : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS})
        std::signal(signal_number, on_fatal_signal);
#endif
}

QString platform_description()
{
    utsname system{};
    uname(&system);
    // The single arg() call with all five strings replaces the markers in one pass, so a "%2"
    // inside a host name stays as it is.
    return QStringLiteral("uname_result(system='%1', node='%2', release='%3', version='%4', "
                          "machine='%5')")
        .arg(QString::fromLocal8Bit(system.sysname), QString::fromLocal8Bit(system.nodename),
             QString::fromLocal8Bit(system.release), QString::fromLocal8Bit(system.version),
             QString::fromLocal8Bit(system.machine));
}

ModeTable setup_modes(Editor &editor, Window &view)
{
    ModeTable modes;
    modes.emplace(QStringLiteral("vornel"), std::make_unique<VornelMode>(editor, view));
    return modes;
}

} // namespace

void excepthook(std::exception_ptr error)
{
    // When this is called from a catch block, the stack is already unwound to that block: the
    // trace shows the way to the handler, not to the throw.
    const QString trace = describe(error) + QLatin1Char('\n') + current_trace();
    LOG_ERROR(QStringLiteral("Unrecoverable error") + QLatin1Char('\n') + trace);
    std::fprintf(stderr, "Unrecoverable error\n%s\n", trace.toLocal8Bit().constData());
    // _exit() does not flush stdio buffers, so this has to happen first.
    std::fflush(stderr);
    _exit(1);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Exceptions must not travel through Qt's event loop, so they are stopped at each delivery.
    // excepthook() never returns, hence no return value after the catch.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        excepthook(std::current_exception());
    }
}

// The order counts: the folder must exist before the file in it is attached, and the handlers come
// last because they write to the log. A failure to create the folder throws an Error, which run()
// reports before it exits.
void setup_logging()
{
    const DataLocations &locations = data_locations();
    if (!QDir().mkpath(locations.log_dir))
        throw Error(
            format(QStringLiteral("Could not create the log directory {}"), {locations.log_dir}));
    log::attach_file(locations.log_file);
    std::set_terminate([] { excepthook(std::current_exception()); });
    install_fatal_signal_handlers();
}

int run(int argc, char *argv[])
{
    StyleSheets style_sheets;
    QString language_code;
    QStringList files;
    try {
        language_code = QLocale::system().name();
        // Comes before the command line is parsed, so that the help and the error messages can be
        // translated.
        install_translation(locale_dir(), language_code);
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        const CommandLine command_line = parse_command_line(arguments);
        if (command_line.action != CommandLine::Action::Start)
            return answer_command_line(command_line, QStringLiteral("tarn"));
        files = command_line.files;
        register_search_paths();
        style_sheets = StyleSheets::load();
        data_locations();
        setup_logging();
    } catch (const Error &failure) {
        std::fprintf(stderr, "%s\n", failure.message().toLocal8Bit().constData());
        return 1;
    }

    try {
        LOG_INFO(QStringLiteral("\n\n-----------------\n\nStarting Tarn %1")
                     .arg(QLatin1String(BASE_VERSION)));
        LOG_INFO(platform_description());
        LOG_INFO(format(QStringLiteral("Python path: {}"),
                        {QStringLiteral("['%1']").arg(data_locations().module_dir)}));
        LOG_INFO(format(QStringLiteral("Language code: {}"), {language_code}));

        // Nothing here draws with OpenGL; without a GPU, probing for it costs
        // about 90 ms and 50 MiB at start-up.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        // Handing over comes before the application object and the window are made: when
        // hand_over() returns true, this process ends with 0 and has shown nothing.
        SingleInstance instance;
        if (instance.hand_over(files))
            return 0;
        Application application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("tarn"));
        QGuiApplication::setDesktopFileName(QStringLiteral("org.tarn_editor.Tarn"));
        QApplication::setApplicationVersion(QLatin1String(BASE_VERSION));
        QApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
        QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        install_qt_translations(language_code);

        // Listening starts before the window is built, but the callback that opens handed-over
        // files is given to serve() only after the session is restored.
        instance.listen();

        Window window;
        // Connected before window.setup() gets the theme, so a load_theme sent from there is not
        // missed. The lambda holds references to application and style_sheets, which are both
        // declared earlier and so outlive the window.
        QObject::connect(&window, &Window::load_theme, &application,
                         [&application, &style_sheets](const QString &theme) {
                             // Setting a sheet restyles every widget: only on a change.
                             const QString &sheet = style_sheets.for_theme(theme);
                             if (application.styleSheet() != sheet)
                                 application.setStyleSheet(sheet);
                         });
        QApplication::setWindowIcon(load_icon(QStringLiteral("icon")));
        // Declared after the window it refers to, and therefore destroyed before it.
        Editor editor(window);
        editor.setup(setup_modes(editor, window));
        window.set_close_handler([&editor](QCloseEvent *event) { editor.quit(event); });
        window.setup(
            [&editor](int margin, int line, Qt::KeyboardModifiers modifiers) {
                editor.debug_toggle_breakpoint(margin, line, modifiers);
            },
            editor.theme);

        // A logout or shutdown during start-up waits until the event loop runs.
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::received, &editor,
                         [&editor] { editor.save_before_exit(); });
        editor.restore_session(files);
        instance.serve(&window, [&editor](const QStringList &files) { editor.load_cli(files); });

        window.connect_tab_rename([&editor](std::optional<int> tab) { editor.rename_tab(tab); },
                                  QStringLiteral("Ctrl+Shift+S"));
        window.connect_find_replace([&editor] { editor.find_replace(); }, QStringLiteral("Ctrl+F"));
        window.connect_toggle_comments([&editor] { editor.toggle_comments(); },
                                       QStringLiteral("Ctrl+K"));
        window.status_bar->connect_logs([&editor] { editor.show_admin(); },
                                        QStringLiteral("Ctrl+Shift+D"));

        QSplashScreen splash(load_pixmap(QStringLiteral("splash-screen")));
        splash.show();
        // With the splash as the timer's context, the call is dropped if the splash is destroyed
        // first. The two seconds can only run out once exec() is processing events.
        QTimer::singleShot(2000, &splash, [&splash, &window] { splash.finish(&window); });

        // Listing Python's modules and starting the helper of Check and Tidy
        // take a while: after the window shows.
        QTimer::singleShot(0, &application, [&editor] {
            // Runs on the event loop's first passes, in this same thread.
            ModuleNames::table().gather(data_locations().module_dir);
            editor.python_tools().start();
        });
        return QApplication::exec();
    } catch (...) {
        excepthook(std::current_exception());
    }
}

} // namespace tarn
