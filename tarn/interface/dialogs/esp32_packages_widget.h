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
// network and has it install libraries with upip. Each exchange opens the
// board's port, runs its commands at the raw REPL and closes the port again.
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
    QGroupBox *groupbox_install = nullptr;
    std::unique_ptr<SerialPort> serial;

    void setup(VornelMode &target, Window &view);
    void scan();
    // Connects when `checked`, else disconnects (the Connect button's state).
    void connect_wifi(bool checked);
    void install();
    void wifi_info_changed();
    void library_info_changed();
    // Throws IOError "Cannot connect to device on port {}".
    void open_serial_link(const QString &port);
    void close_serial_link();

private:
    // Finds the board and opens the link; shows the "Open Serial Error" box
    // and answers false when that fails.
    bool open_board_for_exchange();
    // The SSID to send: the scanned bytes of a picked network, else the typed
    // name.
    QByteArray chosen_ssid() const;
    void show_critical(const QString &title, const QString &text);
    void set_connected(bool connected);
    void exchange_failed(bool was_connected, const QString &text);

    VornelMode *m_target = nullptr;
    Window *m_view = nullptr;
};

} // namespace tarn
