/*
 * Finds an attached MicroPython board among the serial ports and opens or closes the panes that
 * talk to it. find_device() matches each port's USB identity with valid_boards() and answers the
 * port's path and serial number, or nothing; add_plotter() hands that path to the window. The repl
 * and plotter flags hold what the toggles act on, and a flag without a value counts as closed. A
 * port that cannot be used ends in show_port_problem(), which logs the reason and shows it with
 * advice.
 */
#include "modes/micropython_mode.h"

#include "contrib/board_error.h"
#include "error.h"
#include "i18n.h"
#include "interface/main_window.h"
#include "log.h"

namespace tarn {

std::vector<BoardIdentity> MicroPythonMode::valid_boards() const
{
    return {{0x0D28, 0x0204}, {0x239A, 0x800B}, {0x239A, 0x8016}, {0x239A, 0x8014},
            {0x239A, 0x8019}, {0x239A, 0x8015}, {0x239A, 0x801B}};
}

std::optional<std::pair<QString, QString>> MicroPythonMode::find_device(bool with_logging)
{
    // The quiet once-a-second poll reads the background scanner's list; a
    // user's command lists the ports afresh.
    if (!with_logging && !m_scanner) {
        // Created on the first quiet call and kept as a child of the mode, whose destruction also
        // ends the scanner's thread.
        m_scanner = new PortScanner(500, this);
        m_scanner->start();
    }
    const QList<PortRecord> ports = with_logging ? list_ports() : m_scanner->ports();
    const std::vector<BoardIdentity> boards = valid_boards();
    for (const PortRecord &port : ports) {
        for (const auto &[board_vendor, board_product] : boards) {
            // A port passes when its vendor matches and the product is either unset or equal:
            // 0x0D28 with 0x0204 passes the first entry above, 0x0D28 with another product fails
            // it. A port without a USB identity has vendor 0 and matches none of the boards listed
            // above. The first match in port order wins.
            if (port.vendor != board_vendor || (board_product && *board_product != port.product))
                continue;
            if (with_logging) {
                LOG_INFO(format(QStringLiteral("Found device on port: {}"), {port.name}));
                LOG_INFO(format(QStringLiteral("Serial number: {}"), {port.serial_number}));
            }
            return std::make_pair(port_path(port.name), port.serial_number);
        }
    }
    if (with_logging) {
        LOG_WARNING(QStringLiteral("Could not find device."));
        // Each number takes four hex digits padded with zeros, so product 0x204 prints as
        // PID:0x0204.
        QStringList available;
        for (const PortRecord &port : ports)
            available << QStringLiteral("PID:0x%1 VID:0x%2 PORT:%3")
                             .arg(port.product, 4, 16, QLatin1Char('0'))
                             .arg(port.vendor, 4, 16, QLatin1Char('0'))
                             .arg(port.name);
        LOG_DEBUG(QStringLiteral("Available ports:"));
        LOG_DEBUG(available.join(QLatin1Char('\n')));
    }
    return std::nullopt;
}

void MicroPythonMode::show_port_problem(const PortProblem &problem)
{
    LOG_WARNING(port_problem_text(problem));
    view.show_message(port_problem_text(problem), port_problem_advice(problem));
}

bool MicroPythonMode::port_usable(const QString &path)
{
    const std::optional<PortProblem> problem = port_problem(path);
    if (problem)
        show_port_problem(*problem);
    return !problem;
}

QString MicroPythonMode::port_path(const QString &port_name)
{
#if defined(Q_OS_WIN)
    return port_name;
#elif defined(Q_OS_UNIX)
    return QStringLiteral("/dev/") + port_name;
#else
    throw Error(format(QStringLiteral("OS \"{}\" not supported."), {QSysInfo::productType()}));
#endif
}

} // namespace tarn

namespace tarn {

void MicroPythonMode::toggle_repl()
{
    if (repl.value_or(false)) {
        remove_repl();
        LOG_INFO(QStringLiteral("Toggle REPL off."));
    } else {
        add_repl();
        LOG_INFO(QStringLiteral("Toggle REPL on."));
    }
}

void MicroPythonMode::remove_repl()
{
    view.remove_repl();
    repl = false;
}

#ifdef TARN_CHARTS
void MicroPythonMode::toggle_plotter()
{
    if (plotter.value_or(false)) {
        remove_plotter();
        LOG_INFO(QStringLiteral("Toggle plotter off."));
    } else {
        add_plotter();
        LOG_INFO(QStringLiteral("Toggle plotter on."));
    }
}

void MicroPythonMode::add_plotter()
{
    const auto device = find_device();
    if (!device) {
        view.show_message(
            _("Could not find an attached device."),
            _("Please make sure the device is plugged into this computer.\n\nIt must have a "
              "version of MicroPython (or CircuitPython) flashed onto it before the Plotter will "
              "work.\n\nFinally, press the device's reset button and wait a few seconds before "
              "trying again."));
        return;
    }
    try {
        view.add_micropython_plotter(device->first, name(), *this);
        LOG_INFO(QStringLiteral("Started plotter"));
        // Set only once the window call has returned without throwing.
        plotter = true;
    } catch (const PortUnavailableError &error) {
        plotter = false;
        show_port_problem(error.problem);
    } catch (const IOError &error) {
        LOG_ERROR(error.message());
        plotter = false;
        view.show_message(
            error.message(),
            _("Click on the device's reset button, wait a few seconds and then try again."));
    } catch (const std::exception &error) {
        LOG_ERROR(QString::fromUtf8(error.what()));
    }
}
#endif

void MicroPythonMode::on_data_flood()
{
    // remove_repl() clears the repl flag as well, so the next toggle_repl() opens a fresh pane
    // instead of closing one that is gone.
    remove_repl();
    BaseMode::on_data_flood();
}

} // namespace tarn
