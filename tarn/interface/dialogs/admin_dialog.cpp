/*
 * Builds a tabbed dialog from separate tab widgets, gives each its starting values, and gathers
 * the edited values into one settings record. setup() has to run before settings(), because it
 * creates the widgets that settings() reads. The mode passed in decides which board tabs are
 * shown; the widgets whose values are handed back are created in either case. While the dialog is
 * open, valid download addresses are passed on at once to the flasher and, where it exists, the
 * board's package tab.
 */
#include "interface/dialogs/admin_dialog.h"

#include "i18n.h"
#include "interface/dialogs/download_sources_widget.h"
#include "interface/dialogs/environment_variables_widget.h"
#include "interface/dialogs/esp32_packages_widget.h"
#include "interface/dialogs/log_widget.h"
#include "interface/dialogs/microbit_settings_widget.h"
#include "interface/dialogs/packages_widget.h"
#include "interface/dialogs/vornel_firmware_flasher_widget.h"
#include "interface/main_window.h"
#include "modes/vornel_mode.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarn {

AdminDialog::AdminDialog(Window *parent) : QDialog(parent), m_window(*parent) {}

void AdminDialog::setup(const QString &log, const AdminSettings &settings, const QString &packages,
                        BaseMode &mode)
{
    setMinimumSize(600, 400);
    setWindowTitle(_("Tarn Administration"));
    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    auto *button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(button_box);
    connect(button_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    log_widget = new LogWidget(tabs);
    log_widget->setup(log);
    tabs->addTab(log_widget, _("Current Log"));
    envar_widget = new EnvironmentVariablesWidget(tabs);
    envar_widget->setup(settings.envars);
    tabs->addTab(envar_widget, _("Python3 Environment"));
    // Always built, so that the values it hands back are the ones that came
    // in when it is not shown.
    microbit_widget = new MicrobitSettingsWidget(tabs);
    microbit_widget->setup(settings.minify, settings.microbit_runtime);
    flasher_widget = new VornelFirmwareFlasherWidget(tabs);
    flasher_widget->setup(settings.firmware_page);
    // Always built, as the micro:bit widget is, for the values it hands back.
    sources_widget = new DownloadSourcesWidget(tabs);
    sources_widget->setup(settings.package_index, settings.default_package_index,
                          settings.firmware_page, settings.default_firmware_page);
    // The cast gives null for a mode of another class. The icon is checked too, so a VornelMode
    // with a different icon takes the micro:bit branch below.
    auto *board_mode = dynamic_cast<VornelMode *>(&mode);
    if (board_mode && mode.icon() == QLatin1String("vornel")) {
        // Its parent is the tab widget, but it is not added as a page here. Unless hidden, it
        // would appear on top of the tabs as soon as the dialog is shown.
        microbit_widget->hide();
        tabs->addTab(flasher_widget, _("Firmware flasher"));
        // The callback keeps a bare pointer to the mode, so the mode must live as long as the
        // flasher widget can call it.
        flasher_widget->board_port_usable = [board_mode] {
            // Without a board the tool looks for one itself and says so.
            const auto device = board_mode->find_device();
            return !device || board_mode->port_usable(device->first);
        };
        esp32_packages_widget = new ESP32PackagesWidget(tabs);
        esp32_packages_widget->setup(*board_mode, m_window);
        esp32_packages_widget->package_index = settings.package_index;
        tabs->addTab(esp32_packages_widget, _("MicroPython Third Party Packages"));
        tabs->addTab(sources_widget, _("Download Sources"));
    } else {
        flasher_widget->hide();
        sources_widget->hide();
        tabs->addTab(microbit_widget, _("BBC micro:bit Settings"));
    }
    package_widget = new PackagesWidget(tabs);
    package_widget->setup(packages);
    tabs->addTab(package_widget, _("Third Party Packages"));
    // The board tools use an address as soon as it is valid; OK keeps only
    // valid ones.
    connect(sources_widget, &DownloadSourcesWidget::changed, this, [this, button_box] {
        const bool valid = sources_widget->valid();
        button_box->button(QDialogButtonBox::Ok)->setEnabled(valid);
        if (!valid)
            return;
        // Null when the micro:bit branch ran, whereas the flasher widget below exists in both
        // branches.
        if (esp32_packages_widget)
            esp32_packages_widget->package_index = sources_widget->package_index->text().trimmed();
        flasher_widget->set_firmware_page(sources_widget->firmware_page->text().trimmed());
    });
    log_widget->log_text_area->setFocus();
    // Wide enough at first for every tab's label; the user may still narrow it.
    tabs->setUsesScrollButtons(false);
    // With the scroll buttons off, the size hint has room for the full tab bar; the minimum of 600
    // by 400 still holds when the hint is smaller.
    resize(sizeHint().expandedTo(minimumSize()));
    tabs->setUsesScrollButtons(true);
}

AdminSettings AdminDialog::settings() const
{
    // Only the values that can be edited are filled in. The default addresses passed to setup()
    // are not copied back.
    AdminSettings record;
    record.envars = envar_widget->text_area->toPlainText();
    record.minify = microbit_widget->minify->isChecked();
    record.microbit_runtime = microbit_widget->runtime_path->text();
    record.packages = package_widget->text_area->toPlainText();
    // Trimmed because the validity check ignores spaces around an address, so OK can be pressed
    // while they are still in the field.
    record.package_index = sources_widget->package_index->text().trimmed();
    record.firmware_page = sources_widget->firmware_page->text().trimmed();
    return record;
}

} // namespace tarn
