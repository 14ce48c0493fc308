// Run end to end on the virtual board: from idle it resets the board, clears
// the start slot and types the tab into the REPL; with the REPL or the plotter
// open it types the tab at once, without a reset.
#include "board_rig.h"
#include "interface/panes/repl_pane.h"

#include <QElapsedTimer>
#include <QtTest>

using tarn::testing::BoardRig;
using tarn::testing::ModalAnswerer;

namespace {

const QString TAB = "total = 6 * 7\r\nprint('answer', total)\n";

// Writes a file when the board starts it after a reset, then keeps running
// until interrupted.
QByteArray slot_program(int slot)
{
    return QString("f = open('ran%1.txt', 'w')\n"
                   "f.write('started')\n"
                   "f.close()\n"
                   "import time\n"
                   "while True:\n"
                   "    time.sleep(0.05)\n")
        .arg(slot)
        .toUtf8();
}

void prepare_slot(BoardRig &rig, int slot)
{
    QVERIFY(rig.board.write_board_file(QString("usr/usr%1.py").arg(slot), slot_program(slot)));
    QCOMPARE(rig.nvs(QString("lastSelected %1").arg(slot)), QString("ok %1").arg(slot));
}

QString repl_text(BoardRig &rig)
{
    return rig.window().repl_pane ? rig.window().repl_pane->toPlainText() : QString();
}

} // namespace

class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void run_from_idle_with_the_line_rate_model()
    {
        BoardRig rig(true);
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        prepare_slot(rig, 3);
        tarn::EditorPane *tab = rig.add_tab(TAB);
        const QString typed = tab->text();
        ModalAnswerer answerer;
        rig.mode().run();

        QCOMPARE(answerer.texts(), QStringList());
        QVERIFY(!rig.mode().serial);
        // Run cleared the start slot. (Whether the reset's slot program got as
        // far as its first line before Run's Ctrl-C depends on the machine's
        // load, so that is not checked.)
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 99"));
        QVERIFY(rig.mode().repl.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).contains("answer 42"), 15000);
        QVERIFY(!rig.button_enabled("files_vornel"));
        QVERIFY(!rig.button_enabled("flash_vornel"));
        QCOMPARE(tab->text(), typed);
    }

    void run_without_a_tab_still_prepares_the_board()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        prepare_slot(rig, 4);
        ModalAnswerer answerer;
        rig.mode().run();

        QCOMPARE(answerer.texts(),
                 QStringList{"Cannot run anything without any active editor tabs."});
        QCOMPARE(answerer.boxes[0].informative,
                 QString("Running transfers the content of the current tab onto the device. It "
                         "seems like you don't have  any tabs open."));
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 99"));
        QVERIFY(!rig.mode().repl.value_or(false));
        QVERIFY(!rig.mode().serial);
    }

    void run_with_the_repl_open_types_at_once()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.mode().toggle_repl();
        QVERIFY(rig.mode().repl.value_or(false));
        prepare_slot(rig, 5);
        rig.add_tab(TAB);
        ModalAnswerer answerer;
        rig.mode().run();

        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).contains("answer 42"), 15000);
        QCOMPARE(answerer.texts(), QStringList());
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 5"));
        QVERIFY(rig.board.board_file("ran5.txt").isEmpty());
    }

#ifdef TARN_CHARTS
    void run_with_only_the_plotter_open_joins_its_link()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.mode().toggle_plotter();
        QVERIFY(rig.mode().plotter.value_or(false));
        prepare_slot(rig, 6);
        rig.add_tab(TAB);
        ModalAnswerer answerer;
        rig.mode().run();

        QVERIFY(rig.mode().repl.value_or(false));
        QVERIFY(rig.mode().plotter.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).contains("answer 42"), 15000);
        QCOMPARE(answerer.texts(), QStringList());
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 6"));
        QVERIFY(rig.board.board_file("ran6.txt").isEmpty());
        QVERIFY(!rig.button_enabled("flash_vornel"));
    }
#endif

    void run_failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("informative");
        const QString reconnect = "Please connect the USB cable again.";
        QTest::newRow("no board") << "unplug"
                                  << "Could not find an attached device."
                                  << "Please make sure the device is plugged into this "
                                     "computer.\n\nIt must have a version of MicroPython (or "
                                     "CircuitPython) flashed onto it before the REPL will "
                                     "work.\n\nFinally, press the device's reset button and wait "
                                     "a few seconds before trying again.";
        QTest::newRow("silent board") << "silent on"
                                      << "Reboot Error" << reconnect;
        QTest::newRow("unplugged while clearing the slot") << "on in nvs_setint unplug"
                                                           << "Reset Error" << reconnect;
    }

    void run_failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(QString, informative);
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.add_tab(TAB);
        QVERIFY(!rig.board.command(fault).startsWith("error"));
        ModalAnswerer answerer;
        QElapsedTimer elapsed;
        elapsed.start();
        rig.mode().run();

        QVERIFY2(elapsed.elapsed() < 7000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(answerer.texts(), QStringList{text});
        QCOMPARE(answerer.boxes[0].informative, informative);
        QVERIFY(!rig.mode().serial);
        QVERIFY(!rig.mode().repl.value_or(false));
    }
};

TARN_VBOARD_TEST_MAIN(TestRun)
#include "test_run.moc"
