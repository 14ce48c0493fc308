/*
 * Drives the editor's file commands (open, save, rename, autosave and the checks against the disk)
 * on real files and compares tabs, messages and bytes. Paths put into the scripted window's
 * answers take the place of file dialogs. A MessageRecorder collects the message boxes and holds
 * the button to answer with, so it is created before the command that may show one. Results are
 * read back from disk without going through the editor. Autosave takes two calls, autosave() and
 * then finish_autosave(), before its outcome is checked.
 */
#include "files.h"
#include "fixture.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/status_bar.h"

#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace tarn;

// QtTest runs a slot once for each row of the slot with the same name plus _data, with init() and
// cleanup() around each row, so rows share no tabs.
class TestFileCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;

    // The reference is good only between init() and cleanup(), which destroys the application
    // behind it.
    Editor &editor() { return *app->editor; }
    testing::ScriptedWindow &window() { return app->window; }

    // The name is relative to the application's folder, and a subfolder in it must already exist
    // because QFile creates none. WriteOnly truncates, so a second call with the same name
    // replaces the content in place; that is how tests play another program changing an open file.
    // The file is closed on return, so the bytes are there for the next reader.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = app->dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    // Returns raw bytes with no decoding or line-end translation, so comparisons also catch a
    // changed encoding or a lost NUL.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private slots:
    // Each test starts with one untitled tab, as the editor does.
    void init()
    {
        app = std::make_unique<testing::Application>();
        // Loading a file keeps this tab, so the expected counts include it: one opened file gives
        // 2 tabs.
        app->editor->new_tab();
    }
    void cleanup() { app.reset(); }

    void already_open_through_a_link_or_another_form()
    {
        const QString path = write("blink.py", "x = 1\n");
        QVERIFY(QFile::link(path, app->dir.filePath("link.py")));
        // The folder has to exist, since the system resolves "sub/.." by walking through it.
        QDir().mkpath(app->dir.filePath("sub"));
        editor().direct_load(path);
        // Puts another tab in front, so the last check proves that the existing tab was brought
        // back. The count of 3 is the initial tab, blink.py and this one.
        editor().new_tab();
        testing::MessageRecorder messages;
        editor().direct_load(app->dir.filePath("link.py"));
        editor().direct_load(app->dir.filePath("sub/../blink.py"));
        QCOMPARE(window().tab_count(), 3);
        // The message uses the last part of the path that was asked for: the link's own name
        // first, then blink.py.
        QCOMPARE(messages.texts, QStringList({"The file \"link.py\" is already open.",
                                              "The file \"blink.py\" is already open."}));
        QCOMPARE(window().current_tab()->path, path);
    }

    void deleted_file_does_not_block_a_new_one()
    {
        const QString path = write("gone.py", "a = 1\n");
        editor().direct_load(path);
        // The tab stays open on a path that no longer exists. The new file has the same base name
        // in another folder and must not be taken for the deleted one: 1 untitled tab + 2 files =
        // 3.
        QFile::remove(path);
        QDir().mkpath(app->dir.filePath("other"));
        editor().direct_load(write("other/gone.py", "b = 2\n"));
        QCOMPARE(window().tab_count(), 3);
        QCOMPARE(window().current_tab()->text(), QString("b = 2\n"));
    }

    void which_files_open_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("message");
        // With 2 tabs the file was opened, with 1 only the initial tab is there. An empty message
        // stands for no message, because value(0) of an empty list is an empty string.
        QTest::newRow("upper-case extension") << "MAIN.PY" << 2 << "";
        QTest::newRow("text file refused")
            << "notes.txt" << 1 << "Tarn was not able to open this file";
        QTest::newRow("undecodable bytes")
            << "bad.py" << 1 << "Tarn cannot read the characters in bad.py";
    }

    void which_files_open()
    {
        QFETCH(QString, name);
        QFETCH(int, tabs);
        QFETCH(QString, message);
        // bad.py declares ascii but contains the byte 0xFF, which ASCII does not have, so decoding
        // has to fail. The other rows get plain text and depend on their extension alone.
        const QString path =
            write(name, name == "bad.py" ? QByteArray("# -*- coding: ascii -*-\n\xff\n")
                                         : QByteArray("print(1)\n"));
        testing::MessageRecorder messages;
        editor().direct_load(path);
        QCOMPARE(window().tab_count(), tabs);
        QCOMPARE(messages.texts.value(0), message);
    }

    // Unlike a file that exists but is refused, a path with nothing behind it gives no message.
    void missing_path_opens_nothing_silently()
    {
        testing::MessageRecorder messages;
        editor().direct_load(app->dir.filePath("nowhere.py"));
        QCOMPARE(window().tab_count(), 1);
        QVERIFY(messages.texts.isEmpty());
    }

    void save_refuses_module_names_and_open_files()
    {
        testing::MessageRecorder messages;
        // random is a module of Python's standard library, and a random.py beside a program would
        // be imported in its place.
        window().answers = {app->dir.filePath("random.py")};
        editor().save();
        QCOMPARE(messages.texts.value(0), QString("You cannot use the filename \"random.py\""));
        QVERIFY(messages.informative_texts.value(0).contains("If you use this name"));
        QVERIFY(window().current_tab()->path.isEmpty());

        // Two tabs must never own one file.
        const QString path = write("mine.py", "mine\n");
        editor().direct_load(path);
        editor().new_tab();
        // The link has a different name but leads to the file open in the other tab, so comparing
        // path strings alone would miss the clash.
        QVERIFY(QFile::link(path, app->dir.filePath("alias.py")));
        window().answers = {app->dir.filePath("alias.py")};
        editor().save();
        QCOMPARE(messages.texts.value(1), QString("Could not rename file."));
        QVERIFY(window().current_tab()->path.isEmpty());
        // The refusal has to come before any write: the untitled tab's text must not reach mine.py
        // through the link.
        QCOMPARE(read(path), QByteArray("mine\n"));
    }

    void save_writes_and_clears_modified()
    {
        const QString path = app->dir.filePath("new.py");
        // Saving strips the spaces at the end of the first line and adds the missing final
        // newline, hence the expected bytes "a = 1\nb = 2\n".
        window().current_tab()->setText("a = 1   \nb = 2");
        window().answers = {path};
        editor().save();
        QCOMPARE(read(path), QByteArray("a = 1\nb = 2\n"));
        QVERIFY(!window().current_tab()->isModified());
        QCOMPARE(window().status_bar->currentMessage(), "Saved file: " + path);
        window().answers = {};
        editor().save(); // titled: no dialog
        // Still one request after two saves: only the first, untitled one opened a dialog.
        QCOMPARE(window().asked_folders.size(), 1);
    }

    void rename_appends_extension_and_refuses_open_names()
    {
        const QString path = write("blink.py", "blink\n");
        editor().direct_load(path);
        testing::MessageRecorder messages;
        // The extension is added before the name is checked: "random" becomes random.py and is
        // refused as a module name.
        window().answers = {app->dir.filePath("random")};
        editor().rename_tab();
        QVERIFY(messages.informative_texts.value(0).contains("If you use that name"));

        // "blink" becomes blink.py, the file this very tab has open, which counts as an open name
        // too.
        window().answers = {app->dir.filePath("blink")};
        editor().rename_tab();
        QCOMPARE(messages.texts.value(1), QString("Could not rename file."));
        QCOMPARE(window().current_tab()->path, path);

        window().answers = {app->dir.filePath("blinky")};
        editor().rename_tab();
        QCOMPARE(window().current_tab()->path, app->dir.filePath("blinky.py"));
        QCOMPARE(read(app->dir.filePath("blinky.py")), QByteArray("blink\n"));
        // The old file stays: renaming writes the text under the new name and moves the tab there.
        QCOMPARE(read(path), QByteArray("blink\n"));
    }

    // The dialog asked about "notes"; the file written is notes.py, so
    // replacing it is asked again.
    void rename_to_a_bare_name_asks_before_replacing()
    {
        const QString existing = write("notes.py", "kept\n");
        // The tab is untitled, so rename gives it its first file.
        window().current_tab()->setText("new\n");
        testing::MessageRecorder messages;
        messages.answer = QMessageBox::Cancel;
        window().answers = {app->dir.filePath("notes")};
        editor().rename_tab();
        QCOMPARE(
            messages.texts,
            QStringList{"A file named \"notes.py\" already exists. Do you want to replace it?"});
        QCOMPARE(read(existing), QByteArray("kept\n"));
        QCOMPARE(window().current_tab()->path, QString());

        messages.answer = QMessageBox::Ok;
        window().answers = {app->dir.filePath("notes")};
        editor().rename_tab();
        // The list keeps growing across both attempts: one question cancelled, one accepted.
        QCOMPARE(messages.texts.size(), 2);
        QCOMPARE(read(existing), QByteArray("new\n"));
        QCOMPARE(window().current_tab()->path, existing);
    }

    // A full disk: each Save says so and leaves the file whole, the failed
    // write is never taken for a change on disk, Overwrite after a real one
    // keeps the other program's file whole too, and with room Save works.
    void full_disk_keeps_the_file_whole_data()
    {
        QTest::addColumn<bool>("hard_link");
        QTest::newRow("replaced by a new file") << false;
        // Putting a new file in place of the old one would leave the second name on the old
        // content, so this row covers the other way of writing.
        QTest::newRow("hard link, rewritten in place") << true;
    }

    void full_disk_keeps_the_file_whole()
    {
        QFETCH(bool, hard_link);
        const QString path = write("big.py", "small\n");
        if (hard_link)
            QVERIFY(::link(QFile::encodeName(path).constData(),
                           QFile::encodeName(app->dir.filePath("other.py")).constData()) == 0);
        editor().direct_load(path);
        // 5000 characters plus the final newline added on saving make 5001 bytes, well over the
        // limit of 1000 set below.
        window().current_tab()->setText(QString(5000, 'x'));
        testing::MessageRecorder messages;
        messages.answer = QMessageBox::Save;
        // The second round repeats the first to show that a failed save does not raise the
        // "changed on disk" question. In the third the file really differs, so the question comes,
        // Save is answered, and the write fails again.
        for (const QByteArray &on_disk :
             {QByteArray("small\n"), QByteArray("small\n"), QByteArray("changed elsewhere\n")}) {
            if (on_disk.startsWith("changed")) {
                QFile file(path);
                // Truncating in place keeps the same file behind both names in the hard-link row.
                QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
                file.write(on_disk);
            }
            // Set after the other program's write and lifted at the end of each round, so the save
            // after the loop has room.
            const testing::FileSizeLimit limit(1000);
            editor().save();
            QCOMPARE(messages.texts.last(), QString("Could not save file (disk problem)"));
            QCOMPARE(read(path), on_disk);
        }
        QCOMPARE(messages.texts.filter("changed on disk").size(), 1);
        // The other program's file is still there: Save asks again.
        editor().save();
        QCOMPARE(read(path).size(), 5001);
        QCOMPARE(messages.texts.filter("changed on disk").size(), 2);
        QVERIFY(!window().current_tab()->isModified());
    }

    void name_errors_are_said_plainly()
    {
        window().current_tab()->setText("x = 1\n");
        testing::MessageRecorder messages;
        // 253 letters and ".py" make 256 bytes, one more than the 255 that Linux file systems
        // commonly allow for a name.
        window().answers = {app->dir.filePath(QString(253, 'n') + ".py")};
        editor().save();
        QCOMPARE(messages.texts, QStringList{"Could not save file (name too long)"});
        QCOMPARE(window().current_tab()->path, QString());
        QVERIFY(window().current_tab()->isModified());
    }

    void reload_and_name_failures_are_said()
    {
        const QString path = write("enc.py", "a = 1\n");
        editor().direct_load(path);
        window().current_tab()->setText("mine\n");
        // A lone 0xE9 before a newline is not valid UTF-8, and the file declares no other
        // encoding.
        write("enc.py", "caf\xE9\n");
        testing::MessageRecorder messages;
        // Discard asks for the version on disk. That cannot be decoded, so a second message
        // follows the question and the tab must keep its own text.
        messages.answer = QMessageBox::Discard;
        editor().save();
        QCOMPARE(messages.texts.size(), 2);
        QCOMPARE(messages.texts[1], QString("Tarn cannot read the characters in enc.py"));
        QCOMPARE(window().current_tab()->text(), QString("mine\n"));

        // The name is built from bytes because 0xE9 alone is not UTF-8 and a QString cannot carry
        // it.
        const QByteArray name = QFile::encodeName(app->dir.path()) + "/caf\xE9.py";
        QFile file;
        QVERIFY(file.open(::open(name.constData(), O_CREAT | O_WRONLY, 0644), QIODevice::WriteOnly,
                          QFileDevice::AutoCloseHandle));
        file.close();
        // Decoding turns the bad byte into U+FFFD, so the path no longer leads to the file just
        // created. This must be reported, not passed over like a missing path.
        editor().direct_load(QFile::decodeName(name));
        QCOMPARE(messages.texts.value(2), QString("Tarn cannot open caf\uFFFD.py"));
    }

    void autosave_retries_and_skips_untitled()
    {
        const QString folder = app->dir.filePath("stick");
        QDir().mkpath(folder);
        editor().direct_load(write("stick/kept.py", "old\n"));
        EditorPane *tab = window().current_tab();
        tab->setText("new\n");
        // The first widget is the untitled tab from init(); it has no path for autosave to write
        // to.
        window().widgets().first()->setText("untitled text\n");

        // The stick is pulled out: the folder has gone, which is said once.
        QVERIFY(QDir().rename(folder, folder + ".out"));
        testing::MessageRecorder messages;
        editor().autosave();
        editor().finish_autosave();
        // A second failure for the same reason must add no second message.
        editor().autosave();
        editor().finish_autosave();
        QVERIFY(tab->isModified());
        QCOMPARE(messages.texts, QStringList{"Could not save file (folder missing)"});
        QVERIFY(messages.informative_texts.value(0).contains(folder + " no longer exists"));

        QVERIFY(QDir().rename(folder + ".out", folder));
        // Nothing was edited in between: the tab is still modified, and that alone makes autosave
        // try again.
        editor().autosave();
        editor().finish_autosave();
        QVERIFY(!tab->isModified());
        QCOMPARE(read(folder + "/kept.py"), QByteArray("new\n"));
        QVERIFY(window().widgets().first()->isModified());
        // No temporary file may be left beside the saved one.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"kept.py"});
        QCOMPARE(messages.texts.size(), 1);
    }

    void save_in_a_deleted_folder_says_so()
    {
        const QString folder = app->dir.filePath("gone");
        editor().direct_load(write("gone.py", ""));
        QDir().mkpath(folder);
        editor().direct_load(write("gone/a.py", "a\n"));
        window().current_tab()->setText("b\n");
        // Takes the file along with its folder, so Save has no place to write.
        QDir(folder).removeRecursively();
        testing::MessageRecorder messages;
        editor().save();
        QCOMPARE(messages.texts, QStringList{"Could not save file (folder missing)"});
        QVERIFY(window().current_tab()->is_unsaved());
    }

    // Every byte of a file reaches its tab and comes back on save.
    void nul_bytes_survive_open_edit_save_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("NUL inside a line") << QByteArray("a = 1  # x\0y\nb = 2\nc = 3\n", 24);
        // The length is given because a plain C string would end at the first NUL: six bytes of
        // text and newline, plus the NUL, make 7.
        QTest::newRow("NUL at the end") << QByteArray("a = 1\n\0", 7);
        // Here 0xE9 must come back as the same single byte, not as the two bytes UTF-8 would use.
        QTest::newRow("NUL in a latin-1 file")
            << QByteArray("# coding: latin-1\nx = '\xE9\0'\n", 27);
    }

    void nul_bytes_survive_open_edit_save()
    {
        QFETCH(QByteArray, content);
        const QString path = write("nul.py", content);
        editor().direct_load(path);
        EditorPane *tab = window().current_tab();
        tab->append("d = 4\n");
        editor().save();
        QCOMPARE(read(path), content + "d = 4\n");
        // With nothing edited since the save, autosave must leave the bytes as they are.
        editor().autosave();
        editor().finish_autosave();
        QCOMPARE(read(path), content + "d = 4\n");
    }

    // What another program does to an open file.
    void changes_on_disk()
    {
        const QString path = write("shared.py", "one\ntwo\nthree\n");
        editor().direct_load(path);
        EditorPane *tab = window().current_tab();
        // Positions count from zero, so this is the line "three".
        tab->setCursorPosition(2, 1);

        // An unmodified tab follows its file, the caret staying on its line.
        write("shared.py", "one\ntwo\nthree\nfour\n");
        // Runs the event loop until the change is noticed and the tab reloaded, for at most 20
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(tab->text(), QString("one\ntwo\nthree\nfour\n"), 20000);
        int line = 0, index = 0;
        tab->getCursorPosition(&line, &index);
        QCOMPARE(line, 2);
        QVERIFY(!tab->is_unsaved());

        // A modified one keeps its text; autosave leaves the file alone and
        // says so, and Save asks, Cancel first.
        tab->setText("mine\n");
        write("shared.py", "theirs\n");
        // Checks the file at once instead of waiting for the change to be noticed.
        editor().check_disk(path);
        editor().autosave();
        editor().finish_autosave();
        QCOMPARE(read(path), QByteArray("theirs\n"));
        QVERIFY(window().status_bar->currentMessage().contains("changed on disk"));
        testing::MessageRecorder messages;
        messages.answer = QMessageBox::Cancel;
        editor().save();
        QCOMPARE(read(path), QByteArray("theirs\n"));
        QCOMPARE(messages.texts.value(0),
                 QString("The file \"shared.py\" has changed on disk since Tarn last read or "
                         "saved it."));
        messages.answer = QMessageBox::Save;
        editor().save();
        QCOMPARE(read(path), QByteArray("mine\n"));
        QVERIFY(!tab->is_unsaved());

        tab->setText("mine again\n");
        write("shared.py", "theirs again\n");
        // Discard drops the tab's text and loads the file. With Cancel and Save before it, that
        // makes three questions.
        messages.answer = QMessageBox::Discard;
        editor().save();
        QCOMPARE(tab->text(), QString("theirs again\n"));
        QVERIFY(!tab->is_unsaved());
        QCOMPARE(messages.texts.size(), 3);

        // The same bytes written again are no change.
        tab->setText("edited\n");
        // These are the bytes the tab last read, so content decides and not the time of writing.
        // The recorder still answers Discard, so a needless question would also cost the edit.
        write("shared.py", "theirs again\n");
        editor().save();
        QCOMPARE(read(path), QByteArray("edited\n"));
        QCOMPARE(messages.texts.size(), 3);

        // A file deleted elsewhere leaves its tab unsaved, so closing asks.
        QFile::remove(path);
        QTRY_VERIFY_WITH_TIMEOUT(tab->is_unsaved(), 20000);
        QVERIFY(window().modified());
        // Autosave must not bring back a file someone deleted; only an explicit Save writes it
        // again.
        editor().autosave();
        editor().finish_autosave();
        QVERIFY(!QFile::exists(path));
        QVERIFY(window().status_bar->currentMessage().contains("was removed from the disk"));
        editor().save();
        QCOMPARE(read(path), QByteArray("edited\n"));
        QVERIFY(!tab->is_unsaved());
    }

    // Two windows on one file, as two runs of the editor had them: the
    // stale one never writes over what the other saved.
    void second_window_with_stale_text_does_not_overwrite()
    {
        const QString path = write("a.py", "start\n");
        editor().direct_load(path);
        EditorPane *first = window().current_tab();
        // A second application with its own editor, sharing nothing with the first here but the
        // file.
        testing::Application other;
        other.editor->direct_load(path);
        EditorPane *second = other.window.current_tab();

        second->setText("typed in window 2\n");
        other.editor->autosave();
        other.editor->finish_autosave();
        QCOMPARE(read(path), QByteArray("typed in window 2\n"));
        // Window 1 still holds a text based on "start", so writing it would lose what window 2
        // saved.
        first->setText("stale text of window 1\n");
        editor().check_disk(path);
        editor().autosave();
        editor().finish_autosave();
        QCOMPARE(read(path), QByteArray("typed in window 2\n"));
        QVERIFY(first->is_unsaved());
    }

    void untitled_rename_starts_in_the_workspace()
    {
        editor().rename_tab();
        // No answer is queued; what counts is the folder the dialog was to start in.
        QCOMPARE(window().asked_folders, QStringList{app->workspace()});
    }

    void load_remembers_folder_until_mode_change()
    {
        const QString path = write("sub/one.py", "");
        QDir().mkpath(app->dir.filePath("sub"));
        write("sub/one.py", "1\n");
        window().answers = {path};
        editor().load();
        QCOMPARE(editor().current_path, app->dir.filePath("sub"));
        QCOMPARE(editor().get_dialog_directory(), app->dir.filePath("sub"));
        // The folder is still expected while one.py is the current tab; with an untitled tab in
        // front, the workspace comes back.
        editor().change_mode("vornel");
        QCOMPARE(editor().get_dialog_directory(), app->dir.filePath("sub"));
        editor().new_tab();
        QCOMPARE(editor().get_dialog_directory(), app->workspace());
    }
};

// Creates the QApplication that the editor's widgets need, then runs the private slots.
QTEST_MAIN(TestFileCommands)
#include "test_file_commands.moc"
