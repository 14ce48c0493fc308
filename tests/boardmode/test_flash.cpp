// Flash end to end: the slot dialog, the host copy, the upload to the virtual
// board, the start slot and the restart; and what each failure leaves behind.
#include "board_rig.h"
#include "files.h"
#include "interface/panes/repl_pane.h"
#include "logic/admin_files.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using tarn::testing::BoardRig;
using tarn::testing::ModalAnswerer;
using tarn::testing::StatusMessages;

namespace {

// Longer than one 64-byte chunk, with both quotes, a backslash and non-ASCII
// text, and blanks at line ends that saving removes.
const QString PROGRAM = QString::fromUtf8("f = open('ran.txt', 'w')   \n"
                                          "f.write(\"it's \\\"seven\\\" \\\\ \xc3\xa9t\xc3\xa9\")\n"
                                          "f.close()\n"
                                          "print('slot program done')");
// What saving makes of PROGRAM in a tab with CRLF line ends: the three blanks after the first line
// go, every line ends in CRLF, and the last line gains the line end it lacked. That is 26 + 36 +
// 11 + 28 = 101 bytes, each é counting as two, the number that the full-board message below
// quotes.
const QByteArray SAVED_PROGRAM = "f = open('ran.txt', 'w')\r\n"
                                 "f.write(\"it's \\\"seven\\\" \\\\ \xc3\xa9t\xc3\xa9\")\r\n"
                                 "f.close()\r\n"
                                 "print('slot program done')\r\n";

// A file that cannot be opened gives the same empty array as an empty one, so only a comparison
// with non-empty content proves that the file exists.
QByteArray file_content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString host_copy(int slot)
{
    return QDir(tarn::VornelMode::slot_copy_folder()).filePath(QString("usr%1.py").arg(slot));
}

// Hidden files included: what a Flash leaves behind.
QStringList host_folder_entries()
{
    return QDir(tarn::VornelMode::slot_copy_folder())
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Any of these bytes reaching the board unplugs it: proof that nothing was sent.
void unplug_on_any_command(tarn::VirtualBoard &board)
{
    // The doubled backslash hands the board's command parser the four characters \x01, not the
    // control byte itself. Each byte gets a trigger of its own, so whichever arrives first pulls
    // the plug.
    for (const char *control : {"\\x01", "\\x02", "\\x03", "\\x04"})
        QCOMPARE(board.command(QString("on in %1 unplug").arg(control)), QString("ok"));
}

// Asks the virtual board itself, not the application, so the answer does not depend on what the
// application believes about its link.
bool still_plugged(tarn::VirtualBoard &board)
{
    return board.command("status").startsWith("status plugged");
}

} // namespace

// Each test builds its own BoardRig, so faults, board files and host copies do not carry over. The
// ModalAnswerer has to exist before toggle_flash(), because it answers the slot dialog and the
// boxes that come up during the call. Board work goes on after toggle_flash() returns, so results
// are checked only after board_work_ended().
class TestFlash : public QObject
{
    Q_OBJECT

private slots:
    void flash_to_slot_seven_with_the_line_rate_model()
    {
        BoardRig rig(true);
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QCOMPARE(tarn::VornelMode::slot_copy_folder(),
                 QDir(tarn::data_locations().home_directory).filePath("tarn_code/vornel"));
        // The host copy stays in the home folder's tarn_code whatever the setting says.
        QTemporaryDir elsewhere;
        QFile settings(tarn::get_settings_path());
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QJsonDocument(QJsonObject{{"workspace", elsewhere.path()}}).toJson());
        settings.close();
        // Shows that the new setting is in force. Without this, the later check that no copy lies
        // in that folder would pass even if the settings file had been ignored.
        QCOMPARE(rig.mode().workspace_dir(), elsewhere.path());

        // The CRLF given here is what the saved copy must use; the tab's own text is compared with
        // PROGRAM again at the end, so saving must not strip the blanks in the editor.
        tarn::EditorPane *tab = rig.add_tab(PROGRAM, "\r\n");
        StatusMessages status(rig.window());
        ModalAnswerer answerer;
        answerer.slot = 7;
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());

        QCOMPARE(answerer.slot_dialogs, 1);
        QCOMPARE(answerer.texts(), QStringList());
        QCOMPARE(file_content(host_copy(7)), SAVED_PROGRAM);
        // The exact list also rules out a temporary file left beside the copy, hidden or not.
        QCOMPARE(host_folder_entries(), QStringList{"usr7.py"});
        QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath("vornel/usr7.py")));
        QCOMPARE(rig.board.board_file("usr/usr7.py"), SAVED_PROGRAM);
        // The board's stored start slot must be the number chosen in the dialog, since the restart
        // goes by it.
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 7"));
        QVERIFY(status.texts().contains("Transfer success"));
        QVERIFY(!rig.mode().serial);
        QCOMPARE(tab->text(), PROGRAM);
        // The board restarted into slot 7.
        QTRY_COMPARE_WITH_TIMEOUT(rig.board.board_file("ran.txt"),
                                  QString::fromUtf8("it's \"seven\" \\ \xc3\xa9t\xc3\xa9").toUtf8(),
                                  5000);
    }

    void closing_the_slot_dialog_sends_nothing()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.add_tab(PROGRAM);
        unplug_on_any_command(rig.board);
        StatusMessages status(rig.window());
        // No slot is set on the answerer, which makes it close the dialog without a choice.
        ModalAnswerer answerer;
        rig.mode().toggle_flash();

        QCOMPARE(answerer.slot_dialogs, 1);
        QCOMPARE(answerer.texts(), QStringList());
        QVERIFY(!status.texts().contains("Transfer success"));
        QVERIFY(!rig.mode().serial);
        // Without this pause the next check could pass merely because the unplugging had not
        // happened yet.
        QTest::qWait(500); // the board unplugs itself on a thread of its own
        QVERIFY(still_plugged(rig.board));
        QCOMPARE(QDir(tarn::VornelMode::slot_copy_folder()).entryList(QDir::Files), QStringList());

        // The same board notices the first byte a choice sends.
        answerer.slot = 1;
        // The counter-check for the first half: with a slot chosen, the triggers do fire. So the
        // board staying plugged above means that no control byte came, not that the triggers were
        // dead. The loss shows up in the first step on the board, hence the reboot title.
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());
        QTRY_VERIFY_WITH_TIMEOUT(!still_plugged(rig.board), 15000);
        QCOMPARE(int(answerer.boxes.size()), 1);
        QCOMPARE(answerer.boxes[0].title, QString("Reboot Error"));
    }

    // Two ways for the save to fail before the board is needed: nothing to save, and nowhere to
    // save it.
    void a_failed_save_sends_nothing_data()
    {
        QTest::addColumn<bool>("with_tab");
        QTest::addColumn<bool>("with_folder");
        QTest::newRow("no tab") << false << true;
        QTest::newRow("no host folder") << true << false;
    }

    void a_failed_save_sends_nothing()
    {
        QFETCH(bool, with_tab);
        QFETCH(bool, with_folder);
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        if (with_tab)
            rig.add_tab(PROGRAM);
        // Has to come after rig.start() and before the Flash, so that the folder is missing at the
        // moment of saving.
        if (!with_folder)
            QVERIFY(QDir(tarn::VornelMode::slot_copy_folder()).removeRecursively());
        unplug_on_any_command(rig.board);
        ModalAnswerer answerer;
        answerer.slot = 3;
        rig.mode().toggle_flash();

        // The count is checked first because QCOMPARE leaves the test on failure, so boxes[0] is
        // never read from an empty list.
        QCOMPARE(int(answerer.boxes.size()), 1);
        const tarn::testing::ShownBox &box = answerer.boxes[0];
        QCOMPARE(box.title, QString("File Save Error."));
        QCOMPARE(box.text, QString("Failed to save the file."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.button_count, 1);
        QVERIFY(!box.has_parent);
        QVERIFY(!rig.mode().serial);
        QTest::qWait(500); // the board unplugs itself on a thread of its own
        QVERIFY(still_plugged(rig.board));
        // In the "no tab" row the folder is there, so this also shows that no empty usr3.py was
        // created in it.
        QVERIFY(!QFile::exists(host_copy(3)));
    }

    // Each later step failing: its box, the link closed, the tab as it was,
    // no wait longer than 5000 ms without data, and the host copy replaced
    // only once the board has the whole program.
    void a_failed_step_names_itself_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // True only where the fault strikes after the upload; the host copy then has to match what
        // the board already holds.
        QTest::addColumn<bool>("copy_replaced");
        const QString reconnect = "Please connect the USB cable again.";
        QTest::newRow("silent board: reset")
            << "silent on"
            << "Reboot Error"
            << "The board does not answer. Press the board's reset button, wait a few seconds "
               "and try again."
            << false;
        // the program goes up in one chunk when the board takes raw-paste commands
        QTest::newRow("unplugged in the chunk: upload") << "on in f(b unplug"
                                                        << "Uploade Error" << reconnect << false;
        // The free space is below the 101 bytes of SAVED_PROGRAM, so the size in the message is
        // that of the saved form with CRLF, not of the text in the editor.
        QTest::newRow("full board: upload")
            << "capacity 10"
            << "Uploade Error"
            << "The board's storage is full. This needs 101 bytes. 0 bytes are free. Remove "
               "files you no longer need from the board in Files, then try again."
            << false;
        // The trigger is the command that stores the start slot, which comes after the whole
        // program is on the board. That is why this row alone expects a new host copy.
        QTest::newRow("unplugged while selecting the slot on the board: restart")
            << "on in nvs_setint unplug"
            << "Restart Error"
            << "Since the transfer is completed, it will work\n if you reconnect the USB cable."
            << true;
    }

    void a_failed_step_names_itself()
    {
        QFETCH(QString, fault);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, copy_replaced);
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        tarn::EditorPane *tab = rig.add_tab(PROGRAM, "\r\n");
        const QByteArray old_copy = "print('flashed before')\n";
        // An older copy in the same slot makes both outcomes visible: untouched it still holds
        // this line, replaced it holds SAVED_PROGRAM.
        tarn::testing::write_file(host_copy(2), old_copy);
        // The fault is set once the rig is up, so it meets the Flash and not the start of the rig.
        QCOMPARE(rig.board.command(fault), QString("ok"));
        StatusMessages status(rig.window());
        ModalAnswerer answerer;
        answerer.slot = 2;
        QElapsedTimer elapsed;
        elapsed.start();
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());

        // The limit leaves 2000 ms on top of one full 5000 ms wait. Two such waits in a row would
        // take 10000 ms and fail here.
        QVERIFY2(elapsed.elapsed() < 7000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(int(answerer.boxes.size()), 1);
        QCOMPARE(answerer.boxes[0].title, title);
        QCOMPARE(answerer.boxes[0].text, text);
        QCOMPARE(answerer.boxes[0].button_count, 1);
        QVERIFY(!status.texts().contains("Transfer success"));
        QVERIFY(!rig.mode().serial);
        QCOMPARE(file_content(host_copy(2)), copy_replaced ? SAVED_PROGRAM : old_copy);
        // Whether the copy was replaced or kept, the new text must not stay behind in a second
        // file.
        QCOMPARE(host_folder_entries(), QStringList{"usr2.py"});
        QCOMPARE(tab->text(), PROGRAM);
    }

    void flash_works_again_after_the_board_is_plugged_back()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.add_tab("print('second try')\n");
        // The same fault as in the upload row above, here only to break the first attempt halfway.
        QCOMPARE(rig.board.command("on in f(b unplug"), QString("ok"));
        ModalAnswerer answerer;
        answerer.slot = 0;
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());
        QCOMPARE(int(answerer.boxes.size()), 1);
        QCOMPARE(answerer.boxes[0].title, QString("Uploade Error"));

        // Nothing holds the port: a fresh Flash opens it and completes.
        QCOMPARE(rig.board.command("clear"), QString("ok"));
        // The fault is cleared before the board is plugged in again; otherwise the second upload
        // would hit the same trigger and lose the board once more.
        QVERIFY(rig.board.plug());
        // Created after the failed attempt, so a success message found in it can only come from
        // the second Flash.
        StatusMessages status(rig.window());
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());
        QVERIFY(status.texts().contains("Transfer success"));
        QCOMPARE(rig.board.board_file("usr/usr0.py"), QByteArray("print('second try')\n"));
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 0"));
    }

    // Run sends the program through the raw REPL and leaves it when the
    // program ends; closing the REPL before that leaves the board raw.
    void flash_after_the_repl_closed_on_a_running_program()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.add_tab("import time\nwhile True:\n    print('tick')\n    time.sleep(0.05)\n");
        rig.mode().run();
        QVERIFY(rig.board_work_ended());
        // In the program's source "tick" is followed by a quote, so "tick" on two successive lines
        // can only be output. That proves the loop is running before the REPL is closed.
        QTRY_VERIFY_WITH_TIMEOUT(rig.window().repl_pane &&
                                     rig.window().repl_pane->toPlainText().contains("tick\ntick"),
                                 15000);
        // The loop has no end of its own, so the Flash that follows finds the board still busy
        // with it.
        rig.mode().toggle_repl();

        rig.add_tab(PROGRAM);
        StatusMessages status(rig.window());
        ModalAnswerer answerer;
        answerer.slot = 4;
        rig.mode().toggle_flash();
        QVERIFY(rig.board_work_ended());
        QCOMPARE(answerer.texts(), QStringList());
        QVERIFY(status.texts().contains("Transfer success"));
        QCOMPARE(rig.nvs("lastSelected"), QString("ok 4"));
    }

    void without_a_board_shows_the_no_board_message()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QVERIFY(rig.board.unplug());
        rig.add_tab(PROGRAM);
        ModalAnswerer answerer;
        // A slot is ready, so the zero count below means that the dialog was never opened, not
        // that it was closed without a choice.
        answerer.slot = 1;
        rig.mode().toggle_flash();
        QCOMPARE(answerer.slot_dialogs, 0);
        QCOMPARE(answerer.texts(), QStringList{rig.mode().message()});
        QCOMPARE(answerer.boxes[0].informative, rig.mode().information());
        QVERIFY(!QFile::exists(host_copy(1)));
    }
};

TARN_VBOARD_TEST_MAIN(TestFlash)
#include "test_flash.moc"
