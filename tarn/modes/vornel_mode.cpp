/*
 * Runs programs, flashes slots and manages files on a Vornel board over its serial port. Run and
 * Flash check the state first, hand their port work to a BoardTask through start_board_task(), and
 * end in finish_preparation() or finish_flash(), which read the task's outcome and failed step.
 * While a REPL or plotter is open, a timer calls is_connecting() to watch for the board leaving
 * and coming back. apply_button_rule() keeps the buttons in line with what holds the port and
 * starts and stops that timer. The file pane works through a manager on a thread of its own.
 */
#include "modes/vornel_mode.h"

#include "contrib/board_error.h"
#include "contrib/download_mode.h"
#include "contrib/serial_port.h"
#include "contrib/vornelfs.h"
#include "i18n.h"
#include "interface/board_progress.h"
#include "interface/dialogs/register_window.h"
#include "interface/editor_pane.h"
#include "interface/main_window.h"
#include "interface/panes/files_pane.h"
#include "interface/panes/plotter_pane.h"
#include "interface/panes/repl_pane.h"
#include "log.h"
#include "logic/editor.h"
#include "logic/text_file.h"
#include "modes/api/shared.h"
#include "modes/api/vornel.h"
#include "modes/board_task.h"
#include "modes/file_manager.h"
#include "modes/port_scanner.h"
#include "paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tarn {

namespace {

// Enough of the received bytes to find the loader's notice split across reads.
constexpr int LOADER_TAIL_SIZE = 32;

} // namespace

VornelMode::VornelMode(Editor &editor, Window &view) : MicroPythonMode(editor, view)
{
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &VornelMode::is_connecting);
    // Queued: the port is closed once its own error handling is over.
    connect(&view, &Window::serial_link_lost, this, &VornelMode::is_connecting,
            Qt::QueuedConnection);
    connect(&view, &Window::data_received, this, &VornelMode::watch_for_loader);
}

void VornelMode::watch_for_loader(const QByteArray &data)
{
    // A notice cut in two by a read is found by joining the last 32 bytes of the earlier data with
    // the new ones. Once it has been shown the tail is emptied, or the next read would find the
    // same text and repeat the notice.
    const QByteArray seen = m_loader_tail + data;
    m_loader_tail = seen.right(LOADER_TAIL_SIZE);
    // The REPL shows the ROM's text; the notice says what it means.
    if (download_mode::shown_in(seen) && view.repl_pane) {
        m_loader_tail.clear();
        view.repl_pane->show_notice(download_mode::message());
    }
}

QString VornelMode::name() const
{
    return _("Ostrel Vornel MicroPython");
}

QString VornelMode::description() const
{
    return _("Write MicroPython on Vornel.");
}

QString VornelMode::icon() const
{
    return QStringLiteral("vornel");
}

std::vector<BoardIdentity> VornelMode::valid_boards() const
{
    return {{0x20A0, 0x4269}};
}

QString VornelMode::message() const
{
    return _("Could not find an attached device.");
}

QString VornelMode::information() const
{
    return _("Please make sure the device is plugged into this computer.\n\nIt must have a "
             "version of MicroPython (or CircuitPython) flashed onto it before the REPL will "
             "work.\n\nFinally, press the device's reset button and wait a few seconds before "
             "trying again.");
}

// The first field of each record is the name that set_buttons() is given, so a renamed action must
// be renamed in apply_button_rule(), start_board_task() and the other callers too.
std::vector<Action> VornelMode::actions()
{
    std::vector<Action> records{
        {QStringLiteral("run"), _("Run"), _("Run your code directly on the Vornel via the REPL."),
         [this](bool) { run(); }, QStringLiteral("F5")},
        {QStringLiteral("flash_vornel"), _("Flash"), _("Flash your code onto the Vornel."),
         [this](bool) { toggle_flash(); }, QStringLiteral("F3")},
        {QStringLiteral("files_vornel"), _("Files"), _("Access the file system on Vornel."),
         [this](bool) { toggle_files(); }, QStringLiteral("F4")},
        {QStringLiteral("repl"), _("REPL"), _("Use the REPL to live-code on the Vornel."),
         [this](bool) { toggle_repl(); }, QStringLiteral("Ctrl+Shift+I")},
    };
#ifdef TARN_CHARTS
    records.push_back({QStringLiteral("plotter"), _("Plotter"), _("Plot incoming REPL data."),
                       [this](bool) { toggle_plotter(); }, QStringLiteral("CTRL+Shift+P")});
#else
    static const bool logged = [] {
        LOG_INFO(QStringLiteral("Unable to find QChart. Plotter button will not display."));
        return true;
    }();
    Q_UNUSED(logged);
#endif
    return records;
}

QStringList VornelMode::api() const
{
    // Built once for each language; every tab gets a copy.
    static QStringList texts;
    static int generation = -1;
    if (generation != catalogue_generation()) {
        texts.clear();
        texts.reserve(int(SHARED_APIS.size() + VORNEL_APIS.size()));
        append_api_texts(texts, SHARED_APIS);
        append_api_texts(texts, VORNEL_APIS);
        generation = catalogue_generation();
    }
    return texts;
}

void VornelMode::toggle_repl()
{
    if (fs) {
        view.show_message(
            _("REPL and file system cannot work at the same time."),
            _("The REPL and file system both use the same USB serial connection. Only one can be "
              "active at any time. Toggle the file system off and try again."));
        return;
    }
    if (repl.value_or(false)) {
        MicroPythonMode::toggle_repl();
        apply_button_rule(PortEvent::PaneClosed);
        return;
    }
    MicroPythonMode::toggle_repl();
    if (repl.value_or(false))
        apply_button_rule(PortEvent::PaneOpened);
}

#ifdef TARN_CHARTS
void VornelMode::toggle_plotter()
{
    if (fs) {
        view.show_message(
            _("The plotter and file system cannot work at the same time."),
            _("The plotter and file system both use the same USB serial connection. Only one can "
              "be active at any time. Toggle the file system off and try again."));
        return;
    }
    MicroPythonMode::toggle_plotter();
    // The toggle may have closed the plotter, opened it or failed to open it. Both outcomes
    // without a plotter report PaneClosed, which changes nothing while the REPL is still open.
    if (plotter.value_or(false))
        apply_button_rule(PortEvent::PaneOpened);
    else
        apply_button_rule(PortEvent::PaneClosed);
}
#endif

// Finds the board, lets the window open the REPL pane on its port and sets repl only when that has
// worked. It does not touch the buttons: toggle_repl() does so, and run() calls this directly when
// the open plotter has already put the rule for open panes in force.
void VornelMode::add_repl()
{
    const auto device = find_device();
    if (!device) {
        view.show_message(message(), information());
        return;
    }
    try {
        view.add_vornel_repl(device->first, name(), force_interrupt);
        LOG_INFO(format(QStringLiteral("Started REPL on port: {}"), {device->first}));
        repl = true;
        if (view.repl_pane)
            connect(view.repl_pane, &MicroPythonREPLPane::run_stalled, this, [this] {
                view.show_message(
                    _("The board does not answer."),
                    _("Press the board's reset button, wait a few seconds and try again."));
            });
    } catch (const PortUnavailableError &error) {
        repl = false;
        show_port_problem(error.problem);
    } catch (const IOError &error) {
        LOG_ERROR(error.message());
        repl = false;
        view.show_message(
            error.message(),
            _("Click on the device's reset button, wait a few seconds and then try again."));
    } catch (const std::exception &error) {
        LOG_ERROR(QString::fromUtf8(error.what()));
    }
}

void VornelMode::on_data_flood()
{
    // Comes before the panes close: with the timer stopped, a check that is still queued returns
    // at once and does not take the closing link for a lost board.
    apply_button_rule(PortEvent::DataFlood);
    MicroPythonMode::on_data_flood();
}

// Lists the ports afresh and looks for the board by serial number, since it may come back under
// another port name. Another Vornel with a different number is passed over.
std::optional<QString> VornelMode::port_of_board(const QString &serial_number)
{
    const std::vector<BoardIdentity> boards = valid_boards();
    for (const PortRecord &port : list_ports()) {
        const bool vornel = std::any_of(boards.begin(), boards.end(), [&port](const auto &board) {
            return port.vendor == board.first && (!board.second || *board.second == port.product);
        });
        if (vornel && port.serial_number == serial_number)
            return port_path(port.name);
    }
    return std::nullopt;
}

// Runs once a second and also when the window reports a lost link. While no loss is noted, a
// missing port or a closed or failed link starts the wait. During the wait, a port with the
// board's serial number resumes the link; without one, the wait ends after RECONNECT_WAIT_MS.
void VornelMode::is_connecting()
{
    // A queued serial_link_lost can arrive after the last pane has closed; the stopped timer shows
    // that there is nothing left to watch.
    if (!timer.isActive())
        return;
    const bool link_open = view.serial && view.serial->is_open() && !view.serial_link_failed();
    const std::optional<QString> port = port_of_board(board_serial_number);
    if (!waiting_for_board()) {
        if (!port || !link_open)
            on_board_lost();
        return;
    }
    if (port)
        on_board_back(*port);
    else if (m_lost.elapsed() >= RECONNECT_WAIT_MS)
        on_board_gone();
}

// Starts the wait: m_lost times it, the window's link is suspended and the panes stay open with a
// notice. Run is disabled because there is no board to send to, and a program cut off while being
// typed is stopped.
void VornelMode::on_board_lost()
{
    LOG_WARNING(format(QStringLiteral("The board {} was disconnected."), {board_serial_number}));
    m_lost.start();
    view.suspend_serial_link();
    const QString notice = _("The board was disconnected. Waiting for it to come back...");
    if (view.repl_pane)
        view.repl_pane->show_notice(notice);
#ifdef TARN_CHARTS
    if (view.plotter_pane)
        view.plotter_pane->show_notice(notice);
#endif
    set_buttons({{QStringLiteral("run"), false}});
    if (view.repl_pane && view.repl_pane->typing()) {
        // The program did not reach the board: said at once, and only once.
        view.repl_pane->stop_run();
        // Remembered so that on_board_gone() does not open a second message about the same loss.
        m_run_cut = true;
        view.show_message(_("The board was disconnected while the program was being sent."),
                          _("Check that the USB cable is plugged in firmly at both ends, or try "
                            "another cable. Then press Run again."));
    }
}

void VornelMode::on_board_back(const QString &port)
{
    try {
        view.resume_serial_link(port);
    } catch (const IOError &error) {
        // The device may not be ready yet: the next check tries again.
        LOG_WARNING(error.message());
        return;
    }
    LOG_INFO(
        format(QStringLiteral("The board {} is back on port {}."), {board_serial_number, port}));
    m_lost.invalidate();
    m_run_cut = false;
    const QString notice = _("The board is connected again.");
    if (view.repl_pane)
        view.repl_pane->show_notice(notice);
#ifdef TARN_CHARTS
    if (view.plotter_pane)
        view.plotter_pane->show_notice(notice);
#endif
    // Nothing is sent: a program that runs on the board goes on, and the
    // user stops it with Ctrl+C when they want to.
    set_buttons({{QStringLiteral("run"), true}});
}

void VornelMode::on_board_gone()
{
    LOG_WARNING(format(QStringLiteral("The board {} did not come back."), {board_serial_number}));
    m_lost.invalidate();
    // Read and cleared before the panes close, as the PaneClosed rule resets m_run_cut and the
    // answer would be lost.
    const bool told = std::exchange(m_run_cut, false);
    timer.stop();
    if (repl.value_or(false))
        toggle_repl();
#ifdef TARN_CHARTS
    if (plotter.value_or(false))
        toggle_plotter();
#endif
    set_buttons({{QStringLiteral("run"), true}});
    if (told)
        return;
    view.show_message(_("The board was disconnected."),
                      _("Check that the USB cable is plugged in firmly at both ends, or try "
                        "another cable. Then open the REPL or the plotter again."));
}

// Sets the buttons by what holds the port. REPL and plotter share one link, so either of them
// locks Files and Flash, and these come back only when both are closed. The file pane shares with
// nobody and locks the other four. The same events start and stop the board watch, so a pane
// opened or closed without reporting here would leave the watch in the wrong state.
void VornelMode::apply_button_rule(PortEvent event)
{
    const QString run = QStringLiteral("run");
    const QString flash = QStringLiteral("flash_vornel");
    const QString files = QStringLiteral("files_vornel");
    const QString repl_button = QStringLiteral("repl");
    const QString plotter_button = QStringLiteral("plotter");
    switch (event) {
    case PortEvent::PaneOpened:
        set_buttons({{files, false}, {flash, false}});
        // A second pane joins a link that is already watched: the serial number noted for the
        // first pane stays, and the ports are not listed again.
        if (!timer.isActive()) {
            const auto device = find_device();
            board_serial_number = device ? device->second : QString();
            timer.start();
        }
        break;
    case PortEvent::PaneClosed:
        // The closing pane's own flag is already false here, so a true flag means that the other
        // pane still needs the port.
        if (repl.value_or(false) || plotter.value_or(false))
            break;
        set_buttons({{files, true}, {flash, true}, {run, true}});
        timer.stop();
        m_lost.invalidate();
        m_run_cut = false;
        break;
    case PortEvent::FilesOpened:
    case PortEvent::FilesClosed: {
        const bool enabled = event == PortEvent::FilesClosed;
        set_buttons(
            {{run, enabled}, {repl_button, enabled}, {plotter_button, enabled}, {flash, enabled}});
        break;
    }
    case PortEvent::DataFlood:
        set_buttons({{files, true}, {flash, true}, {run, true}});
        timer.stop();
        m_lost.invalidate();
        m_run_cut = false;
        break;
    }
}

namespace {

// What Run and Flash log about a failure.
QString describe(const std::exception &error)
{
    // An Error carries its text as a QString, used as it is; another exception's what() is read in
    // the local 8-bit encoding.
    if (const auto *ours = dynamic_cast<const Error *>(&error))
        return ours->message();
    return QString::fromLocal8Bit(error.what());
}

// The call that makes the board start `slot` after every reset.
QString select_slot_command(int slot)
{
    // Slot 3 gives machine.nvs_setint("lastSelected", 3).
    return QStringLiteral("machine.nvs_setint(\"lastSelected\", %1)").arg(slot);
}

// Flash's failures: a box of its own, without parent, with a single Yes.
void show_critical(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes);
    box.exec();
}

// Closes the mode's own link when the command that opened it ends, however
// it ends.
class LinkCloser
{
public:
    explicit LinkCloser(VornelMode &mode) : m_mode(mode) {}
    ~LinkCloser() { m_mode.close_serial_link(); }
    LinkCloser(const LinkCloser &) = delete;
    LinkCloser &operator=(const LinkCloser &) = delete;

private:
    VornelMode &m_mode;
};

[[noreturn]] void throw_wait_timeout()
{
    throw TimeoutError(QStringLiteral("waitForReadyRead method timeout"));
}

constexpr unsigned long RESET_STEP_PAUSE_MS = 10;
constexpr int INTERRUPT_REPEAT_MS = 250;
// After this long without a prompt the user hears that the board's program
// does not stop.
constexpr int NO_PROMPT_HINT_MS = 3000;

// The steps of Run's preparation and of Flash, after the port's opening.
enum RunStep
{
    // Numbered on from OPEN_STEP so that failed_step() can tell the opening from the later steps.
    // RUN_REBOOT and FLASH_REBOOT have the same value, so a step must be read by the finisher of
    // its own kind of task.
    RUN_REBOOT = BoardTask::OPEN_STEP + 1,
    RUN_CLEAR_SLOT
};
enum FlashStep
{
    FLASH_REBOOT = BoardTask::OPEN_STEP + 1,
    FLASH_UPLOAD,
    FLASH_SAVE_COPY,
    FLASH_RESTART
};

bool stop_requested()
{
    // Asks the thread it runs on, so the waiting loops below end when the worker that runs them is
    // asked to stop.
    return QThread::currentThread()->isInterruptionRequested();
}

// Puts the uploaded program in place of the host copy, in one step.
void replace_host_copy(const QString &uploaded, const QString &copy)
{
    // The rename replaces an existing copy, and as both names lie in one folder no data is moved.
    // The error code keeps the library from throwing its own type; a failure leaves as an Error
    // with the system's text.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(uploaded).toStdString(),
                            QFile::encodeName(copy).toStdString(), error);
    if (error)
        throw Error(QString::fromStdString(error.message()));
}
// Enough of the received bytes to find the prompt split across two reads.
constexpr int READ_TAIL_SIZE = 64;

} // namespace

// Defined here, where the types behind the mode's unique_ptrs, such as BoardTask and
// FileManagerThread, are complete.
VornelMode::~VornelMode() = default;

QString VornelMode::slot_copy_folder()
{
    return QDir(data_locations().home_directory)
        .filePath(QLatin1String(WORKSPACE_NAME) + QStringLiteral("/vornel"));
}

void VornelMode::open_serial_link(const QString &port)
{
    // serial takes the port only once it is open, so a throw from open() leaves the member as it
    // was and frees the new object.
    auto link = std::make_unique<SerialPort>();
    link->open(port);
    serial = std::move(link);
}

void VornelMode::close_serial_link()
{
    serial.reset();
}

void VornelMode::read_until(Port &link, const QByteArray &token, int timeout_ms)
{
    try {
        vornelfs::read_until(link, token, timeout_ms);
    } catch (const TimeoutError &) {
        throw_wait_timeout();
    }
}

// Sends Ctrl-C and reads until the normal prompt shows, blocking the calling thread. It throws on
// a stop request, after READ_TIMEOUT_MS without a byte, or after READ_LIMIT_MS in all. The last
// limit is needed because a program that keeps printing restarts the silence clock with each read
// and would otherwise hold the loop for ever.
void VornelMode::interrupt_to_prompt(Port &link, const NoAnswerHint &hint)
{
    const QByteArray prompt = QByteArrayLiteral(">>> ");
    const QByteArray interrupt = QByteArrayLiteral("\x03");
    QByteArray tail;
    QElapsedTimer overall;
    QElapsedTimer silence;
    QElapsedTimer since_interrupt;
    bool hinted = false;
    overall.start();
    silence.start();
    link.write(interrupt);
    since_interrupt.start();
    while (!tail.contains(prompt)) {
        if (stop_requested())
            throw IOError(QStringLiteral("Stopped while waiting for the board's prompt."));
        // The wait is cut to at most 250 ms so that the loop gets round to stop requests, the hint
        // and the repeated Ctrl-C. With 100 ms of silence left it waits 100, and with none left it
        // still waits 1.
        const qint64 silence_left = vornelfs::READ_TIMEOUT_MS - silence.elapsed();
        if (link.wait_for_ready_read(
                int(std::clamp<qint64>(silence_left, 1, INTERRUPT_REPEAT_MS)))) {
            // The last 64 bytes are kept, more than the four of the prompt, so a prompt split into
            // ">>" and "> " is still found.
            tail = (tail + link.read_all()).right(READ_TAIL_SIZE);
            silence.restart();
        } else if (silence.elapsed() >= vornelfs::READ_TIMEOUT_MS) {
            throw_wait_timeout();
        }
        if (overall.elapsed() >= vornelfs::READ_LIMIT_MS)
            throw TimeoutError(QStringLiteral("No prompt from the board."));
        if (hint && !hinted && overall.elapsed() >= NO_PROMPT_HINT_MS) {
            hinted = true;
            hint();
        }
        // A Ctrl-C that reaches the board while it boots, or before the slot
        // program it starts is running, is lost: repeat it until the prompt shows.
        // A board left in raw mode (a program Run started, whose REPL closed
        // before it ended) only ever shows the raw prompt: Ctrl-B leaves it.
        if (!tail.contains(prompt) && since_interrupt.elapsed() >= INTERRUPT_REPEAT_MS) {
            link.write(interrupt + QByteArrayLiteral("\x02"));
            since_interrupt.restart();
        }
    }
}

// Interrupts the board, resets it from the raw REPL and returns once it has restarted, without
// waiting for a prompt. Ctrl-A enters raw mode, where the two lines are only collected, and Ctrl-D
// runs them. hint is called when the prompt is slow to come, waiting when the board has left the
// bus; either may be empty.
void VornelMode::reboot(Port &link, const NoAnswerHint &hint, const Waiting &waiting)
{
    interrupt_to_prompt(link, hint);
    link.write(QByteArrayLiteral("\x01"));
    link.write(QByteArrayLiteral("import machine\r\n"));
    QThread::msleep(RESET_STEP_PAUSE_MS);
    link.write(QByteArrayLiteral("machine.reset()\r\n"));
    QThread::msleep(RESET_STEP_PAUSE_MS);
    link.write(QByteArrayLiteral("\x04"));
    try {
        wait_for_restart(link);
    } catch (const BoardLostError &) {
        // A board on its own USB leaves the bus as it resets. What it printed
        // before the port was open again is lost, its start notice too.
        if (waiting)
            waiting();
        if (!link.reconnect(RECONNECT_WAIT_MS))
            throw BoardNotBackError(board_not_back());
    }
}

void VornelMode::wait_for_restart(Port &link)
{
    // The raw REPL takes the reset command with "OK"; what comes before is
    // left from earlier. After it the Vornel's firmware announces its slot
    // program; stock MicroPython shows only its prompt, after boot.py and
    // main.py. A board that has talked since the reset without either has
    // restarted all the same, into a program of its own, which the caller
    // interrupts.
    const QByteArray accepted = QByteArrayLiteral("raw REPL; CTRL-B to exit\r\n>OK");
    const QByteArrayList restarted{QByteArrayLiteral("Execute last selected script."),
                                   QByteArrayLiteral(">>> ")};
    // reset turns true once the accepted text has been read. From then on received holds only
    // bytes that came after it, and since_reset_data runs from the first of them.
    QByteArray received;
    bool reset = false;
    QElapsedTimer since_reset_data;
    while (true) {
        if (stop_requested())
            throw IOError(QStringLiteral("Stopped while waiting for the board to restart."));
        if (!link.wait_for_ready_read(vornelfs::READ_TIMEOUT_MS)) {
            // Silence after the board has talked counts as a finished restart; silence before any
            // such byte means a board that does not answer.
            if (since_reset_data.isValid())
                return;
            throw_wait_timeout();
        }
        received += link.read_all();
        if (!reset) {
            const int at = received.indexOf(accepted);
            if (at < 0) {
                // Keeps as many bytes as the accepted text has, so that one cut in two by a read
                // is joined by the next. Prompts from before the reset are not looked for here and
                // cannot be taken for the restart.
                received = received.right(accepted.size());
                continue;
            }
            reset = true;
            received = received.mid(at + accepted.size());
        }
        if (!received.isEmpty() && !since_reset_data.isValid())
            since_reset_data.start();
        if (download_mode::shown_in(received))
            throw DownloadModeError(download_mode::message());
        for (const QByteArray &token : restarted) {
            if (received.contains(token))
                return;
        }
        // A program that prints without pause leaves no silence to wait for, so the time since its
        // first byte ends the wait.
        if (since_reset_data.isValid() && since_reset_data.elapsed() >= vornelfs::READ_TIMEOUT_MS)
            return;
        received = received.right(READ_TAIL_SIZE);
    }
}

// For callers that send commands next: the restart may have started a program on the board, so it
// is interrupted again until the prompt shows.
void VornelMode::reboot_and_prompt(Port &link, const NoAnswerHint &hint, const Waiting &waiting)
{
    reboot(link, hint, waiting);
    interrupt_to_prompt(link, hint);
}

QString VornelMode::board_not_back()
{
    return _("The board did not come back after its reset.");
}

QString VornelMode::board_not_back_advice()
{
    return _("Check that the USB cable is plugged in firmly at both ends, or try another cable. "
             "Then press the board's reset button, wait a few seconds and try again.");
}

QString VornelMode::coming_back_step()
{
    return _("Waiting for the board to come back after its reset…");
}

void VornelMode::clear_start_slot(Port &link)
{
    // The choice is stored on the board and outlives a reset, so the next start runs no slot
    // program. Text in the second part of the result is only logged, and the caller goes on.
    const vornelfs::Result result =
        vornelfs::execute({QStringLiteral("import machine"), select_slot_command(NO_SLOT)}, link);
    if (!result.second.isEmpty())
        LOG_WARNING(QString::fromUtf8(result.second));
}

// Prepares the board on the calling thread, unlike prepare_and_run(). It returns true or throws a
// RunError whose step names the part that failed; for the reset and the slot, the last argument
// tells a timeout from other failures. The port is closed again in either case.
bool VornelMode::initialize()
{
    try {
        const auto device = find_device();
        if (!device)
            throw IOError(message());
        open_serial_link(device->first);
    } catch (const std::exception &error) {
        LOG_ERROR(format(QStringLiteral("Cannot open the board's port: {}"), {describe(error)}));
        close_serial_link();
        throw RunError(RunError::Step::OpenSerial, _("Open Serial Error"));
    }
    const LinkCloser closer(*this);
    try {
        reboot_and_prompt(*serial);
    } catch (const std::exception &error) {
        LOG_ERROR(format(QStringLiteral("Cannot reset the board: {}"), {describe(error)}));
        throw RunError(RunError::Step::Reboot, _("Reboot Error"),
                       dynamic_cast<const TimeoutError *>(&error) != nullptr);
    }
    try {
        clear_start_slot(*serial);
    } catch (const std::exception &error) {
        LOG_ERROR(format(QStringLiteral("Cannot clear the start slot: {}"), {describe(error)}));
        throw RunError(RunError::Step::Reset, _("Reset Error"),
                       dynamic_cast<const TimeoutError *>(&error) != nullptr);
    }
    return true;
}

QString VornelMode::no_answer_advice()
{
    return _("The board does not answer. Press the board's reset button, wait a few seconds and "
             "try again.");
}

void VornelMode::show_run_error(const RunError &error)
{
    // A silent board that is still listed needs its reset button; one that is no longer listed
    // needs its cable. The ports are looked up only when the board was silent.
    if (error.step == RunError::Step::OpenSerial)
        view.show_message(message(), information());
    else if (error.board_silent && find_device())
        view.show_message(error.message(), no_answer_advice());
    else
        view.show_message(error.message(), _("Please connect the USB cable again."));
}

// Handles the two failures whose message is the same at each step. True means that the user has
// been told, and the caller must show nothing more.
bool VornelMode::show_board_state(const BoardTask &task)
{
    if (task.in_download_mode()) {
        LOG_ERROR(format(QStringLiteral("The board is in its download mode: {}"), {task.error()}));
        view.show_message(download_mode::message(), download_mode::advice());
        return true;
    }
    if (task.board_not_back()) {
        LOG_ERROR(task.error());
        view.show_message(board_not_back(), board_not_back_advice());
        return true;
    }
    return false;
}

QString VornelMode::advice_for(const BoardTask &task)
{
    if (task.board_silent() && find_device())
        return no_answer_advice();
    return _("Please connect the USB cable again.");
}

// Gives the port to a task. work gets the open port and must not use the window or the editor; it
// reports through the task. done is called after the task has ended, whether it succeeded, failed
// or was cancelled, and reads the outcome from it.
void VornelMode::start_board_task(const QString &port, const QString &text,
                                  std::function<void(Port &, BoardTask &)> work,
                                  std::function<void(BoardTask &)> done)
{
    board_task = std::make_unique<BoardTask>(port, std::move(work));
    BoardTask *task = board_task.get();
    // The task holds the port until it ends: nothing else may open it.
    set_buttons({{QStringLiteral("run"), false},
                 {QStringLiteral("flash_vornel"), false},
                 {QStringLiteral("files_vornel"), false},
                 {QStringLiteral("repl"), false},
                 {QStringLiteral("plotter"), false}});
    view.board_progress->start(text);
    connect(task, &BoardTask::progress, view.board_progress, &BoardProgress::set_text);
    connect(view.board_progress, &BoardProgress::cancel_requested, task, [task] {
        LOG_INFO(QStringLiteral("The user cancelled the board work."));
        task->cancel();
    });
    connect(task, &BoardTask::finished, this, [this, done = std::move(done)] {
        // Deleted on the next turn of the event loop, as it is the sender
        // here, or with the mode.
        BoardTask *ended = board_task.release();
        ended->setParent(this);
        ended->deleteLater();
        // The buttons return to idle before done() runs: done() may open the REPL, whose rule then
        // disables Files and Flash, and the other order would undo that.
        end_board_task();
        done(*ended);
    });
    // Started last, so that no signal comes before its connection is made.
    task->start();
}

void VornelMode::end_board_task()
{
    view.board_progress->finish();
    // Board work runs only from idle, so idle is what it leaves.
    set_buttons({{QStringLiteral("run"), true},
                 {QStringLiteral("flash_vornel"), true},
                 {QStringLiteral("files_vornel"), true},
                 {QStringLiteral("repl"), true},
                 {QStringLiteral("plotter"), true}});
}

void VornelMode::stop_board_task()
{
    // Without a task this must do nothing, as end_board_task() enables all five buttons and would
    // overrule the rule of an open pane.
    if (!board_task)
        return;
    board_task.reset();
    end_board_task();
}

// Chooses the way to type_program(). With no pane open the board is prepared first and the program
// is typed when the task is done; with the REPL open it is typed at once; with only the plotter
// open a REPL is added to its link.
void VornelMode::run()
{
    if (board_task) {
        LOG_INFO(QStringLiteral("Run ignored: the board is still being prepared."));
        return;
    }
    if (repl.value_or(false) && view.repl_pane && view.repl_pane->typing()) {
        LOG_INFO(QStringLiteral("Run ignored: a program is still being typed."));
        editor.show_status_message(_("The program is still being sent to the board."));
        return;
    }
    if (!repl.value_or(false)) {
        if (!plotter.value_or(false)) {
            const auto device = find_device();
            if (!device) {
                show_run_error(RunError(RunError::Step::OpenSerial, _("Open Serial Error")));
                return;
            }
            prepare_and_run(device->first);
            return;
        }
        // The REPL joins the plotter's link: no interrupt, no reset.
        add_repl();
    }
    type_program();
}

void VornelMode::prepare_and_run(const QString &port)
{
    const QString restarting = _("Restarting the board…");
    const QString clearing = _("Clearing the start slot…");
    const QString hint = _("The board's program does not stop: press the board's reset button.");
    // The work captures its strings by value and no this, so the functions it calls on the link
    // must stay static.
    start_board_task(
        port, restarting,
        [restarting, clearing, hint](Port &link, BoardTask &task) {
            const auto no_answer = [&task, hint] { task.report(hint); };
            const auto coming_back = [&task] { task.report(coming_back_step()); };
            // RUN_REBOOT covers this first interrupt as well as the reset below, so a failure in
            // either is shown as a reboot error.
            task.begin_step(RUN_REBOOT, restarting);
            interrupt_to_prompt(link, no_answer);
            // The start slot is cleared before the reset, so that the reset
            // starts no slot program, which might not stop at a Ctrl-C.
            task.begin_step(RUN_CLEAR_SLOT, clearing);
            clear_start_slot(link);
            task.begin_step(RUN_REBOOT, restarting);
            reboot_and_prompt(link, no_answer, coming_back);
            // A cancel that came after the last wait is still honoured here, so nothing is typed.
            task.check_cancelled();
        },
        [this](BoardTask &task) { finish_preparation(task); });
}

// Types the program when the preparation is done, and otherwise picks the message by the failed
// step. Board states that have the same message at each step are tried first. The default case
// stands for RUN_CLEAR_SLOT.
void VornelMode::finish_preparation(const BoardTask &task)
{
    switch (task.outcome()) {
    case BoardTask::Outcome::Done:
        type_program();
        return;
    case BoardTask::Outcome::Cancelled:
        editor.show_status_message(_("Run cancelled."));
        return;
    case BoardTask::Outcome::Running:
    case BoardTask::Outcome::Failed:
        break;
    }
    if (show_board_state(task))
        return;
    switch (task.failed_step()) {
    case BoardTask::OPEN_STEP:
        LOG_ERROR(format(QStringLiteral("Cannot open the board's port: {}"), {task.error()}));
        if (task.port_problem())
            show_port_problem(*task.port_problem());
        else
            show_run_error(RunError(RunError::Step::OpenSerial, _("Open Serial Error")));
        break;
    case RUN_REBOOT:
        LOG_ERROR(format(QStringLiteral("Cannot reset the board: {}"), {task.error()}));
        show_run_error(RunError(RunError::Step::Reboot, _("Reboot Error"), task.board_silent()));
        break;
    default:
        LOG_ERROR(format(QStringLiteral("Cannot clear the start slot: {}"), {task.error()}));
        show_run_error(RunError(RunError::Step::Reset, _("Reset Error"), task.board_silent()));
        break;
    }
}

void VornelMode::type_program()
{
    LOG_INFO(QStringLiteral("Running script."));
    const EditorPane *tab = view.current_tab();
    if (!tab) {
        view.show_message(_("Cannot run anything without any active editor tabs."),
                          _("Running transfers the content of the current tab onto the device. "
                            "It seems like you don't have  any tabs open."));
        return;
    }
    QString text = tab->document_text();
    // Line ends are made uniform so that no line carries a carriage return from a CRLF pair to the
    // REPL: "a\r\nb\n" becomes "a", "b" and a last empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    LOG_DEBUG(lines.join(QStringLiteral("\n")));
    // Uses toggle_repl() and not add_repl(), so that the buttons follow and the board watch
    // starts. Opening can fail, hence the second test.
    if (!repl.value_or(false))
        toggle_repl();
    if (repl.value_or(false) && view.repl_pane)
        view.repl_pane->send_commands(lines);
}

// Settles the port, the slot and the text before any board work begins. The tab is saved to a file
// before the task starts, so edits made during the upload do not reach the board.
void VornelMode::toggle_flash()
{
    if (board_task) {
        LOG_INFO(QStringLiteral("Flash ignored: the board is busy."));
        return;
    }
    const auto device = find_device();
    if (!device) {
        view.show_message(message(), information());
        return;
    }
    if (!port_usable(device->first))
        return;
    RegisterWindow dialog(&view);
    dialog.exec();
    const QStringList chosen = dialog.get_register_info();
    if (chosen.isEmpty()) {
        LOG_INFO(QStringLiteral("No slot chosen; nothing flashed."));
        return;
    }
    const int slot = chosen.first().toInt();
    // Slot 3 gives usr3.py for the host copy, .usr3.py for the upload file beside it and
    // usr/usr3.py on the board.
    const QString name = QStringLiteral("usr%1.py").arg(slot);
    const QString copy = QDir(slot_copy_folder()).filePath(name);
    // The host copy is replaced only once the board has the program: until
    // then it goes to the board from a file beside it.
    const QString upload = QDir(slot_copy_folder()).filePath(QLatin1Char('.') + name);
    LOG_INFO(format(QStringLiteral("Flashing slot {} from {}"), {QString::number(slot), copy}));
    try {
        const EditorPane *tab = view.current_tab();
        if (!tab)
            throw Error(QStringLiteral("There is no tab to flash."));
        save_and_encode(tab->document_text(), upload, tab->newline);
    } catch (const std::exception &error) {
        LOG_ERROR(QStringLiteral("Error reboot in transfer: %1").arg(describe(error)));
        QFile::remove(upload);
        show_critical(_("File Save Error."), _("Failed to save the file."));
        return;
    }
    const QString restarting = _("Restarting the board…");
    const QString copying = format(_("Copying {} to the board…"), {name});
    const QString starting = format(_("Starting slot {}…"), {QString::number(slot)});
    const QString hint = _("The board's program does not stop: press the board's reset button.");
    start_board_task(
        device->first, restarting,
        [=](Port &link, BoardTask &task) {
            const auto no_answer = [&task, hint] { task.report(hint); };
            const auto coming_back = [&task] { task.report(coming_back_step()); };
            task.begin_step(FLASH_REBOOT, restarting);
            reboot_and_prompt(link, no_answer, coming_back);
            task.begin_step(FLASH_UPLOAD, copying);
            vornelfs::put(upload, QStringLiteral("usr/") + name, link);
            task.begin_step(FLASH_SAVE_COPY, copying);
            replace_host_copy(upload, copy);
            task.begin_step(FLASH_RESTART, starting);
            const vornelfs::Result result = vornelfs::execute(
                {QStringLiteral("import machine"), select_slot_command(slot)}, link);
            if (!result.second.isEmpty())
                LOG_WARNING(QString::fromUtf8(result.second));
            // No prompt is asked for after this reset, as that would interrupt the slot program
            // just chosen.
            reboot(link, {}, coming_back);
        },
        [this, slot, upload](BoardTask &task) { finish_flash(task, slot, upload); });
}

void VornelMode::finish_flash(const BoardTask &task, int slot, const QString &upload)
{
    // After the rename the file is gone and the removal does nothing; after an earlier failure or
    // cancel it clears the leftover.
    QFile::remove(upload);
    switch (task.outcome()) {
    case BoardTask::Outcome::Done:
        LOG_INFO(QStringLiteral("Slot %1 flashed.").arg(slot));
        editor.show_status_message(_("Transfer success"));
        return;
    case BoardTask::Outcome::Cancelled:
        editor.show_status_message(_("Flash cancelled."));
        return;
    case BoardTask::Outcome::Running:
    case BoardTask::Outcome::Failed:
        break;
    }
    if (show_board_state(task))
        return;
    switch (task.failed_step()) {
    case BoardTask::OPEN_STEP:
        LOG_ERROR(task.error());
        if (task.port_problem())
            show_port_problem(*task.port_problem());
        else
            view.show_message(message(), information());
        break;
    case FLASH_REBOOT:
        LOG_ERROR(QStringLiteral("Cannot reset the board: %1").arg(task.error()));
        show_critical(_("Reboot Error"), advice_for(task));
        break;
    case FLASH_UPLOAD:
        LOG_ERROR(QStringLiteral("Error upload in transfer: %1").arg(task.error()));
        // A full storage has its own text in error(), which tells the user more than advice about
        // the cable or the reset button.
        show_critical(_("Uploade Error"), task.storage_full() ? task.error() : advice_for(task));
        break;
    case FLASH_SAVE_COPY:
        LOG_ERROR(QStringLiteral("Error saving the host copy: %1").arg(task.error()));
        show_critical(_("File Save Error."), _("Failed to save the file."));
        break;
    // By now the program is on the board and the host copy is in place, so the user is told to
    // reconnect and not to flash again.
    default:
        LOG_ERROR(QStringLiteral("Error restart in transfer: %1").arg(task.error()));
        show_critical(
            _("Restart Error"),
            _("Since the transfer is completed, it will work\n if you reconnect the USB cable."));
        break;
    }
}

void VornelMode::toggle_files()
{
    if (repl.value_or(false)) {
        view.show_message(_("File system cannot work at the same time as the REPL or plotter."),
                          _("The file system and the REPL and plotter use the same USB serial "
                            "connection. Toggle the REPL and plotter off and try again."));
        return;
    }
    if (!fs) {
        add_fs();
        if (fs) {
            LOG_INFO(QStringLiteral("Toggle filesystem on."));
            apply_button_rule(PortEvent::FilesOpened);
        }
    } else {
        remove_fs();
        LOG_INFO(QStringLiteral("Toggle filesystem off."));
        apply_button_rule(PortEvent::FilesClosed);
    }
}

void VornelMode::add_fs()
{
    const auto device = find_device();
    if (!device) {
        view.show_message(message(), information());
        return;
    }
    if (!port_usable(device->first))
        return;
    auto manager = std::make_unique<VornelFileManager>(device->first);
    file_manager = manager.get();
    file_manager_thread = std::make_unique<FileManagerThread>(std::move(manager));
    VornelFileSystemPane *pane = view.add_vornel_filesystem(workspace_dir(), *file_manager);
    fs = pane;
    connect(pane, &VornelFileSystemPane::set_message, &editor,
            [this](const QString &text) { editor.show_status_message(text); });
    connect(pane, &VornelFileSystemPane::set_warning, &view,
            [this](const QString &text) { view.show_message(text); });
    // Started after the pane and its messages are connected, so the first listing has a receiver.
    file_manager_thread->start();
}

void VornelMode::remove_fs()
{
    // The pane was given a reference to the manager, so it goes first; file_manager is cleared
    // before the object it points to is destroyed.
    view.remove_filesystem();
    // Stopping the thread closes the worker's port, so the board is free at once.
    file_manager = nullptr;
    file_manager_thread.reset();
    fs = nullptr;
}

} // namespace tarn
