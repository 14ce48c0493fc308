// Files end to end on the virtual board: the pane's listing, copies both ways
// with the overwrite question, deletion, the folder refusals, the port handed
// back when the pane closes, and unplugging in the middle of a copy.
#include "board_rig.h"
#include "files.h"
#include "interface/panes/files_pane.h"
#include "interface/panes/repl_pane.h"

#include <QContextMenuEvent>
#include <QDirIterator>
#include <QDockWidget>
#include <QtTest>

using tarn::testing::BoardRig;
using tarn::testing::ModalAnswerer;
using tarn::testing::StatusMessages;

using tarn::testing::write_file;

namespace {

// With a null parent the names come from the top level, otherwise from the parent's children. They
// come in display order, so a QCOMPARE against a list checks the sorting as well as the contents.
QStringList names_of(const QTreeWidgetItem *parent, const QTreeWidget *tree)
{
    QStringList names;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int index = 0; index < count; ++index)
        names << (parent ? parent->child(index) : tree->topLevelItem(index))->text(0);
    return names;
}

// Walks down one name per level: while item is null the search runs over the top level, after that
// over the children of the last match. "lib/sub/b.bin" takes three rounds. A missing name at any
// level gives nullptr, which callers pass on unchecked, so the path must already be in the tree.
QTreeWidgetItem *item_at(QTreeWidget *tree, const QString &path)
{
    QTreeWidgetItem *item = nullptr;
    for (const QString &name : path.split('/')) {
        const int count = item ? item->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem *next = nullptr;
        for (int index = 0; index < count && !next; ++index) {
            QTreeWidgetItem *candidate = item ? item->child(index) : tree->topLevelItem(index);
            if (candidate->text(0) == name)
                next = candidate;
        }
        item = next;
        if (!item)
            return nullptr;
    }
    return item;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Compare the result
// with non-empty content only.
QByteArray file_content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every byte value but 0x04, which ends a frame of the board's protocol.
QByteArray binary_content(int size)
{
    // The loop is bounded by the bytes written, not by index, because a skipped value adds
    // nothing. For size 600, indexes 0 to 511 give 510 bytes, and 512 to 602 without 516 give the
    // other 90, so the last byte is 90.
    QByteArray content;
    for (int index = 0; content.size() < size; ++index)
        if (index % 256 != 4)
            content.append(char(index % 256));
    return content;
}

// Each accessor goes through the window's current fs_pane without a null check, so use them only
// after toggle_files() has opened the pane.
struct FilesRig : BoardRig
{
    tarn::VornelFileSystemPane *pane() { return app->window.fs_pane; }
    tarn::MicroPythonDeviceFileTree *tree() { return pane()->vornel_fs; }
    tarn::VornelLocalFileList *local() { return pane()->local_fs; }
    QString workspace() { return app->workspace(); }

    // Waits for the listing that ends an operation.
    bool settled()
    {
        // A drop or a delete disables the tree before it returns and the end of the operation
        // enables it again. Call this after starting one; on an idle pane it returns true at once
        // and proves nothing.
        return QTest::qWaitFor([this] { return tree()->isEnabled(); }, 30000);
    }

    // Waits for the first listing after the pane opens.
    bool listed()
    {
        // Watches for items instead of the enabled state, so it needs a board with at least one
        // file; an empty listing would run into the timeout.
        return QTest::qWaitFor([this] { return tree()->topLevelItemCount() > 0; }, 30000);
    }

    void select_local(const QString &name)
    {
        // value(0) gives nullptr when no row has that name, which leaves the list without a
        // current item rather than reading past the end of the matches.
        local()->setCurrentItem(local()->findItems(name, Qt::MatchExactly).value(0));
    }

    QPoint centre_of(const QString &path)
    {
        // An item inside a collapsed folder has no valid rectangle, so everything is expanded
        // before the position is taken. The point is in viewport coordinates, as drop() and
        // right_click() take it.
        tree()->expandAll();
        return tree()->visualItemRect(item_at(tree(), path)).center();
    }

    // Five pixels in from the left and bottom edges of the viewport. It is empty only while the
    // expanded listing is shorter than the viewport.
    QPoint empty_space() { return QPoint(5, tree()->viewport()->height() - 5); }

    void right_click(const QPoint &position)
    {
        // The event goes to the viewport, where a real right-click arrives, so its position needs
        // no translation. sendEvent() returns after the handler has run, and the tests check
        // messages directly afterwards.
        QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                                tree()->viewport()->mapToGlobal(position));
        QApplication::sendEvent(tree()->viewport(), &event);
    }
};

} // namespace

// Each slot builds its own FilesRig, so no board, workspace or capacity setting carries over from
// one test to the next. The class has Q_OBJECT in a .cpp file, which is why the generated .moc is
// included at the end.
class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    // One long session whose steps build on each other: the x.py made by the first drop is
    // overwritten by the second and removed by the delete near the end. Moving a step changes the
    // listings and box counts expected after it.
    void list_copy_fetch_and_delete_as_a_user_would()
    {
        FilesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        const QByteArray library = "def a():\n    return 'a'\n";
        QVERIFY(rig.board.write_board_file("lib/a.py", library));
        const QByteArray binary = binary_content(600);
        QVERIFY(rig.board.write_board_file("lib/sub/b.bin", binary));
        write_file(QDir(rig.workspace()).filePath("x.py"), "print('x one')\n");
        rig.window().resize(1000, 800);
        StatusMessages status(rig.window());
        ModalAnswerer answerer;

        rig.mode().toggle_files();
        QVERIFY(rig.mode().fs);
        QVERIFY(rig.mode().file_manager_thread);
        QCOMPARE(rig.window().fs->windowTitle(), QString("Filesystem on Vornel"));
        QCOMPARE(rig.window().fs->features(), QDockWidget::DockWidgetMovable);
        QCOMPARE(rig.window().dockWidgetArea(rig.window().fs), Qt::BottomDockWidgetArea);
        // These four are disabled while the pane holds the serial port. The files button has to
        // stay enabled, since it also closes the pane.
        for (const char *button : {"run", "repl", "plotter", "flash_vornel"})
            QVERIFY2(!rig.button_enabled(button), button);
        QVERIFY(rig.button_enabled("files_vornel"));
        // The listing arrives after toggle_files() has returned, hence the polling. The test never
        // writes boot.py; it is already on the rig's board.
        QTRY_COMPARE_WITH_TIMEOUT(names_of(nullptr, rig.tree()), (QStringList{"boot.py", "lib"}),
                                  10000);
        QCOMPARE(names_of(item_at(rig.tree(), "lib"), rig.tree()), (QStringList{"a.py", "sub"}));
        QVERIFY(rig.local()->findItems("x.py", Qt::MatchExactly).size() == 1);

        // To the top level, then again with the overwrite question.
        rig.select_local("x.py");
        QVERIFY(rig.tree()->drop(rig.local(), rig.empty_space()));
        const QString local_x = QDir(rig.workspace()).filePath("x.py");
        QVERIFY(status.texts().contains("Copying '" + local_x + "' to device."));
        QVERIFY(rig.settled());
        QCOMPARE(rig.board.board_file("x.py"), QByteArray("print('x one')\n"));
        QCOMPARE(names_of(nullptr, rig.tree()), (QStringList{"boot.py", "lib", "x.py"}));
        write_file(local_x, "print('x two')\n");
        rig.select_local("x.py");
        QVERIFY(rig.tree()->drop(rig.local(), rig.empty_space()));
        // The whole list of texts is compared, so this also shows that the first copy of x.py
        // asked nothing.
        QCOMPARE(answerer.texts(), QStringList{"File already exists; overwrite it?"});
        QVERIFY(rig.settled());
        QCOMPARE(rig.board.board_file("x.py"), QByteArray("print('x two')\n"));

        // Into lib, by dropping on a file in it.
        rig.select_local("x.py");
        // A drop on a file targets the folder holding it. x.py exists at the top level but not yet
        // in lib, so no question comes up and the box count below stays at 1.
        QVERIFY(rig.tree()->drop(rig.local(), rig.centre_of("lib/a.py")));
        QVERIFY(rig.settled());
        QCOMPARE(rig.board.board_file("lib/x.py"), QByteArray("print('x two')\n"));
        QCOMPARE(int(answerer.boxes.size()), 1);

        // From lib/sub into the workspace, byte for byte.
        rig.tree()->setCurrentItem(item_at(rig.tree(), "lib/sub/b.bin"));
        QVERIFY(rig.local()->drop(rig.tree()));
        QVERIFY(rig.settled());
        QCOMPARE(file_content(QDir(rig.workspace()).filePath("b.bin")), binary);
        QVERIFY(status.texts().contains(
            "Successfully copied 'lib/sub/b.bin' from the micro:bit to your computer."));
        QCOMPARE(rig.local()->findItems("b.bin", Qt::MatchExactly).size(), 1);

        // Folders are refused on both sides.
        rig.tree()->setCurrentItem(item_at(rig.tree(), "lib"));
        // drop() returns true although the folder is refused: the result says that the drop came
        // from the expected widget, not that a copy has started.
        QVERIFY(rig.local()->drop(rig.tree()));
        QCOMPARE(status.texts().last(), QString("File only"));
        // The choice stays set for every context menu that follows, so it serves both the refused
        // folder and the deletion of x.py.
        answerer.menu_choice = "Delete (cannot be undone)";
        rig.right_click(rig.centre_of("lib/sub"));
        QCOMPARE(status.texts().last(), QString("Can't delete folder."));
        QVERIFY(rig.tree()->isEnabled());

        // Deleting the file under the pointer.
        rig.right_click(rig.centre_of("x.py"));
        // A top-level board file is named with a leading slash, '/x.py', while a nested one has
        // none, as in 'lib/sub/b.bin' above.
        QVERIFY(status.texts().contains("Deleting '/x.py' from device."));
        QVERIFY(rig.settled());
        QVERIFY(!QFile::exists(QDir(rig.board.files_dir()).filePath("x.py")));
        QCOMPARE(names_of(nullptr, rig.tree()), (QStringList{"boot.py", "lib"}));
        QCOMPARE(answerer.menus.size(), 2);

        // Closing the pane hands the port back at once: the REPL opens on it.
        rig.mode().toggle_files();
        // Checked without waiting: by the time toggle_files() returns, the worker thread must be
        // gone, or the REPL could not open the port straight after.
        QVERIFY(!rig.mode().fs);
        QVERIFY(!rig.window().fs);
        QVERIFY(!rig.mode().file_manager_thread);
        for (const char *button : {"run", "repl", "plotter", "flash_vornel"})
            QVERIFY2(rig.button_enabled(button), button);
        rig.mode().toggle_repl();
        QVERIFY(rig.mode().repl.value_or(false));
        rig.window().repl_pane->send_commands({"print('port is free')"});
        QTRY_VERIFY_WITH_TIMEOUT(rig.window().repl_pane->toPlainText().contains("port is free"),
                                 5000);
    }

    void refused_while_the_repl_is_open()
    {
        FilesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.mode().toggle_repl();
        QVERIFY(rig.mode().repl.value_or(false));
        // Created after the REPL has opened, so the only box it can record is the refusal of the
        // file pane.
        ModalAnswerer answerer;
        rig.mode().toggle_files();
        QCOMPARE(answerer.texts(),
                 QStringList{"File system cannot work at the same time as the REPL or plotter."});
        QCOMPARE(answerer.boxes[0].informative,
                 QString("The file system and the REPL and plotter use the same USB serial "
                         "connection. Toggle the REPL and plotter off and try again."));
        QVERIFY(!rig.mode().fs);
        QVERIFY(!rig.mode().file_manager_thread);
    }

    void without_a_board_no_pane_opens()
    {
        FilesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QVERIFY(rig.board.unplug());
        ModalAnswerer answerer;
        rig.mode().toggle_files();
        // The expected text is read from the mode itself, so the test follows the wording of
        // message() and checks that it is the one box shown.
        QCOMPARE(answerer.texts(), QStringList{rig.mode().message()});
        QVERIFY(!rig.mode().fs);
        QVERIFY(rig.button_enabled("run"));
    }

    void unplugged_while_copying_to_the_board()
    {
        FilesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        const QString local_big = QDir(rig.workspace()).filePath("big.bin");
        const QByteArray content = binary_content(32 * 1024);
        write_file(local_big, content);
        ModalAnswerer answerer;
        rig.mode().toggle_files();
        // The unplugging is armed only after the first listing has arrived, so the board is still
        // connected while the pane opens.
        QVERIFY(rig.listed());
        // in the third chunk, which goes as base64
        QCOMPARE(rig.board.command("on in f(a unplug 3"), QString("ok"));

        rig.select_local("big.bin");
        QVERIFY(rig.tree()->drop(rig.local(), rig.empty_space()));
        const QString warning = "There was a problem copying the file '" + local_big +
                                "' onto the device. Please check Tarn's logs for more information.";
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts(), QStringList{warning}, 10000);
        // With the board gone the tree stays disabled. Closing the pane must still work in this
        // state and end the thread.
        QVERIFY(!rig.tree()->isEnabled());
        QCOMPARE(file_content(local_big), content);
        rig.mode().toggle_files();
        QVERIFY(!rig.mode().file_manager_thread);
    }

    // A board too full for a copy says so with the sizes; when the copy fits
    // in place of the board's old file, the user may have that removed first.
    void a_full_board_offers_to_replace_in_place()
    {
        FilesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QVERIFY(rig.board.write_board_file("big.py", QByteArray(1500, 'o')));
        // Summed after big.py was written, so its 1500 bytes count as used. A capacity of used +
        // 2000 then leaves exactly 2000 bytes free.
        qint64 used = 0;
        QDirIterator files(rig.board.files_dir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            used += QFileInfo(files.next()).size();
        QCOMPARE(rig.board.command(QString("capacity %1").arg(used + 2000)), QString("ok"));
        const QString local_big = QDir(rig.workspace()).filePath("big.py");
        write_file(local_big, QByteArray(3000, 'n'));
        ModalAnswerer answerer;
        rig.mode().toggle_files();
        QVERIFY(rig.listed());

        rig.select_local("big.py");
        QVERIFY(rig.tree()->drop(rig.local(), rig.empty_space()));
        // Two boxes are due: the overwrite question from the drop, then the full-storage message
        // once the copy has been tried. The copy resumes after the second answer, so settled()
        // comes after this wait.
        QVERIFY(QTest::qWaitFor([&] { return answerer.boxes.size() == 2; }, 10000));
        QVERIFY(rig.settled());
        // Sizes are in units of 1024 bytes: 3000 / 1024 is 2.9 and 2000 / 1024 rounds to 2.0.
        // Removing the old copy first gives 2000 + 1500 = 3500 bytes, enough for 3000, so the
        // replacement is offered.
        QCOMPARE(answerer.texts(),
                 (QStringList{"File already exists; overwrite it?",
                              "The board's storage is full. This needs 2.9 kB. 2.0 kB are free. "
                              "Remove files you no longer need from the board in Files, then try "
                              "again."}));
        QVERIFY(answerer.boxes[1].informative.startsWith(
            "'big.py' fits if the board's old copy of it is removed first."));
        QCOMPARE(rig.board.board_file("big.py"), QByteArray(3000, 'n'));
        QCOMPARE(names_of(nullptr, rig.tree()), (QStringList{"big.py", "boot.py"}));

        // Too large even in place of the old file: the message alone.
        write_file(local_big, QByteArray(6000, 'n'));
        rig.select_local("big.py");
        QVERIFY(rig.tree()->drop(rig.local(), rig.empty_space()));
        // Boxes add up over the whole test: two from the first copy, then another overwrite
        // question and another message, which makes index 3 the latest.
        QVERIFY(QTest::qWaitFor([&] { return answerer.boxes.size() == 4; }, 10000));
        QVERIFY(
            answerer.boxes[3].text.startsWith("The board's storage is full. This needs 5.9 kB."));
        QVERIFY(answerer.boxes[3].informative.isEmpty());
        QCOMPARE(rig.board.board_file("big.py"), QByteArray(3000, 'n'));
        QVERIFY(rig.tree()->isEnabled());
    }

    void unplugged_while_fetching_leaves_the_local_file_as_it_was()
    {
        FilesRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        QByteArray content = binary_content(32 * 1024);
        // Ten bytes replace ten, so the size stays at 32 KiB. The marker sits halfway through the
        // file, and the board is set to unplug when it sends it.
        content.replace(16 * 1024, 10, "CUT-HERE!!");
        QVERIFY(rig.board.write_board_file("big.bin", content));
        const QString local_big = QDir(rig.workspace()).filePath("big.bin");
        write_file(local_big, "the user's own big.bin");
        // Compared again at the end, so a partly fetched file left in the workspace under another
        // name would show up as an extra entry.
        const QStringList workspace_before = QDir(rig.workspace()).entryList(QDir::Files);
        ModalAnswerer answerer;
        rig.mode().toggle_files();
        QVERIFY(rig.listed());
        QCOMPARE(rig.board.command("on out CUT-HERE unplug"), QString("ok"));

        rig.tree()->setCurrentItem(item_at(rig.tree(), "big.bin"));
        QVERIFY(rig.local()->drop(rig.tree()));
        const QString warning = "There was a problem getting '/big.bin' from the device. Please "
                                "check Tarn's logs for more information.";
        QTRY_VERIFY_WITH_TIMEOUT(answerer.texts().contains(warning), 10000);
        QCOMPARE(answerer.texts().first(), QString("File already exists; overwrite it?"));
        QCOMPARE(file_content(local_big), QByteArray("the user's own big.bin"));
        QCOMPARE(QDir(rig.workspace()).entryList(QDir::Files), workspace_before);
    }
};

TARN_VBOARD_TEST_MAIN(TestFiles)
#include "test_files.moc"
