#include "modes/vornel_mode.h"

#include "contrib/board_error.h"
#include "i18n.h"
#include "interface/main_window.h"
#include "log.h"
#include "modes/api/shared.h"
#include "modes/api/vornel.h"

namespace tarn {

VornelMode::VornelMode(Editor &editor, Window &view) : MicroPythonMode(editor, view)
{
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &VornelMode::is_connecting);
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
    return {};
}

bool VornelMode::board_present()
{
    if (find_device())
        return true;
    view.show_message(message(), information());
    return false;
}

void VornelMode::run()
{
    if (board_present())
        LOG_INFO(QStringLiteral("Run requested."));
}

void VornelMode::toggle_flash()
{
    if (board_present())
        LOG_INFO(QStringLiteral("Flash requested."));
}

void VornelMode::toggle_files()
{
    if (board_present())
        LOG_INFO(QStringLiteral("Files requested."));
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
    if (plotter.value_or(false))
        apply_button_rule(PortEvent::PaneOpened);
    else
        apply_button_rule(PortEvent::PaneClosed);
}
#endif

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
    apply_button_rule(PortEvent::DataFlood);
    MicroPythonMode::on_data_flood();
}

void VornelMode::is_connecting()
{
    if (find_device())
        return;
    timer.stop();
    if (repl.value_or(false))
        toggle_repl();
#ifdef TARN_CHARTS
    if (plotter.value_or(false))
        toggle_plotter();
#endif
    view.show_message(message(), information());
}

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
        if (!timer.isActive())
            timer.start();
        break;
    case PortEvent::PaneClosed:
        if (repl.value_or(false) || plotter.value_or(false))
            break;
        set_buttons({{files, true}, {flash, true}});
        timer.stop();
        break;
    case PortEvent::FilesOpened:
    case PortEvent::FilesClosed: {
        const bool enabled = event == PortEvent::FilesClosed;
        set_buttons(
            {{run, enabled}, {repl_button, enabled}, {plotter_button, enabled}, {flash, enabled}});
        break;
    }
    case PortEvent::DataFlood:
        set_buttons({{files, true}, {flash, true}});
        timer.stop();
        break;
    }
}

} // namespace tarn
