#pragma once

#include "contrib/port_access.h"
#include "modes/base_mode.h"
#include "modes/port_scanner.h"

#include <optional>
#include <utility>
#include <vector>

namespace tarn {

// A USB vendor, and a product of it or every product (no value).
using BoardIdentity = std::pair<quint16, std::optional<quint16>>;

// The base of modes for MicroPython boards on a USB serial port.
class MicroPythonMode : public BaseMode
{
    Q_OBJECT

public:
    using BaseMode::BaseMode;

    virtual std::vector<BoardIdentity> valid_boards() const;
    bool force_interrupt = true;

    std::optional<std::pair<QString, QString>> find_device(bool with_logging = true) override;
    static QString port_path(const QString &port_name);

    // Tells the user why the board's port cannot be used and what to do.
    void show_port_problem(const PortProblem &problem);
    // Whether the port at `path` looks usable; if not, tells the user why.
    bool port_usable(const QString &path);

    // Each toggle opens its pane when it is closed and closes it when open.
    virtual void toggle_repl();
    // Opens the REPL pane on the board; each board mode has its own.
    virtual void add_repl() = 0;
    void remove_repl() override;
#ifdef TARN_CHARTS
    virtual void toggle_plotter();
    void add_plotter();
#endif
    // Closes the REPL as well as the plotter.
    void on_data_flood() override;

private:
    PortScanner *m_scanner = nullptr;
};

} // namespace tarn
