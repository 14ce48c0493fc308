#pragma once

#include "contrib/serial_port.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarn {

class VornelMode;
class Window;

// The "MicroPython Third Party Packages" tab: joins the board to a Wi-Fi
// network and has it install libraries with its upip or mip, or installs them
// from this computer over USB. Each exchange opens the board's port, runs its
// commands at the raw REPL and closes the port again.
class ESP32PackagesWidget : public QWidget
{
    Q_OBJECT

public:
    // Libraries in the area at first.
    static const QStringList DEFAULT_LIBRARIES;

    explicit ESP32PackagesWidget(QWidget *parent = nullptr);

    QComboBox *list_ssid = nullptr;
    QLineEdit *line_pwd = nullptr;
    QPushButton *button_scan = nullptr;
    QPushButton *button_conn = nullptr;
    QPlainTextEdit *text_area = nullptr;
    QPushButton *button_inst = nullptr;
    QPushButton *button_usb = nullptr;
    QGroupBox *groupbox_install = nullptr;
    std::unique_ptr<SerialPort> serial;
    // Where install_from_computer() downloads from.
    QString package_index;

    void setup(VornelMode &target, Window &view);
    void scan();
    // Connects when `checked`, else disconnects (the Connect button's state).
    void connect_wifi(bool checked);
    void install();
    // Downloads the libraries on this computer and copies their files to the
    // board's /lib over the board link, for a board without network.
    void install_from_computer();
    void wifi_info_changed();
    void library_info_changed();
    // Throws IOError "Cannot connect to device on port {}".
    void open_serial_link(const QString &port);
    void close_serial_link();

private:
    // Finds the board and opens the link; shows the "Open Serial Error" box
    // and answers false when that fails.
    bool open_board_for_exchange();
    // The library area's names: its lines that are not empty.
    QStringList library_names() const;
    // The SSID to send: the scanned bytes of a picked network, else the typed
    // name.
    QByteArray chosen_ssid() const;
    void show_critical(const QString &title, const QString &text);
    void set_connected(bool connected);
    void exchange_failed(bool was_connected, const QString &text);

    VornelMode *m_target = nullptr;
    Window *m_view = nullptr;
    bool m_connected = false;
};

} // namespace tarn
