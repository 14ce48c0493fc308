// The board Wi-Fi and library tab against the virtual board on umockdev's USB:
// scan, a refused join, a join, installs with an "NG" block, disconnect, and a
// log that never holds the password.
#include "board/usb_board.h"
#include "contrib/serial_port.h"
#include "contrib/vornelfs.h"
#include "fixture.h"
#include "interface/dialogs/esp32_packages_widget.h"
#include "log.h"
#include "modes/vornel_mode.h"
#include "vboard/virtual_board.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace tarn;

// The micropython-lib index on 127.0.0.1: answers GET of the paths it holds,
// 404 otherwise.
class LocalIndex : public QObject
{
public:
    // Bodies by full request path, including the /pi/v2 prefix. Tests may also put entries in
    // directly, to serve a description that add() would not write.
    QMap<QByteArray, QByteArray> files;
    // Paths the index never answers.
    QByteArrayList stalled;
    // The paths asked for, in order of arrival, with the unknown and the stalled ones among them.
    QStringList requested;

    LocalIndex()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may come in pieces. They are collected for each socket until the
                    // blank line that ends the headers; a GET has no body after it.
                    m_requests[socket] += socket->readAll();
                    if (!m_requests[socket].contains("\r\n\r\n"))
                        return;
                    // The second word of "GET /pi/v2/x HTTP/1.1" is the path. take() also drops
                    // the buffer, as the request is now complete.
                    const QByteArray path = m_requests.take(socket).split(' ').value(1);
                    // Noted before the check for stalled paths, so that a test can tell when a
                    // request that will get no answer has arrived.
                    requested << QString::fromLatin1(path);
                    // The socket stays open without a reply, so the client keeps waiting instead
                    // of seeing an error.
                    if (stalled.contains(path))
                        return;
                    const bool known = files.contains(path);
                    const QByteArray body = files.value(path, "not found");
                    // The length is that of the body actually sent: 9 bytes for "not found". Each
                    // connection serves one request and is then closed.
                    socket->write((known ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                  QByteArray("\r\nContent-Length: ") +
                                  QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the bytes written above have gone out.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and tests cannot collide on a fixed
        // number.
        m_server.listen(QHostAddress::LocalHost);
    }
    // The port is read from the listening server, so the address is valid only for this object and
    // has to be handed to the widget by each test.
    QString url() const { return QString("http://127.0.0.1:%1/pi/v2").arg(m_server.serverPort()); }

    // A package of source files below /lib, with dependencies.
    void add(const QByteArray &name, const QMap<QByteArray, QByteArray> &content,
             const QByteArrayList &deps = {})
    {
        QByteArrayList hashes;
        // The map is walked in key order, so the description lists files by name:
        // "vornel/blob.bin" comes before "vornel/net.py", whatever order the caller wrote them in.
        // The reports list them in the same order.
        for (auto file = content.cbegin(); file != content.cend(); ++file) {
            // A file is addressed by the first 8 hex digits of its SHA-256. A hash of ab12cd34 is
            // served at /pi/v2/file/ab/ab12cd34, and files with equal content share that entry.
            const QByteArray hash =
                QCryptographicHash::hash(file.value(), QCryptographicHash::Sha256).toHex().left(8);
            files["/pi/v2/file/" + hash.left(2) + "/" + hash] = file.value();
            hashes << "[\"" + file.key() + "\", \"" + hash + "\"]";
        }
        QByteArrayList dependencies;
        // Dependencies ask for "latest", the one version that add() registers, so a dependency is
        // found once it has been added under its own name.
        for (const QByteArray &dep : deps)
            dependencies << "[\"" + dep + "\", \"latest\"]";
        // Names are put into the JSON as they are, so they must not hold quotes or backslashes.
        files["/pi/v2/package/py/" + name + "/latest.json"] =
            "{\"v\": 1, \"version\": \"1.0\", \"hashes\": [" + hashes.join(", ") +
            "], \"deps\": [" + dependencies.join(", ") + "]}";
    }

private:
    QTcpServer m_server;
    // What has arrived so far on sockets whose request is not complete yet.
    QMap<QTcpSocket *, QByteArray> m_requests;
};

// A virtual board without the timing model, with the controller and the tab
// set up for it; start the board first.
struct TabRig
{
    // Static, because it is called to initialise the board while the rig itself is still being
    // built.
    static VirtualBoard::Options untimed()
    {
        VirtualBoard::Options options;
        options.timing = false;
        return options;
    }

    // The order of the members matters: the widget works with the editor, and the editor with the
    // board, so they are built in that order and destroyed in reverse.
    VirtualBoard board{untimed()};
    testing::Application app;
    testing::MessageRecorder messages;
    ESP32PackagesWidget widget;

    TabRig()
    {
        // A cast to a reference throws if the mode is of another type, so a wrong setup ends here
        // and not in a later null pointer.
        widget.setup(dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")), app.window);
    }
};

// The tests press the tab's buttons as a user would and compare the recorded message boxes, the
// state of the buttons and the files on the virtual board. A click returns when its whole exchange
// with the board is over, so results are read on the next line without a wait. Where something has
// to happen during a click, a timer or a trigger set on the board beforehand does it.
class TestBoardWifi : public QObject
{
    Q_OBJECT

private slots:
    void scan_connect_install_disconnect()
    {
        VirtualBoard::Options options;
        options.timing = false;
        VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(wait_until_booted(board));
        testing::Application app;
        const QString log_path = app.dir.filePath("wifi.log");
        // Attached before the tab is used, so that both passwords are typed while the log is being
        // written.
        log::attach_file(log_path);
        testing::MessageRecorder messages;

        ESP32PackagesWidget widget;
        widget.setup(dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")), app.window);
        // Nothing can be joined yet, and Start needs a connection. Installing over USB needs no
        // network, so its button is free from the beginning.
        QVERIFY(!widget.button_conn->isEnabled());
        QVERIFY(!widget.button_inst->isEnabled() && widget.button_usb->isEnabled());
        // The steps, numbered 1, 2, 3, name both ways by their buttons' texts.
        const QString steps = widget.findChild<QGroupBox *>()->findChild<QLabel *>()->text();
        QVERIFY2(steps.contains("&nbsp;3. Install them in one of two ways:") &&
                     steps.contains("press 'Wi-Fi Scan'") && steps.contains("press 'Start'") &&
                     steps.contains("press 'Install over USB from this computer'") &&
                     !steps.contains("&nbsp;4."),
                 qPrintable(steps));

        // With a number the command sets the slot, without one it reads it. Both answer with the
        // slot, so the same reply is expected after the scan and at the end.
        QCOMPARE(board.command("nvs lastSelected 3"), QString("ok 3"));
        widget.button_scan->click();
        QCOMPARE(messages.texts, QStringList());
        // The scan resets the board first; the slot Flash chose stays.
        QCOMPARE(board.command("nvs lastSelected"), QString("ok 3"));
        // The tab lets go of the link after each action, which leaves the port free for the REPL
        // or Files.
        QVERIFY(!widget.serial);
        QStringList ssids;
        for (int i = 0; i < widget.list_ssid->count(); ++i)
            ssids << widget.list_ssid->itemText(i);
        QCOMPARE(ssids, (QStringList{"HomeNet", "Cafe Guest"}));

        widget.list_ssid->setCurrentText("HomeNet");
        // Quotes and a backslash would end or change a Python string if they were sent unescaped.
        // The board must report a wrong password, which it can do only if the code it received was
        // valid.
        widget.line_pwd->setText("wrong 'horse'\\");
        QVERIFY(widget.button_conn->isEnabled());
        widget.button_conn->click();
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(messages.texts.first(), QString("The password of this Wi-Fi network is wrong."));
        // Clicking had checked the button. After a refusal it goes back to its unchecked state and
        // stays enabled, so the password can be corrected and tried again.
        QVERIFY(!widget.button_conn->isChecked());
        QCOMPARE(widget.button_conn->text(), QString("Connect"));
        QVERIFY(widget.button_conn->isEnabled());
        QVERIFY(!widget.button_inst->isEnabled());

        widget.line_pwd->setText("correct horse");
        widget.button_conn->click();
        // The count is still 1: a join that works shows no message box.
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(widget.button_conn->text(), QString("Disconnect"));
        // The network and the password cannot be changed while the board is connected with them.
        QVERIFY(!widget.button_scan->isEnabled() && !widget.line_pwd->isEnabled());
        QVERIFY(widget.button_inst->isEnabled());

        // The second name fails on purpose, to show that it gets a block of its own and leaves the
        // first library installed.
        widget.text_area->setPlainText("micropython-pyvornel\nno-such-lib\n");
        widget.button_inst->click();
        QCOMPARE(messages.texts.last(), QString("UPIP Result"));
        const QString report = messages.informative_texts.last();
        // Each block holds the name, OK or NG, and the board's output as Python writes bytes.
        // Python switches to double quotes when the text has an apostrophe in it, which is why the
        // failed block starts with b" and the good one with b'.
        QVERIFY2(report.startsWith("[micropython-pyvornel]\nOK\nb'Installing to: /lib/\\r\\n"),
                 qPrintable(report));
        QVERIFY2(report.contains("\n\n[no-such-lib]\nNG\nb\"Installing"), qPrintable(report));
        // The file itself is read from the board, so the OK in the report is not the only
        // evidence.
        QCOMPARE(board.board_file("lib/pyvornel_extra.py"), QByteArray("VERSION = '1.0.2'\n"));

        widget.button_conn->click();
        QCOMPARE(widget.button_conn->text(), QString("Connect"));
        QVERIFY(widget.button_scan->isEnabled() && widget.line_pwd->isEnabled());
        QVERIFY(!widget.button_inst->isEnabled());
        // Connect again without editing the fields.
        widget.button_conn->click();
        QCOMPARE(widget.button_conn->text(), QString("Disconnect"));

        log::detach_file();
        QFile log_file(log_path);
        QVERIFY(log_file.open(QIODevice::ReadOnly));
        const QByteArray log = log_file.readAll();
        // The name of the network proves that the join was logged at all; without it the two
        // checks below would pass on an empty log.
        QVERIFY(log.contains("HomeNet"));
        QVERIFY(!log.contains("correct horse"));
        // Looks for one word of the first password, so no other log line may hold it either.
        // Logging the text of the refusal shown above would fail this check.
        QVERIFY(!log.contains("wrong"));
        QCOMPARE(board.command("nvs lastSelected"), QString("ok 3"));
    }

    // The join is decided at every call of the board's wait loop in turn, and
    // between the calls; its driver may report a failure status while it is
    // still retrying.
    // The scan's reset takes a board on its own USB off the bus; the scan waits
    // for the same board to come back on its new node.
    void scan_waits_for_a_native_board_to_come_back()
    {
        VirtualBoard::Options options;
        options.timing = false;
        // Gives the board its own USB, so a reset makes it vanish from the bus. With the default
        // options the port stays in place during a scan.
        options.extra_args = QStringList{"--usb", "native"};
        VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(wait_until_booted(board));
        testing::Application app;
        testing::MessageRecorder messages;
        ESP32PackagesWidget widget;
        widget.setup(dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")), app.window);

        widget.button_scan->click();
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(widget.list_ssid->count(), 2);
        // The reply's sixth field and all that follows it name the current port. It has to differ
        // from port_path(), or the board never moved and the test showed nothing.
        QVERIFY(board.command("lines").section(' ', 5) != "port=" + board.port_path());
    }

    void join_completes_at_any_moment()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        rig.widget.button_scan->click();
        rig.widget.list_ssid->setCurrentText("HomeNet");
        rig.widget.line_pwd->setText("correct horse");
        // Three statuses at seven points make 21 joins. Whatever status is reported before the
        // chosen query, the join must go on until it succeeds.
        for (const QString &meanwhile : {QString("1001"), QString("201"), QString("202")}) {
            for (int query = 1; query <= 7; ++query) {
                // These are plain loops without data rows, so a failure has to name its own
                // combination, such as "201 until query 4".
                const QString row = meanwhile + " until query " + QString::number(query);
                // Set before the click, as the join runs to its end inside it.
                QCOMPARE(rig.board.command("wifi join " + QString::number(query) + " " + meanwhile),
                         QString("ok"));
                rig.widget.button_conn->click();
                QVERIFY2(rig.messages.texts.isEmpty(),
                         qPrintable(row + ": " + rig.messages.texts.join(", ")));
                QVERIFY2(rig.widget.button_conn->text() == "Disconnect", qPrintable(row));
                // Disconnects again, so that the next round starts with a board that is not
                // joined.
                rig.widget.button_conn->click();
                QVERIFY2(rig.widget.button_conn->text() == "Connect", qPrintable(row));
            }
        }
    }

    // A rig.board with mip instead of upip, and one with neither.
    void mip_and_no_installer()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        // Chosen before the first press, so the tab never sees the other installer on this board.
        QCOMPARE(rig.board.command("installers mip"), QString("ok"));
        rig.widget.button_scan->click();
        rig.widget.list_ssid->setCurrentText("HomeNet");
        rig.widget.line_pwd->setText("correct horse");
        rig.widget.button_conn->click();
        rig.widget.text_area->setPlainText("micropython-pyvornel\nno-such-lib\n");
        rig.widget.button_inst->click();
        QCOMPARE(rig.messages.texts, QStringList{"MIP Result"});
        const QString report = rig.messages.informative_texts.last();
        // The name typed has a "micropython-" prefix, while the installer is asked for plain
        // "pyvornel".
        QVERIFY2(report.startsWith("[micropython-pyvornel]\nOK\nb'Installing pyvornel (latest)"),
                 qPrintable(report));
        QVERIFY2(report.contains("\n\n[no-such-lib]\nNG\nb'Installing no-such-lib"),
                 qPrintable(report));
        QCOMPARE(rig.board.board_file("lib/pyvornel_extra.py"), QByteArray("VERSION = '1.0.2'\n"));

        // Changed while the tab is still connected. The next press must notice it, so the
        // installer found for the last press cannot simply be remembered.
        QCOMPARE(rig.board.command("installers none"), QString("ok"));
        rig.widget.button_inst->click();
        QCOMPARE(rig.messages.texts.last(),
                 QString("This board's firmware has no package installer."));
    }

    // Without Wi-Fi: this computer downloads from a local index, with a
    // dependency, and copies the files to the board's /lib byte for byte; a
    // missing library and one whose path would leave /lib fail alone; an
    // unreachable index is one line.
    void install_from_this_computer()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        // Without an installer on the board, the files can only arrive by being copied from this
        // computer.
        QCOMPARE(rig.board.command("installers none"), QString("ok"));
        LocalIndex index;
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end. The remaining bytes are ones that text handling or a Python literal could
        // alter: a byte above ASCII, CR LF, both quotes and a backslash.
        const QByteArray binary("\x00\xff\r\n'\"\\ end", 11);
        // Version 2.0 tells this copy from the 1.0.2 that the board's own installers fetch in the
        // other tests. The index holds "pyvornel" only, so the prefix typed in the list has to be
        // dropped before asking.
        index.add("pyvornel", {{"pyvornel_extra.py", "VERSION = '2.0'\n"}}, {"vornel-net"});
        index.add("vornel-net",
                  {{"vornel/net.py", "import socket\r\n"}, {"vornel/blob.bin", binary}});
        // Written by hand: below /lib the path "../boot.py" would lead to /boot.py. The index
        // holds no file for its hash, and the library has to be refused on its description alone.
        index.files["/pi/v2/package/py/escape/latest.json"] =
            "{\"v\": 1, \"version\": \"1\", \"hashes\": [[\"../boot.py\", \"0123abcd\"]]}";
        // Kept to compare at the end, as this is the file that the bad path points at.
        const QByteArray boot = rig.board.board_file("boot.py");

        rig.widget.package_index = index.url();
        // Blanks around a name are not part of it.
        rig.widget.text_area->setPlainText(" micropython-pyvornel\t\nmissing \nescape\n");
        QVERIFY(rig.widget.button_usb->isEnabled());
        rig.widget.button_usb->click();
        QCOMPARE(rig.messages.texts, QStringList{"Libraries from this computer"});
        // A summary comes first, then a block for each library in the order typed. The files of a
        // dependency are listed under the library that asked for it, after that library's own
        // files.
        QCOMPARE(
            rig.messages.informative_texts.last(),
            QString("Board with serial number VORNEL0001\nInstalled: micropython-pyvornel\n"
                    "Not installed: missing, escape\n\n"
                    "[micropython-pyvornel]\nOK\n/lib/pyvornel_extra.py\n/lib/vornel/blob.bin\n"
                    "/lib/vornel/net.py\n\n"
                    "[missing]\nNG\nThe package index has no such library.\n\n"
                    "[escape]\nNG\nThe package index gave a description of this library "
                    "that cannot be used.\n\n"));
        QCOMPARE(rig.board.board_file("lib/pyvornel_extra.py"), QByteArray("VERSION = '2.0'\n"));
        QCOMPARE(rig.board.board_file("lib/vornel/net.py"), QByteArray("import socket\r\n"));
        QCOMPARE(rig.board.board_file("lib/vornel/blob.bin"), binary);
        QCOMPARE(rig.board.board_file("boot.py"), boot);
        QVERIFY(!rig.widget.serial);

        // Nothing is expected to listen on port 1 of this computer, so the connection is refused
        // at once and the test needs no outside network.
        rig.widget.package_index = "http://127.0.0.1:1/pi/v2";
        rig.widget.button_usb->click();
        QCOMPARE(rig.messages.texts.last(),
                 QString("This computer seems to be offline: the package index "
                         "http://127.0.0.1:1/pi/v2 cannot be reached."));
    }

    // A rig.board reset or replugged while the tab shows it connected: the next
    // press finds out, says so, and the press after it works.
    void reset_or_replug_while_connected()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        // Returns the outcome instead of checking it inside: a failed QVERIFY in a lambda would
        // leave only the lambda, and the test would go on.
        const auto join = [&] {
            rig.widget.list_ssid->setCurrentText("HomeNet");
            rig.widget.line_pwd->setText("correct horse");
            rig.widget.button_conn->click();
            return rig.widget.button_conn->text() == "Disconnect";
        };
        rig.widget.button_scan->click();
        QVERIFY(join());

        // Reset: Start tells that the connection is gone; Connect works again.
        QCOMPARE(rig.board.command("reset"), QString("ok"));
        // The tab still shows a connection at this point. It learns of the reset only by asking
        // the board when a button is pressed.
        rig.widget.button_inst->click();
        QCOMPARE(rig.messages.texts,
                 QStringList{"The board is no longer connected to the Wi-Fi network."});
        QCOMPARE(rig.widget.button_conn->text(), QString("Connect"));
        // Back in the unconnected state: Scan is free again and Start is blocked until the next
        // join.
        QVERIFY(rig.widget.button_scan->isEnabled() && !rig.widget.button_inst->isEnabled());
        QVERIFY(join());
        rig.widget.button_inst->click();
        QCOMPARE(rig.messages.texts.last(), QString("UPIP Result"));

        // Replug: Disconnect works on the board that came back; so does Scan.
        QCOMPARE(rig.board.command("replug").section(' ', 0, 0), QString("plugged"));
        // The replugged board has lost its connection already, so there is nothing left to end.
        // The press must still bring the tab back to "Connect" without complaint.
        rig.widget.button_conn->click();
        QCOMPARE(rig.widget.button_conn->text(), QString("Connect"));
        // The two messages are the lost connection and the install report from before. The same
        // count after the scan shows that neither press added one.
        QVERIFY2(rig.messages.texts.size() == 2, qPrintable(rig.messages.texts.join(" | ")));
        rig.widget.button_scan->click();
        QVERIFY2(rig.messages.texts.size() == 2,
                 qPrintable(rig.messages.texts.join(" | ") + " / " +
                            rig.messages.informative_texts.join(" | ")));
        QVERIFY(rig.widget.list_ssid->count() > 0);
        QVERIFY(join());

        // Unplugged: the tab goes back to "not connected" and says why.
        QVERIFY(rig.board.unplug());
        rig.widget.button_inst->click();
        QCOMPARE(rig.messages.texts.last(), QString("Could not find an attached device."));
        QCOMPARE(rig.widget.button_conn->text(), QString("Connect"));
        QVERIFY(rig.widget.button_scan->isEnabled());
        QVERIFY(!rig.widget.serial);

        // A rig.board that stops answering mid-exchange: the same.
        QVERIFY(rig.board.plug());
        // Keeps the join from talking to a board that is still booting.
        QVERIFY(wait_until_booted(rig.board));
        QVERIFY(join());
        // Sets a trigger: the board falls silent when this statement comes in from the editor.
        // Disconnect sends it, so the link is open and the exchange under way when the answers
        // stop.
        QCOMPARE(rig.board.command("on in print(sta.isconnected()) silent"), QString("ok"));
        rig.widget.button_conn->click();
        QVERIFY2(rig.messages.texts.last().startsWith("The board does not answer"),
                 qPrintable(rig.messages.texts.last()));
        QCOMPARE(rig.widget.button_conn->text(), QString("Connect"));
        QVERIFY(rig.widget.button_scan->isEnabled());
    }

    // Stock MicroPython prints no "Execute last selected script." at a reset:
    // Scan and Connect work all the same.
    void scan_and_connect_on_stock_firmware()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        // Set before the scan, whose reset is the first point where the tab waits for the board's
        // output.
        QCOMPARE(rig.board.command("firmware stock"), QString("ok"));
        rig.widget.button_scan->click();
        QCOMPARE(rig.messages.texts, QStringList());
        QCOMPARE(rig.widget.list_ssid->itemText(0), QString("HomeNet"));
        rig.widget.list_ssid->setCurrentText("HomeNet");
        rig.widget.line_pwd->setText("correct horse");
        rig.widget.button_conn->click();
        QCOMPARE(rig.messages.texts, QStringList());
        QCOMPARE(rig.widget.button_conn->text(), QString("Disconnect"));
    }

    // Over USB: an unplug in the middle lists what was installed whole, a
    // full rig.board says how much the library needs and how much is free, a
    // dependency shared by two libraries is copied once, and "Install on the
    // next board" repeats the list on the board plugged in next.
    void install_over_usb_partly_and_on_the_next_board()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        LocalIndex index;
        // All three depend on "shared", so it would be copied three times if each library were
        // handled without regard to the others. The second is the only large one, at 3000 bytes.
        index.add("first", {{"first.py", "A = 1\n"}}, {"shared"});
        index.add("second", {{"second.py", QByteArray(3000, 'x')}}, {"shared"});
        index.add("third", {{"third.py", "C = 3\n"}}, {"shared"});
        index.add("shared", {{"shared.py", "S = 0\n"}});
        rig.widget.package_index = index.url();
        rig.widget.text_area->setPlainText("first\nsecond\nthird\n");

        // The board goes away in the middle of second.py's content.
        QCOMPARE(rig.board.command("on in xxxxxxxx unplug"), QString("ok"));
        rig.widget.button_usb->click();
        QCOMPARE(rig.messages.texts, QStringList{"The board was disconnected."});
        QVERIFY2(rig.messages.informative_texts.last().startsWith(
                     "Board with serial number VORNEL0001\nInstalled: first\n"
                     "Not installed: second, third\n\n[first]\nOK\n"),
                 qPrintable(rig.messages.informative_texts.last()));
        QVERIFY(rig.messages.informative_texts.last().contains(
            "[second]\nNG\nNot installed: the copying stopped before this library was complete."));
        QCOMPARE(rig.board.board_file("lib/first.py"), QByteArray("A = 1\n"));

        QVERIFY(rig.board.plug());
        QVERIFY(wait_until_booted(rig.board));
        // Room for 2000 bytes in all, while second.py alone has 3000. The report's 2.9 kB is 3000
        // / 1024 = 2.93, cut to one decimal; the few bytes of shared.py would not change it.
        QCOMPARE(rig.board.command("capacity 2000"), QString("ok"));
        rig.widget.button_usb->click();
        QCOMPARE(rig.messages.texts.last(), QString("The board has no room for second."));
        const QString full = rig.messages.informative_texts.last();
        // The third library would be small enough but is listed as not installed too: copying ends
        // at the first one that does not fit.
        QVERIFY2(full.contains("Not installed: second, third\nThe board's storage is full. This "
                               "needs 2.9 kB."),
                 qPrintable(full));
        QVERIFY2(full.contains("are free. Remove files you no longer need from the board in "
                               "Files, then try again."),
                 qPrintable(full));
        QCOMPARE(rig.board.command("capacity none"), QString("ok"));

        // The next board: this one goes, another is plugged in.
        rig.widget.text_area->setPlainText("first\nthird\n");
        // The recorder answers the report with this button, so a single click on the tab goes on
        // to a second board.
        rig.messages.report_button = "Install on the next board";
        // The click below returns only after both boards are done, so the swap has to come from a
        // timer that fires while it is running.
        QTimer swap;
        connect(&swap, &QTimer::timeout, &swap, [&] {
            // Two messages are left from the steps above. The third is the report on the first
            // board, and only after it may that board be taken away.
            if (rig.messages.texts.size() < 3)
                return;
            swap.stop();
            // Cleared so that the report on the second board is not answered with "next board"
            // again, which would ask for a third.
            rig.messages.report_button.clear();
            QVERIFY(rig.board.unplug());
            QCOMPARE(rig.board.command("plug VORNEL0002").section(' ', 0, 0), QString("plugged"));
        });
        swap.start(10);
        // Records what the editor sends. It starts before the click, so nothing from the first
        // board is missed.
        QVERIFY(start_trace(rig.board));
        rig.widget.button_usb->click();
        // The bursts are joined before counting, because a statement may be split between two of
        // them.
        QByteArray sent;
        for (const QByteArray &burst : stop_trace(rig.board))
            sent += burst;
        // Once for each rig.board.
        QCOMPARE(sent.count("os.remove('/lib/shared.py')"), 2);
        QCOMPARE(rig.messages.texts.size(), 4);
        QVERIFY(
            rig.messages.informative_texts[2].startsWith("Board with serial number VORNEL0001\n"));
        // With everything installed, the report has no "Installed" and "Not installed" lines.
        // shared.py is listed under both libraries, though it was copied once.
        QCOMPARE(rig.messages.informative_texts[3],
                 QString("Board with serial number VORNEL0002\n\n[first]\nOK\n/lib/first.py\n"
                         "/lib/shared.py\n\n[third]\nOK\n/lib/third.py\n/lib/shared.py\n\n"));
    }

    // An index that stops answering: the progress window's Cancel ends the
    // wait at once, without a message.
    void a_stalled_index_can_be_cancelled()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        LocalIndex index;
        index.stalled << "/pi/v2/package/py/slow/latest.json";
        rig.widget.package_index = index.url();
        rig.widget.text_area->setPlainText("slow\n");
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, &cancel, [&] {
            auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            // Cancels only after the index has received the request, so that it is the wait for
            // the answer that gets cut short and not some earlier step. The cast gives null while
            // no progress window is up, and the timer then tries again.
            if (progress && index.requested.size() == 1) {
                cancel.stop();
                progress->cancel();
            }
        });
        cancel.start(10);
        rig.widget.button_usb->click();
        // The timer stops only when it has cancelled, so this proves that the click did not come
        // back by itself.
        QVERIFY(!cancel.isActive());
        QCOMPARE(rig.messages.texts, QStringList());
        QCOMPARE(rig.board.board_file("lib/slow.py"), QByteArray());
    }

    // An open network without a password, and names picked from the scan
    // sent back as the board's bytes.
    void open_network_and_odd_names()
    {
        TabRig rig;
        QVERIFY2(rig.board.start(), qPrintable(rig.board.error()));
        // Replaces the networks that the board knows. The file is closed before the scan, so its
        // content is complete when the board reads it.
        QFile networks(QDir(rig.board.state_dir()).filePath("wifi.json"));
        QVERIFY(networks.open(QIODevice::WriteOnly));
        // The accented letters are JSON escapes, so the file stays plain ASCII. The second name
        // has an apostrophe, brackets and a comma, the characters that also separate the fields of
        // a printed Python tuple, so a scan result split carelessly would break on it.
        networks.write(
            "[{\"ssid\": \"Caf\\u00e9\", \"bssid\": \"010203040506\", \"channel\": 6, "
            "\"rssi\": -50, \"security\": 3, \"hidden\": false, \"password\": \"cr\\u00e8me\"}, "
            "{\"ssid\": \"Bob's (5G), home\", \"bssid\": \"010203040507\", \"channel\": 1, "
            "\"rssi\": -60, \"security\": 3, \"hidden\": false, \"password\": \"x\"}, "
            "{\"ssid\": \"Cafe Guest\", \"bssid\": \"a0b1c2d3e4f5\", \"channel\": 11, "
            "\"rssi\": -71, \"security\": 0, \"hidden\": false, \"password\": \"\"}]");
        networks.close();
        rig.widget.button_scan->click();
        QStringList ssids;
        for (int i = 0; i < rig.widget.list_ssid->count(); ++i)
            ssids << rig.widget.list_ssid->itemText(i);
        QCOMPARE(ssids, (QStringList{QString::fromUtf8("Café"), "Bob's (5G), home", "Cafe Guest"}));

        // The indexes follow the order of the scan checked above. The last network is open and
        // gets an empty password, with which Connect has to be enabled as well.
        const struct
        {
            int index;
            QString password;
        } joins[] = {{0, QString::fromUtf8("crème")}, {1, "x"}, {2, ""}};
        for (const auto &join : joins) {
            rig.widget.list_ssid->setCurrentIndex(join.index);
            rig.widget.line_pwd->setText(join.password);
            QVERIFY(rig.widget.button_conn->isEnabled());
            rig.widget.button_conn->click();
            QVERIFY2(rig.messages.texts.isEmpty(),
                     qPrintable(rig.messages.informative_texts.join(", ")));
            QCOMPARE(rig.widget.button_conn->text(), QString("Disconnect"));
            // Ends the connection, since the network and password can be changed only while the
            // board is not joined.
            rig.widget.button_conn->click();
            QCOMPARE(rig.widget.button_conn->text(), QString("Connect"));
        }
    }

    void no_board_and_board_not_restarting()
    {
        VirtualBoard::Options options;
        options.timing = false;
        // The virtual board runs but is not on the bus yet, so the editor finds no device until
        // plug() is called.
        options.plugged = false;
        VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        testing::Application app;
        testing::MessageRecorder messages;
        ESP32PackagesWidget widget;
        widget.setup(dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")), app.window);
        widget.button_scan->click();
        QCOMPARE(messages.texts, QStringList{"Could not find an attached device."});
        // The failed scan has left no names to pick from, so the network's name goes in as free
        // text.
        widget.list_ssid->setCurrentText("HomeNet");
        widget.line_pwd->setText("x");
        widget.button_conn->click();
        QCOMPARE(messages.texts.last(), QString("Could not find an attached device."));
        // A failed press must not leave the button looking connected, and it stays usable for the
        // next try.
        QVERIFY(!widget.button_conn->isChecked());
        QVERIFY(widget.button_conn->isEnabled());

        QVERIFY(board.plug());
        // A board that does not restart: the reset's failure, and no link is
        // left open.
        QCOMPARE(board.command("silent on"), QString("ok"));
        widget.button_scan->click();
        QCOMPARE(messages.texts.last(), QString("Reboot Error"));
        QCOMPARE(messages.informative_texts.last(),
                 QString("The board does not answer. Press the board's reset button, wait a few "
                         "seconds and try again."));
        // Both the tab and the mode keep a link of their own, so each is checked: one left open
        // would keep the port busy for later tries.
        QVERIFY(!widget.serial);
        QVERIFY(!dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")).serial);
    }
};

// Stands after the class because the moc output included below needs its full declaration.
TARN_VBOARD_TEST_MAIN(TestBoardWifi)
#include "test_board_wifi.moc"
