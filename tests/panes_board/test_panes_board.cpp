// The REPL and the plotter as the user meets them: the mode's toggles, the window's link and
// the panes, against the virtual board plugged in on USB.
#include "board/usb_board.h"
#include "fixture.h"
#include "interface/button_bar.h"
#include "interface/panes/plotter_pane.h"
#include "interface/panes/repl_pane.h"
#include "vboard/virtual_board.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QRegularExpression>
#include <QtTest>

#ifdef TARN_CHARTS
#include <QtCharts/QLineSeries>
#endif

using namespace tarn;

namespace {

// The name must be a key of slot_map, since the value found for it is dereferenced at once.
bool enabled(Window &window, const char *button)
{
    return window.button_bar->slot_map.value(button)->isEnabled();
}

// Gives full paths of the captures below the test's own temporary home. A folder that does not
// exist yields an empty list, so a caller can compare the count without looking for the folder
// first.
QStringList capture_files(const QTemporaryDir &dir)
{
    QDir folder(dir.filePath("home/tarn_code/data_capture"));
    QStringList paths;
    for (const QString &name : folder.entryList(QDir::Files))
        paths << folder.filePath(name);
    return paths;
}

// Types a sum until the board answers it: what reaches a board while it
// boots is lost.
bool board_answers(MicroPythonREPLPane *pane)
{
    // Twenty tries of up to two seconds each limit the wait to about 40 seconds. The match wants
    // the whole exchange at the end of the text: if a booting board loses the first "1" and sees
    // only "+1", it answers 1 instead of 2, and the sum is typed again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTest::keyClicks(pane, "1+1");
        QTest::keyClick(pane, Qt::Key_Return);
        if (QTest::qWaitFor([pane] { return pane->toPlainText().endsWith("1+1\n2\n>>> "); }, 2000))
            return true;
    }
    return false;
}

} // namespace

// Each test gets a fresh board and editor. It opens and closes the panes through the mode's
// toggles, acts on the board by unplugging it or sending it commands, and reads the result from
// the pane's text, the buttons, the timer and the window's serial link. That link is shared by
// both panes, so what matters is when the last of them lets go. The tests after the first one are
// built only with TARN_CHARTS.
class TestPanesBoard : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualBoard> board;
    // Declared after the board, so it is also destroyed before it: the editor may still hold a
    // link to the port that the board provides.
    std::unique_ptr<testing::Application> app;

    // The cast is unchecked and holds only while the editor's current mode is a VornelMode.
    VornelMode &mode() { return static_cast<VornelMode &>(app->editor->current_mode()); }
    Window &window() { return app->window; }

private slots:
    void init()
    {
        board = std::make_unique<VirtualBoard>();
        QVERIFY2(board->start(), qPrintable(board->error()));
        // The board boots on plugging; what the host sends meanwhile is lost.
        QVERIFY(wait_until_booted(*board));
        app = std::make_unique<testing::Application>();
    }

    // The editor goes first, while the board's port still exists, then the board. Both pointers
    // may be null here, as reset() accepts that.
    void cleanup()
    {
        app.reset();
        board.reset();
    }

    void repl_echoes_answers_and_interrupts()
    {
        mode().toggle_repl();
        // The flag is optional: one that was never set counts as off.
        QVERIFY(mode().repl.value_or(false));
        QVERIFY(window().serial);
        // Files and Flash need the same serial link, so they are blocked for as long as the REPL
        // holds it.
        QVERIFY(!enabled(window(), "files_vornel"));
        QVERIFY(!enabled(window(), "flash_vornel"));
        QVERIFY(mode().timer.isActive());
        VornelREPLPane *pane = qobject_cast<VornelREPLPane *>(window().repl_pane.data());
        QVERIFY(pane);
        QCOMPARE(window().repl->windowTitle(), QString("Ostrel Vornel MicroPython REPL"));
        // Typing starts only after the first prompt, because keys that reach the board earlier
        // would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> "), 15000);

        QTest::keyClicks(pane, "1+1");
        QTest::keyClick(pane, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> 1+1\n2\n>>> "), 15000);

        // A pasted block runs as pasted: a def, a blank line, then top-level code.
        QApplication::clipboard()->setText("def f():\n    return 41\n\nprint(f() + 1)\n");
        // The clipboard holds 41 and 1 but not 42, so a line with 42 can only come from the
        // program having run, not from the echo of its source.
        pane->paste();
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith("\n42\n>>> "), 15000);
        QVERIFY2(!pane->toPlainText().contains("SyntaxError"), qPrintable(pane->toPlainText()));

        // The first Return only leads to a continuation line, as the REPL still waits for more of
        // the loop's body. The second one, on an empty line, ends the block and starts the loop.
        QTest::keyClicks(pane, "while True: pass");
        QTest::keyClick(pane, Qt::Key_Return);
        QTest::keyClick(pane, Qt::Key_Return);
        QTest::qWait(500);
        // No prompt after half a second shows that the loop is running, so the Ctrl+C below has
        // something to interrupt.
        QVERIFY2(!pane->toPlainText().endsWith(">>> "), qPrintable(pane->toPlainText()));
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith("KeyboardInterrupt: \n>>> "), 15000);

        // The second toggle undoes the first: the pane and the link are gone, the buttons are free
        // and the timer has stopped. These are checked without a wait, so the toggle has to finish
        // the work before it returns.
        mode().toggle_repl();
        QVERIFY(!mode().repl.value_or(false));
        QVERIFY(!window().repl);
        QVERIFY(!window().serial);
        QVERIFY(enabled(window(), "files_vornel"));
        QVERIFY(enabled(window(), "flash_vornel"));
        QVERIFY(!mode().timer.isActive());
    }

#ifdef TARN_CHARTS
    void plotter_charts_tuples_and_captures_them()
    {
        mode().toggle_plotter();
        QVERIFY(mode().plotter.value_or(false));
        QVERIFY(window().serial);
        QVERIFY(!enabled(window(), "files_vornel"));
        QVERIFY(mode().timer.isActive());

        // The REPL joins the plotter's link without interrupting the board.
        mode().toggle_repl();
        MicroPythonREPLPane *pane = window().repl_pane;
        QVERIFY(pane);
        QTest::qWait(500);
        // The board's banner would appear here if joining had restarted it.
        QVERIFY2(!pane->toPlainText().contains("MicroPython"), qPrintable(pane->toPlainText()));

        // Each tuple feeds three series: for i = 19 it is (19, 361, -9.5).
        pane->send_commands({"for i in range(20):", "    print((i, i * i, -i / 2))"});
        PlotterPane *plotter = window().plotter_pane;
        QTRY_COMPARE_WITH_TIMEOUT(plotter->raw_data.size(), std::size_t(20), 10000);
        // One series for each position in the tuple. The last point of the second one has y = 19 *
        // 19 = 361 and lies at x = 99 although only 20 rows came, so the newest row is not drawn
        // at its own row number. The top of the axis is 500, above the largest value.
        QCOMPARE(plotter->series.size(), std::size_t(3));
        QCOMPARE(plotter->series[1]->pointsVector().last(), QPointF(99, 361));
        QCOMPARE(plotter->max_y, 500.0);

        // Closing the REPL leaves the link to the plotter.
        mode().toggle_repl();
        QVERIFY(window().serial);
        QVERIFY(!enabled(window(), "files_vornel"));
        QVERIFY(mode().timer.isActive());

        // With the REPL already closed, the plotter is the last user of the link, so closing it
        // also drops the link and frees the buttons.
        mode().toggle_plotter();
        QVERIFY(!window().plotter);
        QVERIFY(!window().serial);
        QVERIFY(enabled(window(), "files_vornel"));
        QVERIFY(!mode().timer.isActive());

        const QStringList files = capture_files(app->dir);
        QCOMPARE(files.size(), 1);
        QFile file(files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray expected;
        // A row for each tuple, with CRLF endings: i = 3 gives "3,9,-1.5". Row 0 is a special case
        // because minus zero is plain 0 for an integer, so the board prints 0.0 without a sign.
        for (int i = 0; i < 20; ++i)
            expected += QByteArray::number(i) + ',' + QByteArray::number(i * i) + ',' +
                        (i == 0 ? QByteArray("0.0") : "-" + QByteArray::number(i / 2.0, 'f', 1)) +
                        "\r\n";
        QCOMPARE(file.readAll(), expected);
    }

    void a_board_that_stays_away_closes_both_panes_once()
    {
        mode().toggle_repl();
        mode().toggle_plotter();
        QVERIFY(mode().repl.value_or(false) && mode().plotter.value_or(false));
        MicroPythonREPLPane *pane = window().repl_pane;
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> "), 15000);
        // Recording begins once both panes are open, so the list holds only what the unplugging
        // brings up.
        const testing::MessageRecorder boxes;
        QVERIFY(board->unplug());
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().contains("The board was disconnected."), 5000);
        // The panes outlive the notice for a while, so that a board which comes back can be taken
        // up. Until then Run stays disabled.
        QVERIFY(window().repl && window().plotter);
        QVERIFY(!enabled(window(), "run"));
        QTRY_VERIFY_WITH_TIMEOUT(!window().repl && !window().plotter, 20000);
        QCOMPARE(boxes.texts, QStringList{"The board was disconnected."});
        // Both panes lose the same link. The extra wait gives a second message box time to show up
        // if each pane were to report the loss for itself.
        QTest::qWait(1500);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(!window().serial);
        QVERIFY(!mode().timer.isActive());
        for (const char *button : {"files_vornel", "flash_vornel", "run"})
            QVERIFY2(enabled(window(), button), button);
        // The capture is there even though this test never prints a tuple.
        QCOMPARE(capture_files(app->dir).size(), 1);
    }

    void the_same_board_plugged_back_is_taken_up_data()
    {
        QTest::addColumn<int>("away_ms");
        // Zero is the marker for the board's single "replug" command. Other values are the
        // milliseconds between a separate unplug and plug.
        QTest::newRow("within a second") << 0;
        QTest::newRow("after three seconds") << 3000;
    }

    void the_same_board_plugged_back_is_taken_up()
    {
        QFETCH(int, away_ms);
        mode().toggle_repl();
        MicroPythonREPLPane *pane = window().repl_pane;
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> "), 15000);
        // A line typed before the board goes away. It has to be in the text afterwards, which
        // shows that the pane was kept rather than opened anew.
        QTest::keyClicks(pane, "x = 42");
        QTest::keyClick(pane, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> x = 42\n>>> "), 15000);
        const testing::MessageRecorder boxes;
        if (away_ms == 0) {
            // The notice of the loss is not awaited here, since the board may be back before the
            // editor has seen it leave.
            QVERIFY(board->command("replug").startsWith("plugged "));
        } else {
            QVERIFY(board->unplug());
            QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().contains("The board was disconnected."),
                                     5000);
            // The board stays away this long: the scenario, not a wait for the editor.
            QTest::qWait(away_ms);
            QVERIFY(board->plug());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(pane->toPlainText().contains("The board is connected again."),
                                  qPrintable(pane->toPlainText()), 15000);
        QVERIFY(pane->toPlainText().contains(">>> x = 42\n"));
        // The notice may come while the board is still booting, so the sum is repeated until it is
        // answered.
        QVERIFY2(board_answers(pane), qPrintable(pane->toPlainText()));
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(enabled(window(), "run"));
        QVERIFY(!mode().waiting_for_board());
    }

    // A program that the board starts at power-up goes on when the editor
    // takes the board up again; it stops when the user asks.
    void a_program_running_at_replug_keeps_running()
    {
        QVERIFY(board->write_board_file("usr/usr3.py", "import time\n"
                                                       "i = 0\n"
                                                       "while True:\n"
                                                       "    print('tick', i)\n"
                                                       "    i += 1\n"
                                                       "    time.sleep(0.05)\n"));
        // Selects slot 3, the file written above. The board has already booted, so the program
        // does not run yet: the prompt below still appears, and the replug is what starts it.
        QVERIFY(board->command("nvs lastSelected 3").startsWith("ok"));
        mode().toggle_repl();
        MicroPythonREPLPane *pane = window().repl_pane;
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> "), 15000);
        QVERIFY(board->command("replug").startsWith("plugged "));
        const QString notice = "The board is connected again.";
        QTRY_VERIFY2_WITH_TIMEOUT(pane->toPlainText().contains(notice),
                                  qPrintable(pane->toPlainText()), 15000);
        // Counts only the ticks after the latest notice, so output from before the editor took the
        // board up cannot satisfy the wait.
        const auto ticks_since_notice = [pane, &notice] {
            const QString text = pane->toPlainText();
            return text.mid(text.lastIndexOf(notice)).count("tick ");
        };
        // Two seconds of ticks after the editor took the board up.
        QTRY_VERIFY2_WITH_TIMEOUT(ticks_since_notice() >= 40, qPrintable(pane->toPlainText()),
                                  20000);
        // An interrupt sent while taking up the board would have left this trace and ended the
        // ticks.
        QVERIFY2(!pane->toPlainText().contains("KeyboardInterrupt"),
                 qPrintable(pane->toPlainText()));

        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        // The program started at power-up: the board's banner follows.
        QTRY_VERIFY2_WITH_TIMEOUT(pane->toPlainText().contains("KeyboardInterrupt") &&
                                      pane->toPlainText().endsWith(">>> "),
                                  qPrintable(pane->toPlainText().right(300)), 15000);
    }

    void a_different_board_is_not_taken_up()
    {
        mode().toggle_repl();
        MicroPythonREPLPane *pane = window().repl_pane;
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> "), 15000);
        // The text is watched at every change, because the pane is closed at the end and could no
        // longer be read for a notice that had shown up briefly.
        bool taken_up = false;
        connect(pane, &QPlainTextEdit::textChanged, this, [pane, &taken_up] {
            taken_up = taken_up || pane->toPlainText().contains("connected again");
        });
        const testing::MessageRecorder boxes;
        QVERIFY(board->unplug());
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().contains("The board was disconnected."), 5000);
        // Another serial number on the bus is what makes this a different board. The outcome is
        // the same as for a board that stays away: one message and a closed pane.
        QVERIFY(board->command("plug VORNEL0002").startsWith("plugged "));
        QTRY_VERIFY_WITH_TIMEOUT(!window().repl, 20000);
        QVERIFY(!taken_up);
        QCOMPARE(boxes.texts, QStringList{"The board was disconnected."});
        QVERIFY(!window().serial);
    }

    void a_flood_closes_both_panes_and_leaves_every_button_usable()
    {
        mode().toggle_repl();
        mode().toggle_plotter();
        QVERIFY(mode().repl.value_or(false) && mode().plotter.value_or(false));
        const testing::MessageRecorder boxes;
        QCOMPARE(board->command("flood 20000"), QString("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"Data Flood Detected!"}, 10000);
        // Checked without a wait: once the message is recorded, the panes and the link must be
        // gone already.
        QVERIFY(!window().repl && !window().plotter && !window().serial);
        // What the plotter recorded before the flood is kept.
        QCOMPARE(capture_files(app->dir).size(), 1);
        QVERIFY(!mode().timer.isActive());
        for (const char *button : {"files_vornel", "flash_vornel", "repl", "plotter"})
            QVERIFY2(enabled(window(), button), button);

        // The REPL can be opened again on the same board. Return asks for a fresh prompt, and the
        // count of messages shows that the old flood is not reported a second time.
        mode().toggle_repl();
        VornelREPLPane *pane = qobject_cast<VornelREPLPane *>(window().repl_pane.data());
        QVERIFY(pane);
        QTest::keyClick(pane, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(">>> "), 15000);
        QCOMPARE(boxes.texts.size(), 1);
    }
#endif
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, below the class.
TARN_VBOARD_TEST_MAIN(TestPanesBoard)
#include "test_panes_board.moc"
