// The commands on the two kinds of USB wiring that real ESP32 boards have: a
// USB-serial bridge whose DTR and RTS drive the chip's reset and boot pins,
// and the chip's own USB, which leaves the bus at every reset and comes back,
// maybe under another name. Also a board that sits in the ROM's loader.
#include "board_rig.h"
#include "interface/board_progress.h"
#include "interface/panes/files_pane.h"
#include "interface/panes/repl_pane.h"

#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QtTest>

using tarn::testing::BoardRig;
using tarn::testing::ModalAnswerer;
using tarn::testing::StatusMessages;

namespace {

const QString TAB = "print('answer', 6 * 7)\n";

QString repl_text(BoardRig &rig)
{
    return rig.window().repl_pane ? rig.window().repl_pane->toPlainText() : QString();
}

// The bridge's lines and what the chip does: "lines dtr=1 rts=1 resets=0 boot=run port=...".
QString lines(BoardRig &rig)
{
    return rig.board.command("lines").section(' ', 0, 4);
}

const QString ASSERTED_RUNNING = "lines dtr=1 rts=1 resets=0 boot=run";
const QString RELEASED_RUNNING = "lines dtr=0 rts=0 resets=0 boot=run";

// A program long enough that typing it takes a few seconds.
QString long_program()
{
    QString program;
    for (int line = 0; line < 300; ++line)
        program += QString("value_%1 = %1\n").arg(line);
    return program + "print('typed all')\n";
}

} // namespace

class TestUsbWiring : public QObject
{
    Q_OBJECT

private slots:
    // Opening and closing the port never pulls the chip's reset line nor
    // leaves its boot pin low; Run's and Flash's software resets therefore
    // start MicroPython, never the loader.
    void the_bridge_board_is_reset_only_where_meant()
    {
        BoardRig rig(false, {"--usb", "bridge"});
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QCOMPARE(lines(rig), RELEASED_RUNNING);
        ModalAnswerer answerer;

        rig.mode().toggle_repl();
        QVERIFY(rig.mode().repl.value_or(false));
        QCOMPARE(lines(rig), ASSERTED_RUNNING);
        rig.mode().toggle_repl();
        QCOMPARE(lines(rig), RELEASED_RUNNING);

        rig.mode().toggle_files();
        QVERIFY(rig.mode().fs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.window().fs_pane->vornel_fs->topLevelItemCount() > 0, 30000);
        QCOMPARE(lines(rig), ASSERTED_RUNNING);
        rig.mode().toggle_files();
        QTRY_COMPARE_WITH_TIMEOUT(lines(rig), RELEASED_RUNNING, 10000);

        rig.add_tab(TAB);
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        // the program has ended and the board is back at its prompt, out of raw mode
        QTRY_VERIFY_WITH_TIMEOUT(
            repl_text(rig).contains("answer 42") && repl_text(rig).endsWith(">>> "), 15000);
        QCOMPARE(lines(rig), ASSERTED_RUNNING);
        rig.mode().toggle_repl();

        answerer.slot = 2;
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 2"));
        QCOMPARE(lines(rig), RELEASED_RUNNING);
        QCOMPARE(answerer.texts(), QStringList());
    }

    // Run and Flash reset the board, which then leaves the bus and comes back
    // on another node with the same serial number: they wait for it.
    void run_and_flash_wait_for_a_native_board_to_come_back()
    {
        BoardRig rig(false, {"--usb", "native"});
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        const QString first_port = rig.board.port_path();
        rig.add_tab(TAB);
        ModalAnswerer answerer;
        StatusMessages status(rig.window());
        // The steps shown beside the status bar.
        QSet<QString> steps;
        QTimer watch;
        connect(&watch, &QTimer::timeout,
                [&] { steps << rig.window().board_progress->label->text(); });
        watch.start(5);

        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        QVERIFY(steps.contains("Waiting for the board to come back after its reset…"));
        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).contains("answer 42"), 20000);
        QVERIFY(rig.board.command("lines").section(' ', 5) != "port=" + first_port);
        rig.mode().toggle_repl();

        answerer.slot = 5;
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());
        QCOMPARE(answerer.texts(), QStringList());
        QCOMPARE(rig.board.board_file("usr/usr5.py"), TAB.toUtf8());
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 5"));
        QVERIFY(status.texts().contains("Transfer success"));
    }

    void a_native_board_that_does_not_come_back_is_named()
    {
        BoardRig rig(false, {"--usb", "native"});
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QCOMPARE(rig.board.command("comeback off"), QString("ok"));
        rig.add_tab(TAB);
        ModalAnswerer answerer;
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        QCOMPARE(answerer.texts(), QStringList{"The board did not come back after its reset."});
        QVERIFY(answerer.boxes[0].informative.contains("reset button"));
    }

    // An open REPL survives the board's own reset: the same board is taken up
    // again on its new node.
    void an_open_repl_follows_a_native_board_through_its_reset()
    {
        BoardRig rig(false, {"--usb", "native"});
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        ModalAnswerer answerer;
        rig.mode().toggle_repl();
        QVERIFY(rig.mode().repl.value_or(false));
        QCOMPARE(rig.board.command("reset"), QString("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).contains("The board is connected again."), 20000);
        QTest::keyClicks(rig.window().repl_pane, "print(6 * 7)");
        QTest::keyClick(rig.window().repl_pane, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).contains("\n42\n"), 10000);
        QCOMPARE(answerer.texts(), QStringList());
    }

    // A board left in its loader (BOOT held at a reset, or a failed firmware
    // write) answers no Python: Run says where it is instead of a time-out.
    void a_board_in_its_loader_is_named()
    {
        BoardRig rig(false, {"--usb", "bridge"});
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QCOMPARE(rig.board.command("reset download"), QString("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.board.command("lines").section(' ', 4, 4),
                                  QString("boot=download"), 5000);
        rig.add_tab(TAB);
        ModalAnswerer answerer;
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        QCOMPARE(answerer.texts(),
                 QStringList{"The board is in its firmware download mode: press its reset button"});
    }

    // In the REPL the ROM's own text shows, with a notice that says what it means.
    void the_repl_names_a_reset_into_the_loader()
    {
        BoardRig rig(false, {"--usb", "bridge"});
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        ModalAnswerer answerer;
        rig.mode().toggle_repl();
        QVERIFY(rig.mode().repl.value_or(false));
        QCOMPARE(rig.board.command("reset download"), QString("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(
            repl_text(rig).contains(
                "The board is in its firmware download mode: press its reset button"),
            10000);
        QVERIFY(repl_text(rig).contains("waiting for download"));
    }

    // Unplugging while Run types a program: one box, the right one, at once.
    void unplugging_while_run_types_tells_once_at_once()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.add_tab(long_program());
        QCOMPARE(rig.board.command("on in value_150 unplug"), QString("ok"));
        ModalAnswerer answerer;
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        QTRY_VERIFY_WITH_TIMEOUT(!answerer.boxes.empty(), 4000);
        QCOMPARE(answerer.texts(),
                 QStringList{"The board was disconnected while the program was being sent."});
        // The panes close once the board has not come back; nothing more is said.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.mode().repl.value_or(false), 30000);
        QCOMPARE(answerer.texts(),
                 QStringList{"The board was disconnected while the program was being sent."});
    }
};

TARN_VBOARD_TEST_MAIN(TestUsbWiring)

#include "test_usb_wiring.moc"
