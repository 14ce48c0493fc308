#pragma once

#include "modes/micropython_mode.h"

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

    void run();
    void toggle_flash();
    void toggle_files();
    void toggle_repl();
    void toggle_plotter();

private:
    bool board_present();
};

} // namespace tarn
