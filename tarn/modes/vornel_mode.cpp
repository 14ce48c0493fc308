#include "modes/vornel_mode.h"

#include "i18n.h"
#include "interface/main_window.h"
#include "log.h"
#include "modes/api/shared.h"
#include "modes/api/vornel.h"

namespace tarn {

VornelMode::VornelMode(Editor &editor, Window &view) : MicroPythonMode(editor, view) {}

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
    if (board_present())
        LOG_INFO(QStringLiteral("REPL requested."));
}

void VornelMode::toggle_plotter()
{
    if (board_present())
        LOG_INFO(QStringLiteral("Plotter requested."));
}

} // namespace tarn
