/*
 * Declares a dialog whose widget pointers stay null until setup() has built the tabs, so setup()
 * comes before any use of them or of settings().
 */
#pragma once

#include "logic/admin.h"

#include <QDialog>

class QTabWidget;

namespace tarn {

class BaseMode;
class DownloadSourcesWidget;
class ESP32PackagesWidget;
class EnvironmentVariablesWidget;
class LogWidget;
class MicrobitSettingsWidget;
class PackagesWidget;
class VornelFirmwareFlasherWidget;
class Window;

// The modal administration dialog: log, environment, board tools and
// packages. Built afresh on every opening.
class AdminDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AdminDialog(Window *parent);

    QTabWidget *tabs = nullptr;
    LogWidget *log_widget = nullptr;
    EnvironmentVariablesWidget *envar_widget = nullptr;
    MicrobitSettingsWidget *microbit_widget = nullptr;
    VornelFirmwareFlasherWidget *flasher_widget = nullptr;
    // Stays null after setup() as well when the mode does not get the board tabs, so check it
    // before use.
    ESP32PackagesWidget *esp32_packages_widget = nullptr;
    PackagesWidget *package_widget = nullptr;
    DownloadSourcesWidget *sources_widget = nullptr;

    void setup(const QString &log, const AdminSettings &settings, const QString &packages,
               BaseMode &mode);
    AdminSettings settings() const;

private:
    // Held by reference and handed on to the board's package tab, so the window must outlive the
    // dialog.
    Window &m_window;
};

} // namespace tarn
