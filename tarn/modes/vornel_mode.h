#pragma once

#include "error.h"
#include "modes/micropython_mode.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tarn {

class BoardTask;
class FileManagerThread;
class Port;
class SerialPort;
class VornelFileManager;

// Run's preparation failed; the text names the step: "Open Serial Error",
// "Reboot Error" or "Reset Error".
class RunError : public Error
{
public:
    enum class Step
    {
        OpenSerial,
        Reboot,
        Reset
    };
    RunError(Step step, const QString &message, bool board_silent = false)
        : Error(message), step(step), board_silent(board_silent)
    {
    }
    Step step;
    // The board stayed silent, rather than going away.
    bool board_silent;
};

// The board mode: Run, Flash, Files, REPL and Plotter for the Vornel.
class VornelMode : public MicroPythonMode
{
    Q_OBJECT

public:
    VornelMode(Editor &editor, Window &view);
    ~VornelMode() override;

    QString name() const override;
    QString description() const override;
    QString icon() const override;
    std::vector<BoardIdentity> valid_boards() const override;
    std::vector<Action> actions() override;
    QStringList api() const override;

    QString message() const;
    QString information() const;

    // The open file-system pane, or none.
    QPointer<QWidget> fs;
    // The connection watch: checks every second, while the REPL or the
    // plotter is open, that the board is still attached.
    QTimer timer;

    void run();
    void toggle_flash();
    void toggle_files();
    void toggle_repl() override;
#ifdef TARN_CHARTS
    void toggle_plotter() override;
#endif
    void add_repl() override;
    void on_data_flood() override;
    // The connection watch's check. A board that went away leaves the panes
    // open with a notice; the same board (by its serial number) coming back
    // within RECONNECT_WAIT_MS is taken up again, else the panes close.
    void is_connecting();
    static constexpr int RECONNECT_WAIT_MS = 10000;
    // The serial number of the board the panes talk to.
    QString board_serial_number;
    // Whether the panes are waiting for their board to come back.
    bool waiting_for_board() const
    {
        return m_lost.isValid();
    }

    // What happened to the users of the board's port; the buttons and the
    // watch follow so that the port has one user at a time.
    enum class PortEvent
    {
        PaneOpened, // the REPL or the plotter
        PaneClosed, // the REPL or the plotter; nothing changes while the other stays
        FilesOpened,
        FilesClosed,
        DataFlood
    };
    void apply_button_rule(PortEvent event);

    // The board's ten program slots: usr/usrN.py on the board, run after a
    // reset when the non-volatile key "lastSelected" is N.
    static constexpr int NO_SLOT = 99;
    // Where Flash keeps the host copy of each slot: "vornel" in "tarn_code"
    // in the home folder, whatever the workspace setting says.
    static QString slot_copy_folder();

    // The mode's own link on the GUI thread, for initialize(); open only
    // while it works.
    std::unique_ptr<SerialPort> serial;
    // Throws IOError "Cannot connect to device on port {}".
    void open_serial_link(const QString &port);
    void close_serial_link();
    // Reads on `link` until `token` arrives, discarding the data. Throws
    // TimeoutError when a wait brings nothing within `timeout_ms`.
    static void read_until(Port &link, const QByteArray &token, int timeout_ms = 5000);
    // Called once when the board has not stopped its program after a while.
    using NoAnswerHint = std::function<void()>;
    // Interrupts what the board runs and waits for its interactive prompt.
    // Throws IOError when the thread is asked to stop.
    static void interrupt_to_prompt(Port &link, const NoAnswerHint &hint = {});
    // Called when the board left the bus at its reset and the link waits
    // for it to come back.
    using Waiting = std::function<void()>;
    // Resets the board and waits until it has restarted, or, for a board on
    // its own USB, up to RECONNECT_WAIT_MS for the same board to come back.
    // Throws BoardNotBackError when it does not.
    static void reboot(Port &link, const NoAnswerHint &hint = {}, const Waiting &waiting = {});
    // Resets the board and stops at its prompt the slot program it started.
    static void reboot_and_prompt(Port &link, const NoAnswerHint &hint = {},
                                  const Waiting &waiting = {});
    // The board did not come back after a reset: what happened, what to do.
    static QString board_not_back();
    static QString board_not_back_advice();
    // The step shown while it is awaited.
    static QString coming_back_step();
    // Makes the board start no slot after a reset.
    static void clear_start_slot(Port &link);
    // Run's preparation on the GUI thread, for the board tools: resets the
    // board and clears its start slot. True, or throws RunError.
    bool initialize();
    // Tells the user why Run's preparation failed.
    void show_run_error(const RunError &error);
    // What to do about a board that does not answer.
    static QString no_answer_advice();

    // Run's preparation and Flash talk to the board on a thread of their own
    // while the window shows their progress; present while one works.
    std::unique_ptr<BoardTask> board_task;
    // Cancels the board work under way, if any, and waits for its end
    // without reporting anything: for the board tools that need the port.
    void stop_board_task();

    // The file pane's worker and its thread, present while Files is on.
    std::unique_ptr<FileManagerThread> file_manager_thread;
    // Owned by file_manager_thread.
    VornelFileManager *file_manager = nullptr;
    void add_fs();
    void remove_fs() override;

private:
    // Waits, after a reset command, for the firmware's start notice, stock
    // MicroPython's prompt, or a board that talks and then falls silent.
    // Throws TimeoutError when the board says nothing at all, and
    // DownloadModeError when it restarted into its loader.
    static void wait_for_restart(Port &link);
    // Starts `work` on the board at `port` with the buttons that use the port
    // disabled; `done` gets the task once it has ended.
    void start_board_task(const QString &port, const QString &text,
                          std::function<void(Port &, BoardTask &)> work,
                          std::function<void(BoardTask &)> done);
    void end_board_task();
    void prepare_and_run(const QString &port);
    void finish_preparation(const BoardTask &task);
    // Types the current tab into the REPL, opening it when needed.
    void type_program();
    void finish_flash(const BoardTask &task, int slot, const QString &upload);
    // Tells the user that the board sits in its loader, or did not come back
    // after a reset; false when neither is the case.
    bool show_board_state(const BoardTask &task);
    // The advice for a failed step: the reset button for a board that is
    // there but silent, the cable otherwise.
    QString advice_for(const BoardTask &task);

    // The path of the board with `serial_number` among the attached ports.
    std::optional<QString> port_of_board(const QString &serial_number);
    void on_board_lost();
    void on_board_back(const QString &port);
    void on_board_gone();

    // Tells the REPL's user that the board reset into its loader.
    void watch_for_loader(const QByteArray &data);
    QByteArray m_loader_tail;

    QElapsedTimer m_lost;
    // The board went away while Run typed a program, which the user was told.
    bool m_run_cut = false;
};

} // namespace tarn
