/*
 * Installs MicroPython libraries on a board in two ways: the board fetches them over its own
 * Wi-Fi, or this computer downloads them and copies them over USB. Each action opens the serial
 * link, talks to the board at its raw REPL and closes the link again before it ends. m_connected
 * records whether the board has joined a network, and set_connected() keeps the buttons in step
 * with it. The USB path downloads once, then repeats copy_to_board() and wait_for_next_board() for
 * as many boards as the user wants.
 */
#include "interface/dialogs/esp32_packages_widget.h"

#include "contrib/board_error.h"
#include "contrib/board_space.h"
#include "contrib/download_mode.h"
#include "contrib/vornelfs.h"
#include "i18n.h"
#include "interface/dialogs/instructions_box.h"
#include "interface/dialogs/report_dialog.h"
#include "interface/main_window.h"
#include "log.h"
#include "logic/board_libraries.h"
#include "logic/board_wifi.h"
#include "logic/library_download.h"
#include "modes/vornel_mode.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace tarn {

namespace {

// The board gives up joining after JOIN_WAIT_MS; the host waits a little
// longer for the frame that reports it.
constexpr int JOIN_ANSWER_MARGIN_MS = 5000;
// How long closing the link waits for the board's prompt after leaving the
// raw REPL.
constexpr int LEAVE_RAW_WAIT_MS = 1000;
// How often "Install on the next board" looks for a board plugged in.
constexpr int NEXT_BOARD_POLL_MS = 300;

// Brings the board into raw mode without the soft reboot of
// vornelfs::raw_on, so that its station object and connection stay, from
// whatever state it is in: raw mode, its prompt, a running program, or just
// restarted. Throws IOError.
void resume_raw_repl(Port &port)
{
    // Ctrl-B leaves raw mode, so that the board shows its prompt once a
    // program it runs has stopped; Ctrl-A then enters raw mode at the prompt.
    port.write(QByteArrayLiteral("\x02"));
    VornelMode::interrupt_to_prompt(port);
    port.write(QByteArrayLiteral("\x01"));
    // Reads up to the end of the banner, so that the next command meets a board that is ready and
    // its answer does not begin with leftover text.
    vornelfs::read_until(port, QByteArrayLiteral("raw REPL; CTRL-B to exit\r\n>"));
}

} // namespace

const QStringList ESP32PackagesWidget::DEFAULT_LIBRARIES{QStringLiteral("micropython-pyvornel"),
                                                         QStringLiteral("micropython-vornel-iot")};

ESP32PackagesWidget::ESP32PackagesWidget(QWidget *parent) : QWidget(parent) {}

void ESP32PackagesWidget::setup(VornelMode &target, Window &view)
{
    // Both are kept as bare pointers and used by the button handlers, so the mode and the window
    // must outlive this widget.
    m_target = &target;
    m_view = &view;
    auto *layout = new QVBoxLayout(this);

    // The buttons are named by their own texts, so that the steps name them
    // as they are shown in every language.
    const QStringList button_names{_("Wi-Fi Scan"), _("Connect"), _("Start"),
                                   _("Install over USB from this computer")};
    // The steps are HTML, so a translated button text containing "&" or "<" has to be escaped. The
    // texts fill the placeholders in list order: scan, connect, start, install over USB.
    QStringList escaped;
    for (const QString &button : button_names)
        escaped << button.toHtmlEscaped();
    layout->addWidget(instructions_box(
        _("How to install MicroPython library to your device"),
        format(_("&nbsp;1. Connect your device<br/>&nbsp;2. Write the libraries you want to "
                 "install in the Update/Install libraries area, one per line<br/>&nbsp;3. Install "
                 "them in one of two ways:<br/>&nbsp;&nbsp;&nbsp;&nbsp;a. Over the board's Wi-Fi: "
                 "press '{}', select the SSID, write its password, press '{}', then press "
                 "'{}'<br/>&nbsp;&nbsp;&nbsp;&nbsp;b. From this computer, for a board without "
                 "Wi-Fi: press '{}'"),
               escaped),
        this));

    auto *wifi = new QGroupBox(_("Wi-Fi Connection"), this);
    auto *wifi_layout = new QGridLayout(wifi);
    list_ssid = new QComboBox(wifi);
    // Editable, so that a network missing from the scan can be typed in.
    list_ssid->setEditable(true);
    line_pwd = new QLineEdit(wifi);
    line_pwd->setEchoMode(QLineEdit::Password);
    button_scan = new QPushButton(button_names[0], wifi);
    button_conn = new QPushButton(button_names[1], wifi);
    // Checkable, so that one button serves both directions: the toggled signal carries the state
    // the user asks for, true to join and false to leave.
    button_conn->setCheckable(true);
    button_conn->setEnabled(false);
    wifi_layout->addWidget(new QLabel(_("SSID:"), wifi), 0, 0);
    wifi_layout->addWidget(new QLabel(_("Password:"), wifi), 1, 0);
    wifi_layout->addWidget(list_ssid, 0, 1);
    wifi_layout->addWidget(line_pwd, 1, 1);
    wifi_layout->addWidget(button_scan, 0, 2);
    wifi_layout->addWidget(button_conn, 2, 0, 1, 3);
    layout->addWidget(wifi);

    groupbox_install = new QGroupBox(_("Update/Install libraries"), this);
    auto *install_layout = new QVBoxLayout(groupbox_install);
    text_area = new QPlainTextEdit(groupbox_install);
    text_area->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_area->setPlainText(DEFAULT_LIBRARIES.join('\n') + "\n");
    button_inst = new QPushButton(button_names[2], groupbox_install);
    button_inst->setEnabled(false);
    button_usb = new QPushButton(button_names[3], groupbox_install);
    button_usb->setToolTip(_("For a board without Wi-Fi: this computer downloads the libraries "
                             "and copies them to the board's /lib folder."));
    install_layout->addWidget(text_area);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button_inst);
    buttons->addWidget(button_usb);
    install_layout->addLayout(buttons);
    layout->addWidget(groupbox_install);
    layout->addStretch();

    connect(button_scan, &QPushButton::clicked, this, &ESP32PackagesWidget::scan);
    // toggled also fires when code calls setChecked(), not just on a click. That is why the code
    // that corrects the button's state blocks its signals first.
    connect(button_conn, &QPushButton::toggled, this, &ESP32PackagesWidget::connect_wifi);
    connect(button_inst, &QPushButton::clicked, this, &ESP32PackagesWidget::install);
    connect(button_usb, &QPushButton::clicked, this, &ESP32PackagesWidget::install_from_computer);
    connect(list_ssid, &QComboBox::editTextChanged, this, &ESP32PackagesWidget::wifi_info_changed);
    connect(line_pwd, &QLineEdit::textChanged, this, &ESP32PackagesWidget::wifi_info_changed);
    connect(text_area, &QPlainTextEdit::textChanged, this,
            &ESP32PackagesWidget::library_info_changed);
    // The default text was set before textChanged was connected, so the install buttons are
    // brought into line with it here.
    library_info_changed();
}

void ESP32PackagesWidget::open_serial_link(const QString &port)
{
    // The port is opened through a local pointer and stored only afterwards. If open() throws,
    // serial is left as it was.
    auto link = std::make_unique<SerialPort>();
    link->open(port);
    serial = std::move(link);
}

void ESP32PackagesWidget::close_serial_link()
{
    // Does nothing without a link, so error paths may call it without checking first.
    if (serial) {
        // Back to the friendly REPL, where Run, the REPL and the next scan
        // expect the board; a Ctrl-B still under way when the port closes
        // would be lost.
        try {
            vornelfs::raw_off(*serial);
            vornelfs::read_until(*serial, QByteArrayLiteral(">>> "), LEAVE_RAW_WAIT_MS);
        } catch (const Error &error) {
            // Only logged, because the port is closed in either case and the caller has its own
            // result to report.
            LOG_WARNING("Cannot leave the raw REPL: " + error.message());
        }
        serial->close();
    }
    serial.reset();
}

void ESP32PackagesWidget::scan()
{
    // Emptied before the board is contacted, so a scan that fails does not leave networks from an
    // earlier one on offer.
    list_ssid->clear();
    const auto device = m_target->find_device();
    if (!device) {
        m_view->show_message(m_target->message(), m_target->information());
        return;
    }
    try {
        open_serial_link(device->first);
    } catch (const PortUnavailableError &error) {
        m_target->show_port_problem(error.problem);
        return;
    } catch (const Error &) {
        m_view->show_message(m_target->message(), m_target->information());
        return;
    }
    try {
        // A reset stops whatever the board runs, so that no program talks on
        // the port meanwhile; the slot it starts at power-up stays as Flash
        // chose it.
        VornelMode::reboot_and_prompt(*serial);
    } catch (const DownloadModeError &error) {
        LOG_ERROR(error.message());
        close_serial_link();
        m_view->show_message(download_mode::message(), download_mode::advice());
        return;
    } catch (const BoardNotBackError &error) {
        LOG_ERROR(error.message());
        close_serial_link();
        m_view->show_message(VornelMode::board_not_back(), VornelMode::board_not_back_advice());
        return;
    } catch (const std::exception &error) {
        // The last handler takes whatever else was thrown, so the more specific cases have to stay
        // above it.
        LOG_ERROR("Cannot reset the board: " + QString::fromLocal8Bit(error.what()));
        close_serial_link();
        // A timeout while the board is still found means that it is plugged in but does not
        // answer, which calls for other advice than a loose cable.
        const bool silent = dynamic_cast<const TimeoutError *>(&error) && m_target->find_device();
        m_view->show_message(_("Reboot Error"), silent ? VornelMode::no_answer_advice()
                                                       : _("Please connect the USB cable again."));
        return;
    }
    vornelfs::Result result;
    try {
        // The board waits at its prompt; this and the later exchanges send
        // their commands at the raw REPL.
        vornelfs::raw_on(*serial);
        // The printed scan list comes back in result.first and an exception raised on the board in
        // result.second. A failure of the link itself is thrown instead.
        result = vornelfs::send_cmd(
            {QStringLiteral("import network"), QStringLiteral("sta = network.WLAN(network.STA_IF)"),
             QStringLiteral("sta.active(True)"), QStringLiteral("print(sta.scan())")},
            *serial);
    } catch (const Error &error) {
        LOG_ERROR("Error in scan: " + error.message());
        close_serial_link();
        m_view->show_message(_("Scan Error"), _("Please connect the USB cable again."));
        return;
    }
    // The board is not needed for the rest, so the port is released before a message can keep the
    // user waiting.
    close_serial_link();
    // Has to come before the general error test: a missing module also leaves text in
    // result.second and would otherwise be shown as a plain scan error.
    if (result.second.contains("no module named 'network'")) {
        m_view->show_message(_("This board has no Wi-Fi."),
                             _("Its MicroPython firmware has no network module, so it can neither "
                               "scan for nor join a Wi-Fi network."));
        return;
    }
    if (!result.second.isEmpty()) {
        m_view->show_message(_("Scan Error"), vornelfs::clean_error(result.second));
        return;
    }
    try {
        // The readable name is what the list shows, while the SSID travels with it as item data
        // for chosen_ssid(). The result is parsed completely before the first item is added, so an
        // unreadable one leaves the list empty.
        for (const ScannedNetwork &network : parse_ssids(result.first))
            list_ssid->addItem(network.name, network.ssid);
    } catch (const ParseError &error) {
        LOG_ERROR("Unreadable scan result: " + error.message());
        m_view->show_message(_("Scan Error"), _("The board's list of Wi-Fi networks could not be "
                                                "read."));
    }
}

QByteArray ESP32PackagesWidget::chosen_ssid() const
{
    // A picked name goes back as the board's own bytes, a typed one as UTF-8.
    const int index = list_ssid->currentIndex();
    // Editing the text does not change the current index. If "Class" is picked and then changed to
    // "Class2", the index still points to "Class", but the texts differ and the typed name is
    // used.
    if (index >= 0 && list_ssid->itemText(index) == list_ssid->currentText())
        return list_ssid->itemData(index).toByteArray();
    return list_ssid->currentText().toUtf8();
}

void ESP32PackagesWidget::wifi_info_changed()
{
    // An empty password joins an open network.
    button_conn->setEnabled(!list_ssid->currentText().isEmpty());
}

void ESP32PackagesWidget::library_info_changed()
{
    // Lines with nothing but spaces do not count as libraries, in keeping with library_names(),
    // which drops them.
    const bool any = !text_area->toPlainText().trimmed().isEmpty();
    // The board installs over Wi-Fi only once it has joined a network.
    button_inst->setEnabled(any && m_connected);
    button_usb->setEnabled(any);
}

void ESP32PackagesWidget::show_critical(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes);
    box.exec();
}

bool ESP32PackagesWidget::open_board_for_exchange()
{
    // A board that cannot be reached has lost any network it had joined
    // by the time it is back.
    const auto device = m_target->find_device();
    // On each failure the user has been told and the tab is back in its disconnected state before
    // false is returned, so callers simply return. After true, the caller has to close the link.
    if (!device) {
        set_connected(false);
        show_critical(_("Open Serial Error"), m_target->message());
        return false;
    }
    try {
        open_serial_link(device->first);
    } catch (const PortUnavailableError &error) {
        set_connected(false);
        m_target->show_port_problem(error.problem);
        return false;
    } catch (const Error &error) {
        set_connected(false);
        show_critical(_("Open Serial Error"), error.message());
        return false;
    }
    // Remembered for copy_to_board(), which names the board in its report and adds it to the
    // boards already served.
    m_serial_number = device->second;
    return true;
}

bool ESP32PackagesWidget::station_ready()
{
    // The board may have been reset or replugged since the last exchange:
    // it is then at its prompt or runs a program, and has no station object.
    resume_raw_repl(*serial);
    // Needs an open link. The command leaves the board with the station object that the later
    // "sta" commands use, so connect_wifi() calls this even though it ignores the answer.
    const vornelfs::Result station = vornelfs::send_cmd({station_command()}, *serial);
    // An exception on the board becomes a thrown error here, so callers handle it in the same
    // place as a broken link.
    if (!station.second.isEmpty())
        throw IOError(vornelfs::clean_error(station.second));
    return parse_station_connected(station.first);
}

void ESP32PackagesWidget::board_went_away(const Error &error)
{
    LOG_ERROR("Wi-Fi exchange failed: " + error.message());
    // Closed before the message box, so the port is not held while the box waits for the user.
    close_serial_link();
    // What the board holds is unknown now: the tab starts again from the
    // state in which every button works.
    set_connected(false);
    // Only a BoardLostError proves that the cable was pulled. Other errors get the wider text,
    // since a reset or a busy program can look the same from here.
    const QString what = dynamic_cast<const BoardLostError *>(&error)
                             ? _("The board was unplugged.")
                             : _("The board does not answer: it was reset or unplugged, or a "
                                 "program on it keeps it busy.");
    show_critical(_("Wi-Fi Connect Error"),
                  what + "\n\n" +
                      _("Once the board is ready, press 'Connect' to join the network again."));
}

void ESP32PackagesWidget::set_connected(bool connected)
{
    {
        // Without the blocker, setChecked() would emit toggled and start another Wi-Fi exchange
        // through connect_wifi().
        const QSignalBlocker blocker(button_conn);
        button_conn->setChecked(connected);
    }
    button_conn->setText(connected ? _("Disconnect") : _("Connect"));
    button_conn->setEnabled(true);
    // The network's details and the scan are locked while the board is connected; the user has to
    // disconnect before choosing another network.
    list_ssid->setEnabled(!connected);
    line_pwd->setEnabled(!connected);
    button_scan->setEnabled(!connected);
    // Has to be set before library_info_changed(), which reads it to decide whether Start is
    // enabled.
    m_connected = connected;
    library_info_changed();
}

void ESP32PackagesWidget::exchange_failed(bool was_connected, const QString &text)
{
    close_serial_link();
    // The board stays as it was, and so does the button.
    {
        // The click has already flipped the button, so it is put back without emitting toggled,
        // which would send the opposite request to the board.
        const QSignalBlocker blocker(button_conn);
        button_conn->setChecked(was_connected);
    }
    button_conn->setEnabled(true);
    show_critical(_("Wi-Fi Connect Error"), text);
}

void ESP32PackagesWidget::connect_wifi(bool checked)
{
    // Disabled for the length of the exchange, so that it cannot be pressed twice. Each way out
    // enables it again, through set_connected() or exchange_failed().
    button_conn->setEnabled(false);
    if (!open_board_for_exchange())
        return;
    vornelfs::Result result;
    try {
        station_ready();
        if (checked) {
            LOG_INFO("Joining the board to Wi-Fi network " + list_ssid->currentText());
            const QStringList commands = connect_commands(chosen_ssid(), line_pwd->text());
            // The first command goes out by itself, with its echo hidden. The others follow only
            // if it raised nothing; otherwise its error is the one reported below.
            result = vornelfs::send_cmd({commands.first()}, *serial, vornelfs::READ_TIMEOUT_MS,
                                        vornelfs::Echo::Hidden);
            if (result.second.isEmpty())
                result = vornelfs::send_cmd(commands.mid(1), *serial,
                                            JOIN_WAIT_MS + JOIN_ANSWER_MARGIN_MS,
                                            vornelfs::Echo::Logged);
        } else {
            LOG_INFO(QStringLiteral("Disconnecting the board from Wi-Fi"));
            // disconnect() may return before the link is down, so the board loops until it is. The
            // settings printed last are what gets logged below.
            result = vornelfs::send_cmd({QStringLiteral("sta.disconnect()"),
                                         QStringLiteral("while sta.isconnected():\n pass"),
                                         QStringLiteral("print(sta.ifconfig())")},
                                        *serial);
        }
    } catch (const Error &error) {
        board_went_away(error);
        return;
    }
    if (!result.second.isEmpty()) {
        // The button already shows the wanted state, so the earlier one is its opposite. A failed
        // join has checked true and goes back to false; a failed disconnect goes back to true.
        exchange_failed(!checked, checked ? join_failure_text(result.second)
                                          : vornelfs::clean_error(result.second));
        return;
    }
    LOG_INFO("Board network settings: " + QString::fromUtf8(result.first).trimmed());
    set_connected(checked);
    close_serial_link();
}

QStringList ESP32PackagesWidget::library_names() const
{
    QStringList libraries;
    for (const QString &line : text_area->toPlainText().split('\n')) {
        const QString name = line.trimmed();
        // Blank lines and repeats are dropped and the first order is kept: the lines "a", " a ",
        // "" and "b" give a and b.
        if (!name.isEmpty() && !libraries.contains(name))
            libraries << name;
    }
    return libraries;
}

void ESP32PackagesWidget::install()
{
    const QStringList libraries = library_names();
    LOG_INFO("Installing libraries: " + libraries.join(", "));
    if (!open_board_for_exchange())
        return;
    // Declared outside the try block, because the title of the final report depends on it.
    Installer installer = Installer::None;
    // QMap sorts by key, so this list keeps the order in which the libraries were installed for
    // the report.
    QStringList order;
    QMap<QString, QString> results;
    // Captures by reference and builds the text when called, so the error handler can use it to
    // report the libraries finished so far.
    const auto report = [&order, &results] {
        QString text;
        for (const QString &library : order)
            text += "[" + library + "]\n" + results.value(library) + "\n";
        return text;
    };
    try {
        // m_connected only tells how the last exchange ended. The board may have restarted since
        // then, so it is asked again before anything is installed.
        if (!station_ready()) {
            close_serial_link();
            set_connected(false);
            m_view->show_message(_("The board is no longer connected to the Wi-Fi network."),
                                 _("It was reset or unplugged since it joined. Press 'Connect' to "
                                   "join the network again."));
            return;
        }
        installer = parse_installer(vornelfs::send_cmd({installer_probe_command()}, *serial).first);
        if (installer == Installer::None) {
            close_serial_link();
            m_view->show_message(_("This board's firmware has no package installer."),
                                 _("Its MicroPython has neither upip nor mip. Install the "
                                   "libraries from this computer instead."));
            return;
        }
        for (const QString &library : libraries) {
            // Each library gets its own exchange, so an exception while installing one is recorded
            // and the next is still tried.
            const vornelfs::Result result =
                vornelfs::send_cmd(install_commands(installer, library), *serial);
            QString outcome;
            // Tested first and on both outputs together, because full storage can show up in the
            // printed text as well as in an exception. The host has no size to give for the
            // library, hence the -1.
            if (is_storage_full(result.first + result.second)) {
                outcome = "NG\n" + storage_full_text(-1, free_space()) + "\n";
            } else if (!result.second.isEmpty()) {
                // An exception on the board.
                outcome = "NG\n" + vornelfs::clean_error(result.second) + "\n";
            } else {
                // An installer can fail without raising an exception, so its printed output is
                // judged too before the library counts as OK.
                outcome = QString(install_failed(installer, result.first) ? "NG" : "OK") + "\n" +
                          QString::fromLatin1(vornelfs::bytes_literal(result.first)) + "\n";
            }
            if (!order.contains(library))
                order << library;
            results[library] = outcome;
        }
    } catch (const Error &error) {
        // Closes the link and tells the user first. The library being installed when the error
        // came is not in the partial report, as it had no outcome yet.
        board_went_away(error);
        if (!order.isEmpty())
            show_report(_("Libraries installed before the board stopped answering"), report());
        return;
    }
    close_serial_link();
    show_report(installer == Installer::Mip ? QStringLiteral("MIP Result")
                                            : QStringLiteral("UPIP Result"),
                report());
}

qint64 ESP32PackagesWidget::free_space()
{
    // Errors are swallowed here because the number only adds detail to a message. The result is -1
    // when the space is unknown, and the installation goes on. The link must already be open at
    // the raw REPL.
    try {
        const vornelfs::Result sizes =
            vornelfs::send_cmd({space_command(QStringLiteral("'/lib'"))}, *serial);
        if (sizes.second.isEmpty())
            return parse_space(sizes.first, 0).free;
    } catch (const Error &error) {
        LOG_ERROR("Cannot read the board's free space: " + error.message());
    }
    return -1;
}

QAbstractButton *ESP32PackagesWidget::show_report(const QString &message, const QString &report,
                                                  const QString &extra_button)
{
    ReportDialog dialog(message, report, this);
    QPushButton *extra = extra_button.isEmpty() ? nullptr : dialog.add_button(extra_button);
    LOG_DEBUG(message + "\n" + report);
    dialog.exec();
    // The button belongs to the local dialog and is destroyed with it on return, so callers may
    // only compare the result with nullptr. It is null when no extra button was asked for or
    // another way out was taken.
    return extra && dialog.clicked() == extra ? extra : nullptr;
}

void ESP32PackagesWidget::install_from_computer()
{
    const QStringList libraries = library_names();
    LOG_INFO("Installing libraries from this computer: " + libraries.join(", "));
    // A range of 0 to 0 shows a busy indicator, as the number of files is not known until the
    // download ends.
    QProgressDialog progress(_("Downloading the libraries…"), _("Cancel"), 0, 0, this);
    progress.setWindowTitle(_("Install from this computer"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();
    QVector<DownloadedLibrary> downloaded;
    try {
        // The first callback shows the address being fetched; the second lets the download find
        // out that Cancel was pressed. No link to the board has been opened yet, so cancelling
        // leaves the board untouched.
        downloaded = download_libraries(
            package_index, libraries,
            [&progress](const QString &address) {
                // Translators: {} is the address of a file being downloaded.
                progress.setLabelText(format(_("Downloading {}"), {address}));
            },
            [&progress] { return progress.wasCanceled(); });
    } catch (const DownloadCancelled &) {
        LOG_INFO(QStringLiteral("The user cancelled the download of the libraries."));
        return;
    } catch (const DownloadError &error) {
        progress.close();
        if (error.offline)
            m_view->show_message(
                format(_("This computer seems to be offline: the package index {} cannot be "
                         "reached."),
                       {package_index}),
                error.message());
        else
            m_view->show_message(_("The package index could not be used."), error.message());
        return;
    }
    progress.close();
    // Kept across the whole loop, so that a board served earlier in this run is not taken for a
    // new one.
    QStringList served;
    // The same download serves each board. The loop goes on only when the user chose the next
    // board in the report and another board was then found.
    while (copy_to_board(downloaded, served)) {
        if (!wait_for_next_board(served))
            return;
    }
}

namespace {

// A library's files that are not on the board yet in this run, and their size.
QVector<const LibraryFile *> files_to_copy(const DownloadedLibrary &library,
                                           const QSet<QString> &copied, qint64 &size)
{
    // Holds pointers into library.files, so the library must stay alive and unchanged while the
    // result is in use.
    QVector<const LibraryFile *> files;
    size = 0;
    for (const LibraryFile &file : library.files) {
        // Two libraries can bring the same file. It is copied once, and its size is left out of
        // the later library's total.
        if (copied.contains(file.path))
            continue;
        files << &file;
        size += file.content.size();
    }
    return files;
}

// The folders below /lib that the files need, parents first.
QStringList library_folders(const QVector<DownloadedLibrary> &downloaded)
{
    QStringList folders{QStringLiteral("/lib")};
    for (const DownloadedLibrary &library : downloaded) {
        for (const LibraryFile &file : library.files) {
            const QString target = QStringLiteral("/lib/") + file.path;
            // The search starts at index 5, just past "/lib/". For "/lib/a/b/c.py" it finds the
            // slashes at 6 and 8 and so adds "/lib/a" and then "/lib/a/b". A file directly in /lib
            // adds nothing.
            for (int slash = target.indexOf('/', 5); slash > 0;
                 slash = target.indexOf('/', slash + 1))
                if (!folders.contains(target.left(slash)))
                    folders << target.left(slash);
        }
    }
    return folders;
}

// What a board got: its serial number (none when nothing was copied), the
// libraries installed whole and not, why the copying stopped, and a block for
// each library.
QString install_report(const QVector<DownloadedLibrary> &downloaded, const QSet<QString> &installed,
                       const QString &serial_number, const QString &stopped)
{
    QString report;
    // This block also holds the reason for stopping, so with an empty serial number the report has
    // just the library blocks.
    if (!serial_number.isEmpty()) {
        // Translators: {} is the serial number of the board.
        report += format(_("Board with serial number {}"), {serial_number}) + "\n";
        QStringList whole;
        QStringList missing;
        for (const DownloadedLibrary &library : downloaded)
            (installed.contains(library.name) ? whole : missing) << library.name;
        // The two summary lines appear only when something is missing. If all were installed, the
        // blocks below say enough.
        if (!missing.isEmpty()) {
            report += format(_("Installed: {}"), {whole.isEmpty() ? _("none") : whole.join(", ")}) +
                      "\n" + format(_("Not installed: {}"), {missing.join(", ")}) + "\n";
        }
        if (!stopped.isEmpty())
            report += stopped + "\n";
        report += "\n";
    }
    for (const DownloadedLibrary &library : downloaded) {
        report += "[" + library.name + "]\n";
        // A failed download is checked first because such a library is not copied at all, and its
        // own reason says more than the general text of the next case.
        if (!library.failure.isEmpty()) {
            report += "NG\n" + library.failure + "\n\n";
        } else if (!installed.contains(library.name)) {
            report += "NG\n" +
                      _("Not installed: the copying stopped before this library was complete.") +
                      "\n\n";
        } else {
            report += QStringLiteral("OK\n");
            // Lists all of the library's files, including those that were already copied for an
            // earlier library.
            for (const LibraryFile &file : library.files)
                report += "/lib/" + file.path + "\n";
            report += "\n";
        }
    }
    return report;
}

} // namespace

bool ESP32PackagesWidget::copy_to_board(const QVector<DownloadedLibrary> &downloaded,
                                        QStringList &served)
{
    // If no download produced a file, the board is not opened at all and only the report of the
    // failures is shown.
    const bool any_files =
        std::any_of(downloaded.cbegin(), downloaded.cend(),
                    [](const auto &library) { return !library.files.isEmpty(); });
    QSet<QString> installed;
    QString stopped;
    QString headline = _("Libraries from this computer");
    if (any_files) {
        if (!open_board_for_exchange())
            return false;
        QProgressDialog progress(_("Copying the libraries to the board…"), _("Cancel"), 0, 0, this);
        progress.setWindowTitle(_("Install from this computer"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        QTemporaryDir staging;
        QSet<QString> copied;
        // Stays null until the first library's turn, so storage that fills up while the folders
        // are made is not blamed on a library.
        const DownloadedLibrary *current = nullptr;
        qint64 current_size = 0;
        try {
            // os.mkdir raises OSError for a folder that already exists, so the error is ignored
            // and installing again works. Parents come first in the list, as mkdir does not create
            // them.
            QStringList make_folders{QStringLiteral("import os")};
            for (const QString &folder : library_folders(downloaded))
                make_folders << "try:\n os.mkdir(" + vornelfs::string_literal(folder) +
                                    ")\nexcept OSError:\n pass";
            const vornelfs::Result made = vornelfs::execute(make_folders, *serial);
            if (!made.second.isEmpty())
                throw IOError(vornelfs::clean_error(made.second));
            int count = 0;
            // Counts shared files once per library, although they are copied once. With two
            // libraries of 3 files sharing one, the range is 6 but 5 are copied; setValue(count)
            // after the loop fills the bar.
            for (const DownloadedLibrary &library : downloaded)
                count += library.files.size();
            progress.setRange(0, count);
            int done = 0;
            for (const DownloadedLibrary &library : downloaded) {
                if (!library.failure.isEmpty())
                    continue;
                current = &library;
                for (const LibraryFile *file : files_to_copy(library, copied, current_size)) {
                    // Checked between files, so a file whose copy has begun is finished or fails
                    // by itself before a cancel takes effect.
                    if (progress.wasCanceled())
                        throw DownloadCancelled(_("The copying was cancelled."));
                    const QString target = QStringLiteral("/lib/") + file->path;
                    // Translators: {} is the path of a library file on the board.
                    progress.setLabelText(format(_("Copying {} to the board"), {target}));
                    // For a modal progress dialog, setValue() also processes events, which is what
                    // lets a press of Cancel be noticed during this loop. The value shown is the
                    // number of files already copied.
                    progress.setValue(done++);
                    // done has just been incremented, so the staged files are named "1", "2" and
                    // so on. Plain numbers avoid building the library's subfolders on this
                    // computer.
                    const QString local = staging.filePath(QString::number(done));
                    QFile stage(local);
                    // flush() pushes buffered data out, so a full disk on this computer shows up
                    // here and not as a shortened file on the board.
                    if (!stage.open(QIODevice::WriteOnly) || stage.write(file->content) < 0 ||
                        !stage.flush())
                        throw IOError(stage.errorString());
                    stage.close();
                    vornelfs::put(local, target, *serial);
                    // Recorded only after put() has returned, so a file whose copy threw does not
                    // count as being on the board.
                    copied.insert(file->path);
                }
                // Reached only when the loop over the library's files ran to its end, so a library
                // cut short by an error or a cancel is reported as not installed.
                installed.insert(library.name);
            }
            progress.setValue(count);
        } catch (const BoardFullError &full) {
            headline = current ? format(_("The board has no room for {}."), {current->name})
                               : _("The board's storage is full.");
            // current_size is the total of the library's files that still had to be copied when
            // its turn began, not the size of the one file that did not fit.
            stopped = storage_full_text(current_size, full.space.free);
        } catch (const DownloadCancelled &) {
            headline = _("The copying was cancelled.");
        } catch (const Error &error) {
            LOG_ERROR("Copying the libraries failed: " + error.message());
            // Not each lost connection arrives as a BoardLostError, so the board is also looked
            // for. If it is gone, the headline says so and the error's own text is left out.
            const bool lost =
                dynamic_cast<const BoardLostError *>(&error) || !m_target->find_device();
            headline = lost ? _("The board was disconnected.") : _("Copy Error");
            stopped = lost ? QString() : error.message();
        }
        progress.close();
        close_serial_link();
        // The copies restart the board's MicroPython, which forgets its
        // station object: a Wi-Fi install needs a new connect.
        set_connected(false);
        // Added after a failed or cancelled copy too, so that wait_for_next_board() does not pick
        // this same board while it is still plugged in.
        served << m_serial_number;
    }
    const QString report =
        install_report(downloaded, installed, any_files ? m_serial_number : QString(), stopped);
    // Another board can get what this one got.
    const QString next = installed.isEmpty() ? QString() : _("Install on the next board");
    return show_report(headline, report, next) != nullptr;
}

bool ESP32PackagesWidget::wait_for_next_board(const QStringList &served)
{
    QProgressDialog waiting(_("Unplug this board and plug in the next one…"), _("Cancel"), 0, 0,
                            this);
    waiting.setWindowTitle(_("Install on the next board"));
    waiting.setWindowModality(Qt::WindowModal);
    waiting.setMinimumDuration(0);
    // A local event loop keeps the dialog and its Cancel button responsive while this method
    // waits. The timer's callback refers to local variables, which is sound because the loop ends
    // before they go out of scope.
    QEventLoop loop;
    QTimer poll;
    bool found = false;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        const auto device = m_target->find_device(false);
        // Boards are told apart by serial number. One that is still plugged in, or was served
        // earlier and is plugged in again, is passed over and the polling goes on.
        if (device && !served.contains(device->second)) {
            LOG_INFO("The next board is " + device->second);
            found = true;
            loop.quit();
        }
    });
    // Cancel ends the loop with found still false, which makes the caller stop instead of copying
    // again.
    connect(&waiting, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    poll.start(NEXT_BOARD_POLL_MS);
    waiting.show();
    loop.exec();
    return found;
}

} // namespace tarn
