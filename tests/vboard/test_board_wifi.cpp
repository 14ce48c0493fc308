// The board Wi-Fi and library tab against the virtual board on umockdev's USB:
// scan, a refused join, a join, installs with an "NG" block, disconnect, and a
// log that never holds the password.
#include "contrib/serial_port.h"
#include "contrib/vornelfs.h"
#include "fixture.h"
#include "interface/dialogs/esp32_packages_widget.h"
#include "log.h"
#include "modes/vornel_mode.h"
#include "vboard/virtual_board.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tarn;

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
        testing::Application app;
        const QString log_path = app.dir.filePath("wifi.log");
        log::attach_file(log_path);
        testing::MessageRecorder messages;

        ESP32PackagesWidget widget;
        widget.setup(dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")), app.window);
        QVERIFY(!widget.button_conn->isEnabled());
        QVERIFY(!widget.groupbox_install->isEnabled());

        QCOMPARE(board.command("nvs lastSelected 3"), QString("ok 3"));
        widget.button_scan->click();
        QCOMPARE(messages.texts, QStringList());
        // The scan resets the board first and clears its start slot.
        QCOMPARE(board.command("nvs lastSelected"), QString("ok 99"));
        QVERIFY(!widget.serial);
        QStringList ssids;
        for (int i = 0; i < widget.list_ssid->count(); ++i)
            ssids << widget.list_ssid->itemText(i);
        QCOMPARE(ssids, (QStringList{"HomeNet", "Cafe Guest"}));

        widget.list_ssid->setCurrentText("HomeNet");
        QVERIFY(!widget.button_conn->isEnabled());
        widget.line_pwd->setText("wrong 'horse'\\");
        QVERIFY(widget.button_conn->isEnabled());
        widget.button_conn->click();
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(messages.texts.first(), QString("The password of this Wi-Fi network is wrong."));
        QVERIFY(!widget.button_conn->isChecked());
        QCOMPARE(widget.button_conn->text(), QString("Connect"));
        QVERIFY(widget.button_conn->isEnabled());
        QVERIFY(!widget.groupbox_install->isEnabled());

        widget.line_pwd->setText("correct horse");
        widget.button_conn->click();
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(widget.button_conn->text(), QString("Disconnect"));
        QVERIFY(!widget.button_scan->isEnabled() && !widget.line_pwd->isEnabled());
        QVERIFY(widget.groupbox_install->isEnabled() && widget.button_inst->isEnabled());

        widget.text_area->setPlainText("micropython-pyvornel\nno-such-lib\n");
        widget.button_inst->click();
        QCOMPARE(messages.texts.last(), QString("UPIP Result"));
        const QString report = messages.informative_texts.last();
        QVERIFY2(report.startsWith("[micropython-pyvornel]\nOK\nb'Installing to: /lib/\\r\\n"),
                 qPrintable(report));
        QVERIFY2(report.contains("\n\n[no-such-lib]\nNG\nb\"Installing"), qPrintable(report));
        QCOMPARE(board.board_file("lib/pyvornel_extra.py"), QByteArray("VERSION = '1.0.2'\n"));

        widget.button_conn->click();
        QCOMPARE(widget.button_conn->text(), QString("Connect"));
        QVERIFY(widget.button_scan->isEnabled() && widget.line_pwd->isEnabled());
        QVERIFY(!widget.groupbox_install->isEnabled());
        // Connect again without editing the fields.
        widget.button_conn->click();
        QCOMPARE(widget.button_conn->text(), QString("Disconnect"));

        log::detach_file();
        QFile log_file(log_path);
        QVERIFY(log_file.open(QIODevice::ReadOnly));
        const QByteArray log = log_file.readAll();
        QVERIFY(log.contains("HomeNet"));
        QVERIFY(!log.contains("correct horse"));
        QVERIFY(!log.contains("wrong"));
    }

    void no_board_and_board_without_upip()
    {
        VirtualBoard::Options options;
        options.timing = false;
        options.plugged = false;
        VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        testing::Application app;
        testing::MessageRecorder messages;
        ESP32PackagesWidget widget;
        widget.setup(dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")), app.window);
        widget.button_scan->click();
        QCOMPARE(messages.texts, QStringList{"Could not find an attached device."});
        widget.list_ssid->setCurrentText("HomeNet");
        widget.line_pwd->setText("x");
        widget.button_conn->click();
        QCOMPARE(messages.texts.last(), QString("Could not find an attached device."));
        QVERIFY(!widget.button_conn->isChecked());
        QVERIFY(widget.button_conn->isEnabled());

        // A board whose upip is gone: the install command leaves error output.
        QVERIFY(board.plug());
        widget.button_scan->click();
        {
            SerialPort port;
            port.open(board.port_path());
            vornelfs::send_cmd({"import sys", "sys.modules['upip'] = None"}, port);
        }
        widget.text_area->setPlainText("micropython-pyvornel");
        widget.install();
        QCOMPARE(messages.texts.last(), QString("UPIP Result"));
        QVERIFY2(messages.informative_texts.last().startsWith(
                     "[micropython-pyvornel]\nNG\nAttributeError:"),
                 qPrintable(messages.informative_texts.last()));

        // A board that does not restart: the reset's failure, and no link is
        // left open.
        QCOMPARE(board.command("silent on"), QString("ok"));
        widget.button_scan->click();
        QCOMPARE(messages.texts.last(), QString("Reboot Error"));
        QCOMPARE(messages.informative_texts.last(),
                 QString("The board does not answer. Press the board's reset button, wait a few "
                         "seconds and try again."));
        QVERIFY(!widget.serial);
        QVERIFY(!dynamic_cast<VornelMode &>(*app.editor->modes.at("vornel")).serial);
    }
};

TARN_VBOARD_TEST_MAIN(TestBoardWifi)
#include "test_board_wifi.moc"
