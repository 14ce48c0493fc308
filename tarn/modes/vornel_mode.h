#pragma once

#include "modes/micropython_mode.h"

#include <QPointer>
#include <QTimer>

namespace tarn {

// The board mode: Run, Flash, Files, REPL and Plotter for the Vornel.
class VornelMode : public MicroPythonMode
{
    Q_OBJECT

public:
    VornelMode(Editor &editor, Window &view);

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
    void is_connecting();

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

private:
    bool board_present();
};

} // namespace tarn
