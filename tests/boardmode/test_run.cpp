// Run end to end on the virtual board: from idle it resets the board, clears
// the start slot and types the tab into the REPL; with the REPL or the plotter
// open it types the tab at once, without a reset.
#include "board_rig.h"
#include "files.h"
#include "interface/board_progress.h"
#include "interface/panes/repl_pane.h"

#include <QElapsedTimer>
#include <QtTest>

using tarn::testing::BoardRig;
using tarn::testing::ModalAnswerer;
using tarn::testing::StatusMessages;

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

// Whether the program ran `count` times so far, shown `marker` and ended,
// with the interactive prompt back after it.
bool finished_once_more(BoardRig &rig, int count, const QString &marker = "ran 42")
{
    const QString text = repl_text(rig);
    if (text.count(marker) != count)
        return false;
    return text.mid(text.lastIndexOf(marker)).endsWith(">>> ");
}

// Swallows every Ctrl-C and prints now and then, so that the board is never
// silent long enough to count as gone.
const QByteArray CTRL_C_PROOF = "import time\n"
                                "while True:\n"
                                "    try:\n"
                                "        print('still busy')\n"
                                "        time.sleep(0.2)\n"
                                "    except KeyboardInterrupt:\n"
                                "        pass\n";

} // namespace

class TestRun : public QObject
{
    Q_OBJECT

private slots:
    // Run clears the start slot before it resets the board: a slot program
    // that swallows Ctrl-C does not start, and the tab runs.
    void run_does_not_start_the_slot_program()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QVERIFY(rig.board.write_board_file("usr/usr4.py", CTRL_C_PROOF));
        QCOMPARE(rig.nvs("lastSelected 4"), QString("ok 4"));
        rig.add_tab(TAB);
        ModalAnswerer answerer;
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        QTRY_VERIFY_WITH_TIMEOUT(finished_once_more(rig, 1, "answer 42"), 15000);
        QVERIFY(!repl_text(rig).contains("still busy"));
        QCOMPARE(answerer.texts(), QStringList());
    }

    void run_from_idle_with_the_line_rate_model()
    {
        BoardRig rig(true);
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        prepare_slot(rig, 3);
        tarn::EditorPane *tab = rig.add_tab(TAB);
        const QString typed = tab->text();
        ModalAnswerer answerer;
        rig.mode().run();
        QVERIFY(rig.mode().board_task);
        QVERIFY(!rig.button_enabled("run"));
        QVERIFY(rig.board_work_ended());

        QCOMPARE(answerer.texts(), QStringList());
        QVERIFY(!rig.mode().serial);
        QVERIFY(rig.window().board_progress->isHidden());
        // Run cleared the start slot. (Whether the board, still booting from
        // its power-up when the slot was chosen, started the slot program
        // depends on the machine's load, so that is not checked.)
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
        QVERIFY(rig.board_work_ended());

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

    // A second Run while the first is being prepared or typed is not sent:
    // the program runs once, whole, and the board does not reboot.
    void run_pressed_twice_runs_once()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.add_tab("print('ran', 6 * 7)\n");
        StatusMessages status(rig.window());
        ModalAnswerer answerer;
        rig.mode().run();
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        QTRY_VERIFY_WITH_TIMEOUT(finished_once_more(rig, 1), 15000);

        rig.mode().run();
        rig.mode().run();
        QVERIFY(status.texts().contains("The program is still being sent to the board."));
        QTRY_VERIFY_WITH_TIMEOUT(finished_once_more(rig, 2), 15000);
        QVERIFY(!rig.window().repl_pane->typing());
        QCOMPARE(repl_text(rig).count("ran 42"), 2);
        QVERIFY(!repl_text(rig).contains("soft reboot"));
        QCOMPARE(answerer.texts(), QStringList());
    }

    // The program's own line numbers, and a blank line between the board's
    // "OK" and what the program prints.
    void errors_name_the_programs_own_lines_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("line");
        QTest::newRow("syntax error") << "x = 1\nif x\n    print(x)\n" << 2;
        QTest::newRow("name error") << "a = 1\nb = 2\nprint(c)\n" << 3;
    }

    void errors_name_the_programs_own_lines()
    {
        QFETCH(QString, program);
        QFETCH(int, line);
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.mode().toggle_repl();
        rig.add_tab(program);
        rig.mode().run();

        QTRY_VERIFY_WITH_TIMEOUT(finished_once_more(rig, 1, "Error: "), 15000);
        const QString text = repl_text(rig);
        QVERIFY2(
            text.contains(QRegularExpression(QString("File \"<stdin>\", line %1[,\n]").arg(line))),
            qPrintable(text));
        QVERIFY2(text.contains("OK\n\nTraceback"), qPrintable(text));
    }

    // input() waits for what the user types in the REPL, and the prompt works
    // after the program.
    void a_program_reads_what_the_user_types()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.add_tab("name = input('Name? ')\nprint('Hello', name, len(name))\n");
        ModalAnswerer answerer;
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).endsWith("Name? "), 15000);
        tarn::MicroPythonREPLPane *pane = rig.window().repl_pane;
        QTest::keyClicks(pane, "Ann");
        QTest::keyClick(pane, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(finished_once_more(rig, 1, "Hello Ann 3"), 15000);

        QTest::keyClicks(pane, "6 * 7");
        QTest::keyClick(pane, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(repl_text(rig).endsWith("6 * 7\n42\n>>> "), 15000);
        QCOMPARE(answerer.texts(), QStringList());
    }

    // A slot program that swallows Ctrl-C and runs since the board's last
    // reset keeps the board from its prompt: the window goes on answering,
    // tells the user about the reset button, and Cancel ends the preparation
    // at once, for Run and for Flash.
    void a_board_that_does_not_stop_can_be_cancelled()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QVERIFY(rig.board.write_board_file("usr/usr4.py", CTRL_C_PROOF));
        QCOMPARE(rig.nvs("lastSelected 4"), QString("ok 4"));
        QCOMPARE(rig.board.command("reset"), QString("ok"));
        tarn::EditorPane *tab = rig.add_tab(TAB);
        StatusMessages status(rig.window());
        ModalAnswerer answerer;
        rig.mode().run();

        tarn::BoardProgress *progress = rig.window().board_progress;
        QVERIFY(progress->isVisible());
        const QString hint = "The board's program does not stop: press the board's reset button.";
        QTRY_COMPARE_WITH_TIMEOUT(progress->label->text(), hint, 15000);
        QVERIFY(rig.mode().board_task);
        tab->setFocus();
        QTest::keyClicks(tab, "# typed meanwhile");
        QVERIFY(tab->text().contains("# typed meanwhile"));
        QTest::mouseClick(progress->cancel_button, Qt::LeftButton);
        QVERIFY(rig.board_work_ended());
        QVERIFY(status.texts().contains("Run cancelled."));
        QVERIFY(!progress->isVisible());
        QVERIFY(!rig.mode().repl.value_or(false));
        for (const char *button : {"run", "flash_vornel", "files_vornel", "repl"})
            QVERIFY2(rig.button_enabled(button), button);

        // Flash meets the same board: cancelled, it leaves the host copy as it was.
        const QString copy =
            QDir(tarn::VornelMode::slot_copy_folder()).filePath(QString("usr5.py"));
        tarn::testing::write_file(copy, "print('old')\n");
        answerer.slot = 5;
        rig.mode().toggle_flash();
        QVERIFY(rig.mode().board_task);
        QTRY_COMPARE_WITH_TIMEOUT(progress->label->text(), hint, 15000);
        QTest::mouseClick(progress->cancel_button, Qt::LeftButton);
        QVERIFY(rig.board_work_ended());
        QVERIFY(status.texts().contains("Flash cancelled."));
        QCOMPARE(answerer.texts(), QStringList());
        QCOMPARE(rig.board.board_file("usr/usr5.py"), QByteArray());
        QCOMPARE(tarn::testing::read_file(copy), QByteArray("print('old')\n"));
        QCOMPARE(QDir(tarn::VornelMode::slot_copy_folder())
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"usr5.py"});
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
        const QString press_reset = "The board does not answer. Press the board's reset button, "
                                    "wait a few seconds and try again.";
        QTest::newRow("no board") << "unplug"
                                  << "Could not find an attached device."
                                  << "Please make sure the device is plugged into this "
                                     "computer.\n\nIt must have a version of MicroPython (or "
                                     "CircuitPython) flashed onto it before the REPL will "
                                     "work.\n\nFinally, press the device's reset button and wait "
                                     "a few seconds before trying again.";
        QTest::newRow("silent board") << "silent on"
                                      << "Reboot Error" << press_reset;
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
        QVERIFY(rig.board_work_ended());

        QVERIFY2(elapsed.elapsed() < 7000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(answerer.texts(), QStringList{text});
        QCOMPARE(answerer.boxes[0].informative, informative);
        QVERIFY(!rig.mode().serial);
        QVERIFY(!rig.mode().repl.value_or(false));
    }
};

TARN_VBOARD_TEST_MAIN(TestRun)
#include "test_run.moc"
