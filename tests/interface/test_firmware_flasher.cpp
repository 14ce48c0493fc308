// The firmware flasher tab with stand-in esptool programs in a temporary
// module directory: the command shown and run, live output, failures.
#include "files.h"
#include "fixture.h"
#include "interface/dialogs/vornel_firmware_flasher_widget.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace tarn;
using testing::write_file;

namespace {

// Prints its arguments, then a line it holds back for a while, then exits 2.
const QByteArray FAILING_TOOL =
    "import sys, time\n"
    "print('args:', ' | '.join(sys.argv[1:]), flush=True)\n"
    "time.sleep(0.5)\n"
    "sys.stdout.buffer.write(b'bad \\xff byte\\n'); sys.stdout.flush()\n"
    "time.sleep(1.5)\n"
    "print('A fatal error occurred: no serial port', flush=True)\n"
    "sys.exit(2)\n";

} // namespace

// The tests share nothing but the application object, which is made anew for each of them, so an
// esptool written by one test is not found by the next. Tests that need the tool write it before
// they set up the widget, because the form is built only if esptool is found.
class TestFirmwareFlasher : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;
    // Looks the directory up at each call, as every test has its own application object.
    QDir modules() const { return QDir(data_locations().module_dir); }

private slots:
    void init() { app = std::make_unique<testing::Application>(); }
    void cleanup() { app.reset(); }

    void without_esptool_only_the_instructions()
    {
        VornelFirmwareFlasherWidget widget;
        widget.setup("https://example.org/firmware");
        // Without esptool the button is not made at all, so code that uses it has to reckon with a
        // null pointer.
        QVERIFY(!widget.btnExec);
        const QList<QLabel *> labels = widget.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(),
                 QString("The ESP Firmware flasher requires the esptool package to be installed.\n"
                         "Select \"Third Party Packages\", add 'esptool' and click 'OK'"));
    }

    void write_streams_output_and_aborts_on_exit_code_2()
    {
        write_file(modules().filePath("esptool.py"), FAILING_TOOL);
        VornelFirmwareFlasherWidget widget;
        widget.setup("https://example.org/firmware");
        QVERIFY(!widget.btnExec->isEnabled());
        // The blank and the quotes in the name test both uses of the path: the command shown puts
        // it in plain quotes, while the tool has to receive it as one unchanged argument. The file
        // is never created, so a path that does not exist is not refused here and the tool still
        // starts.
        const QString firmware = app->dir.filePath("my \"fw\" image.bin");
        widget.txtFolder->setText(firmware);
        QVERIFY(widget.btnExec->isEnabled());
        widget.btnExec->click();

        const QString script = modules().filePath("esptool.py");
        // Read straight after the click: the command and the empty line after it are in the log
        // before any output of the tool can arrive.
        const QStringList lines = widget.log_text_area->toPlainText().split('\n');
        QVERIFY(lines.at(0).endsWith(" \"" + script + "\" --baud 1500000 write_flash 0x20000 \"" +
                                     firmware + "\""));
        QVERIFY(lines.at(0).contains("python3"));
        QCOMPARE(lines.at(1), QString());
        // Output shows while the tool still runs; the chunk with an invalid
        // byte is left out.
        QTRY_VERIFY_WITH_TIMEOUT(widget.log_text_area->toPlainText().contains("args: --baud"),
                                 30000);
        QVERIFY(widget.process && widget.process->state() != QProcess::NotRunning);
        QVERIFY(!widget.btnExec->isEnabled());
        // Editing the path while the tool writes must not allow a second write.
        widget.txtFolder->setText(firmware + "2");
        QVERIFY(!widget.btnExec->isEnabled());
        // Goes from a path to none and back, since each change of the text sets the button's state
        // anew and could enable it.
        widget.txtFolder->clear();
        widget.txtFolder->setText(firmware);
        QVERIFY(!widget.btnExec->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(
            widget.log_text_area->toPlainText().endsWith("Error on flashing. Aborting."), 10000);
        const QString log = widget.log_text_area->toPlainText();
        QVERIFY(
            log.contains("args: --baud | 1500000 | write_flash | 0x20000 | " + firmware + "\n"));
        // The pauses before and after the line with the invalid byte make it arrive as a chunk of
        // its own. Without them the lines around it could be dropped along with it.
        QVERIFY(!log.contains("byte"));
        QVERIFY(log.indexOf("no serial port") < log.indexOf("Error on flashing. Aborting."));
        // A single line of arguments shows that the edits during the run did not start a second
        // one.
        QCOMPARE(log.count("args:"), 1);
        QVERIFY(widget.btnExec->isEnabled());
        // Once the run is over, the button follows the path again.
        widget.txtFolder->clear();
        QVERIFY(!widget.btnExec->isEnabled());
        widget.txtFolder->setText(firmware);
        QVERIFY(widget.btnExec->isEnabled());
    }

    // Only an application image is written: a full-flash image or a file that
    // is no ESP32 image is refused before the tool runs, the verdict in view
    // even when the user had scrolled up, naming the image the tab needs.
    void unsuitable_images_refused()
    {
        write_file(modules().filePath("esptool.py"), FAILING_TOOL);
        // The three full-flash images differ in where their telling bytes stand: 0xe9 at 0 with
        // the pair at 0x7000, 0xe9 at 0 with the pair at 0x8000, and 0xe9 at 0x1000 with the pair
        // at 0x8000. The size of 0x9000 leaves room for each of these places, and replacing two
        // bytes by two keeps it.
        QByteArray full_flash(0x9000, '\xff');
        full_flash[0] = '\xe9';
        full_flash.replace(0x7000, 2, "\xaa\x50");
        QByteArray later_chip_full_flash(0x9000, '\xff');
        later_chip_full_flash[0] = '\xe9';
        later_chip_full_flash.replace(0x8000, 2, "\xaa\x50");
        // merged from flash offset 0: erased flash up to the bootloader
        QByteArray padded_full_flash(0x9000, '\xff');
        padded_full_flash[0x1000] = '\xe9';
        padded_full_flash.replace(0x8000, 2, "\xaa\x50");
        // The block of plain 0xff is the padded image without its telling bytes, so it must get
        // the other verdict. The last row is an empty file, which has no first byte to look at.
        const struct
        {
            QByteArray content;
            QString verdict;
        } cases[] = {
            {full_flash, "This file is a full-flash image"},
            {later_chip_full_flash, "This file is a full-flash image"},
            {padded_full_flash, "This file is a full-flash image"},
            {QByteArray(0x9000, '\xff'), "This file is not an ESP32 firmware image."},
            {"PK\x03\x04 a zip", "This file is not an ESP32 firmware image."},
            {"", "This file is not an ESP32 firmware image."},
        };
        for (const auto &refused : cases) {
            VornelFirmwareFlasherWidget widget;
            widget.setup("https://example.org/firmware");
            // The widget is shown at a small size so that 200 lines do not fit and the scroll bar
            // gets a real range. Otherwise its value and maximum could both be 0 and the check at
            // the end would prove nothing.
            widget.resize(500, 300);
            widget.show();
            const QString firmware = app->dir.filePath("image.bin");
            write_file(firmware, refused.content);
            for (int line = 0; line < 200; ++line)
                widget.log_text_area->appendPlainText("earlier output");
            QScrollBar *scroll = widget.log_text_area->verticalScrollBar();
            scroll->setValue(0);
            widget.txtFolder->setText(firmware);
            widget.btnExec->click();
            // No process object may exist at all: the image is refused before one is made.
            QVERIFY(!widget.process);
            const QString log = widget.log_text_area->toPlainText();
            // Takes what follows the last of the old lines, so the verdict has to come directly
            // after them, with no command line in between.
            QVERIFY2(log.section("earlier output\n", -1).startsWith(refused.verdict),
                     qPrintable(log));
            QVERIFY(log.endsWith("Download it from https://example.org/firmware"));
            QCOMPARE(scroll->value(), scroll->maximum());
        }
        VornelFirmwareFlasherWidget widget;
        widget.setup("https://example.org/firmware");
        QVERIFY(widget.findChildren<QLabel *>().first()->text().contains(
            "<a href=\"https://example.org/firmware\">https://example.org/firmware</a>"));
    }

    void package_layout_runs_as_module()
    {
        // Python runs a package given with -m through its __main__.py, and the empty __init__.py
        // makes the directory a package. With no esptool.py present the command has to name the
        // module instead of a script path.
        write_file(modules().filePath("esptool/__init__.py"), "");
        write_file(modules().filePath("esptool/__main__.py"),
                   "import sys\nprint('module esptool', sys.argv[1:3])\n");
        VornelFirmwareFlasherWidget widget;
        widget.setup("https://example.org/firmware");
        widget.txtFolder->setText("fw.bin");
        widget.btnExec->click();
        QVERIFY(widget.log_text_area->toPlainText()
                    .section('\n', 0, 0)
                    .endsWith(" -m esptool --baud 1500000 write_flash 0x20000 \"fw.bin\""));
        // The click has already made the process object, so it can be used here without a null
        // check. This tool ends with exit code 0, and so no abort message may follow.
        QTRY_VERIFY_WITH_TIMEOUT(widget.process->state() == QProcess::NotRunning, 10000);
        const QString log = widget.log_text_area->toPlainText();
        QVERIFY2(log.contains("module esptool ['--baud', '1500000']"), qPrintable(log));
        QVERIFY(!log.contains("Aborting"));
    }

    void browse_puts_the_chosen_file_into_the_field()
    {
        write_file(modules().filePath("esptool.py"), FAILING_TOOL);
        const QString firmware = app->dir.filePath("vornel fw.bin");
        write_file(firmware, "\xe9");
        VornelFirmwareFlasherWidget widget;
        widget.setup("https://example.org/firmware");
        // the dialog as it shows, then chosen or cancelled
        QStringList seen;
        bool choose = true;
        // The click below does not return until the dialog is closed, so the answer has to come
        // from a timer that runs in the dialog's own event loop. It must be started before the
        // click, or the test would hang.
        QTimer answerer;
        answerer.setInterval(5);
        connect(&answerer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // The timer also fires before the dialog is up and between the two dialogs.
            if (!dialog)
                return;
            // Adds three strings for each dialog. The six after the second click show that each
            // dialog was answered once, at the first tick that saw it.
            seen << dialog->windowTitle() << dialog->nameFilters().join('|')
                 << dialog->directory().absolutePath();
            if (choose) {
                dialog->selectFile(firmware);
                static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it
            } else {
                dialog->reject();
            }
        });
        answerer.start();

        widget.btnFolder->click();
        QCOMPARE(seen, (QStringList{"Select MicroPython firmware (.bin)", "Firmware (*.bin)",
                                    QDir::currentPath()}));
        QCOMPARE(widget.txtFolder->text(), QDir::toNativeSeparators(firmware));
        QVERIFY(widget.btnExec->isEnabled());

        choose = false;
        // Cancelling must leave the path chosen before in the field, not empty it.
        widget.btnFolder->click();
        QCOMPARE(seen.size(), 6);
        QCOMPARE(widget.txtFolder->text(), QDir::toNativeSeparators(firmware));
    }

    void missing_interpreter_reports_error_0()
    {
        write_file(modules().filePath("esptool.py"), FAILING_TOOL);
        const QByteArray path = qgetenv("PATH");
        // Points PATH at a directory without any programs, so that the interpreter cannot be found
        // at the click.
        qputenv("PATH", app->dir.filePath("empty").toUtf8());
        VornelFirmwareFlasherWidget widget;
        widget.setup("https://example.org/firmware");
        widget.txtFolder->setText("fw.bin");
        widget.btnExec->click();
        // Put back before the first check, because a failed check leaves the function at once and
        // the tests after it would run with the wrong PATH.
        qputenv("PATH", path);
        // The 0 is the value of QProcess::FailedToStart. A process that never started has no exit
        // code, so the abort message must not appear, but the button has to be freed just as after
        // a finished run.
        QTRY_VERIFY_WITH_TIMEOUT(
            widget.log_text_area->toPlainText().contains("Error occurred: Error 0\n"), 30000);
        QVERIFY(!widget.log_text_area->toPlainText().contains("Aborting"));
        QVERIFY(widget.btnExec->isEnabled());
    }
};

QTEST_MAIN(TestFirmwareFlasher)
#include "test_firmware_flasher.moc"
