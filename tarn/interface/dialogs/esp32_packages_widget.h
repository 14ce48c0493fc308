#pragma once

#include "contrib/serial_port.h"
#include "logic/library_download.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarn {

class Error;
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
    // Brings the board, whatever it did since the last exchange, into raw
    // mode with its station object; answers whether it is connected.
    // Throws Error.
    bool station_ready();
    // Tells the user that the board went away or stopped answering, and
    // puts the tab back into its "not connected" state.
    void board_went_away(const Error &error);
    // Bytes free on the board, or -1 when it cannot tell.
    qint64 free_space();
    // Shows a report that may be long; answers the extra button when the
    // user closed the report with it.
    QAbstractButton *show_report(const QString &message, const QString &report,
                                 const QString &extra_button = {});
    // Copies the downloaded libraries to the board plugged in and reports
    // what it got; adds its serial number to `served`. Answers whether the
    // user asked to install on the next board.
    bool copy_to_board(const QVector<DownloadedLibrary> &downloaded, QStringList &served);
    // Waits until a board not in `served` is plugged in; false when the user
    // cancelled.
    bool wait_for_next_board(const QStringList &served);

    VornelMode *m_target = nullptr;
    Window *m_view = nullptr;
    bool m_connected = false;
    // The serial number of the board of the last exchange.
    QString m_serial_number;
};

} // namespace tarn
