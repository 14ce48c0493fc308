// The Check and Tidy commands from the button to the editor pane, with the
// real tools, and what the user sees when Python or a tool is missing.

#include "fixture.h"
#include "interface/button_bar.h"
#include "interface/editor_pane.h"
#include "interface/status_bar.h"
#include "log.h"
#include "logic/python_tools.h"
#include "resources.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace tarn;

namespace {

// The exact sentences a clean check may put in the status bar. Tests look for the whole status
// text in this list, so a reworded or added message must be entered here too.
const QStringList CLEAN_MESSAGES{"Good job! No problems found.",
                                 "Hurrah! Checker turned up no problems.",
                                 "Nice one! Zero problems detected.",
                                 "Well done! No problems here.", "Awesome! Zero problems found."};

// What expect_box read from a message box. Both strings stay empty if no box was there when the
// timer fired, so a comparison with the expected text then fails.
struct Box
{
    QString text;
    QString informative;
};

// Reads and closes the next modal box once it shows.
std::shared_ptr<Box> expect_box()
{
    // Shared between the caller and the timer's lambda, which runs later. The box blocks the
    // command in its own event loop, so a test must call expect_box before the command. The zero
    // timer fires in the first event loop that runs after that, which has to be the box's.
    auto seen = std::make_shared<Box>();
    QTimer::singleShot(0, [seen] {
        // A failed check here leaves just the lambda, before the null pointer is used, and the
        // test goes on with empty strings.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen->text = box->text();
        seen->informative = box->informativeText();
        // Ends the box's event loop, so that the command under test can return.
        box->accept();
    });
    return seen;
}

// Icons have no equality of their own, so the tests compare the pixels that they draw at 24 by 24.
QImage image_of(const QIcon &icon)
{
    return icon.pixmap(24).toImage();
}

// Sets PATH for the scope of one test.
class PathOverride
{
public:
    // The old value is saved in the initializer, before the body overwrites it.
    explicit PathOverride(const QByteArray &path) : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", path);
    }
    // A failed QCOMPARE returns from the test at once. Restoring in the destructor keeps the
    // changed PATH from reaching the next test even then.
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// Writes a shell script that runs the system's Python with -S. This skips the site module, so the
// distribution's package folder is not searched, while the standard library still imports. The
// folder of `path` must exist already.
void write_python_without_packages(const QString &path)
{
    QFile wrapper(path);
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    // Both programs are given by absolute path, so the script works even where PATH holds nothing
    // but its own folder. With exec, Python takes over the shell's process, and a signal to that
    // process id reaches Python itself.
    wrapper.write("#!/bin/sh\nexec /usr/bin/python3 -S \"$@\"\n");
    wrapper.close();
    // A newly written file is not executable, and a search of PATH would pass it over.
    wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeUser);
}

// A Python with the system's packages except `hidden` ("pyflakes",
// "pycodestyle", "black"), as a Python where only some tools are installed.
void write_python_without(const QString &folder, const QStringList &hidden)
{
    const QDir packages("/usr/lib/python3/dist-packages");
    const QDir site(folder + "/site");
    // Creates `folder` as well as "site" in it, so callers may name a folder that does not exist
    // yet. The wrapper further down is written into the same folder.
    QVERIFY(site.mkpath("."));
    for (const QString &entry : packages.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // Cuts the entry at its first dot, then at its first dash: "pycodestyle.py" gives
        // "pycodestyle", and "black-1.0.dist-info" gives "black-1", then "black". Hiding a tool
        // thus hides its metadata folder too.
        const QString name = entry.section('.', 0, 0).section('-', 0, 0);
        if (!hidden.contains(name))
            QVERIFY(QFile::link(packages.filePath(entry), site.filePath(entry)));
    }
    QFile wrapper(folder + "/python3");
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    // With -S the system's package folder stays out, and PYTHONPATH puts the folder of links in
    // its place. The single quotes keep a path with spaces in one piece.
    wrapper.write("#!/bin/sh\nPYTHONPATH='" + site.path().toUtf8() +
                  "' exec /usr/bin/python3 -S \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeUser);
}

// A file that cannot be opened reads as empty text, so a test can poll for a file that another
// process has yet to create.
QString log_text(const QString &path)
{
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

// Tests of Check and Tidy on a whole application, which init() builds anew for each test. Most
// open a tab, run a command of the editor and read the outcome from the pane's notes and markers,
// the status bar, the button's image or a message box. Tests that change PATH do so after the
// application exists. The last two drive a PythonTools object of their own. The system needs
// /usr/bin/python3 with pyflakes, pycodestyle and black.
class TestCheckCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;

    // Valid between init() and cleanup(), as is editor(): both refer into `app`.
    Window &window() { return app->window; }
    Editor &editor() { return *app->editor; }

    // The text is handed over directly, so no file has to exist at `path`. The name still matters:
    // ".py" tabs are checked and tidied, ".txt" tabs are left alone, and an empty path makes an
    // untitled tab.
    EditorPane *open(const QString &path, const QString &text)
    {
        return window().add_tab(path, text, {}, "\n");
    }

    QImage check_button_image() { return image_of(window().button_bar->slot_map["check"]->icon()); }

    // An empty text means that no message shows; it compares equal to a null QString.
    QString status() { return window().status_bar->currentMessage(); }

    // Counts lines with a note, not findings: several findings on one line count once.
    int annotated_lines(EditorPane *pane)
    {
        int count = 0;
        for (int line = 0; line < pane->lines(); ++line)
            count += !pane->annotation(line).isEmpty();
        return count;
    }

private slots:
    // A fresh window for each test, so no findings, undo steps or icon carry over from the one
    // before.
    void init()
    {
        app = std::make_unique<testing::Application>();
        // Wide enough for every note on one line (narrower windows break them).
        app->window.resize(1600, 900);
    }
    void cleanup() { app.reset(); }

    void text_tab_is_left_alone()
    {
        // In a Python tab this text would give two findings, an unused import and a missing space,
        // so silence shows that the tab was passed over.
        EditorPane *pane = open("/tmp/notes.txt", "import os\nx=1\n");
        window().status_bar->clearMessage();
        // Taken before the press, since the test wants the button unchanged rather than showing a
        // particular icon.
        const QImage icon = check_button_image();
        editor().check_code();
        QVERIFY(!pane->has_annotations);
        QCOMPARE(annotated_lines(pane), 0);
        QCOMPARE(status(), QString());
        QCOMPARE(check_button_image(), icon);
    }

    void clean_file_praises_and_checks_again()
    {
        EditorPane *pane = open("/tmp/clean.py", "x = 1\nprint(x)\n");
        // A clean check leaves no annotations, so the second press checks again instead of
        // clearing, unlike the second press after findings.
        for (int press = 0; press < 2; ++press) {
            // Without this, the praise from the first press could pass for that of the second.
            window().status_bar->clearMessage();
            editor().check_code();
            QVERIFY2(CLEAN_MESSAGES.contains(status()), qPrintable(status()));
            QCOMPARE(check_button_image(), image_of(load_icon("check-good.png")));
            QVERIFY(!pane->has_annotations);
        }
        // The button shows its own icon again after half a second.
        QTRY_COMPARE(check_button_image(), image_of(load_icon("check.png")));
    }

    void findings_show_and_the_next_press_clears_them()
    {
        EditorPane *pane = open("/tmp/findings.py", "import os\nx=1\n\n\n\ny = 2\n");
        window().status_bar->clearMessage();
        editor().check_code();
        QVERIFY(pane->has_annotations);
        QCOMPARE(check_button_image(), image_of(load_icon("check-bad.png")));
        QCOMPARE(status(), QString());
        QCOMPARE(pane->annotation(0), QString("\u2191 'os' imported but unused"));
        QCOMPARE(pane->annotation(1), QString("\u2191 Missing whitespace around operator"));
        QCOMPARE(pane->annotation(5), QString("\u2191 Too many blank lines (3) above this line"));
        QCOMPARE(pane->markers("error").size(), size_t(1));
        QCOMPARE(pane->markers("style").size(), size_t(2));
        // "x=1" at column 1: squiggles under "x" and "=".
        const long squiggled = pane->positionFromLineIndex(1, 1);
        QCOMPARE(pane->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                     EditorPane::STYLE_INDICATOR, squiggled),
                 1L);

        // Had the checkers run again, their findings would be back.
        editor().check_code();
        QVERIFY(!pane->has_annotations);
        // Goes through the whole text, so a squiggle left anywhere would show.
        for (int position = 0; position < pane->length(); ++position)
            QCOMPARE(pane->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                         EditorPane::STYLE_INDICATOR, position),
                     0L);
        QCOMPARE(annotated_lines(pane), 0);
        QVERIFY(pane->markers("error").empty());
        QVERIFY(pane->markers("style").empty());
        // Clearing the findings is not a clean check, so no praise appears.
        QCOMPARE(status(), QString());
    }

    void untitled_tab_is_checked_as_untitled()
    {
        // 3000 nested minus signs are too deep for Python's parser, which makes pyflakes report a
        // problem with the source as a whole. The empty path has to turn into the name "untitled"
        // in the record.
        EditorPane *pane = open(QString(), "x = " + QString(3000, '-') + "1\n");
        editor().check_code();
        QCOMPARE(pane->markers("error").at(0).front().filename, QString("untitled"));
        QVERIFY(pane->annotation(0).startsWith("\u2191 problem decoding source\n"));
    }

    // pyflakes parses this text but fails while walking it.
    void source_checker_failure_shows_on_line_0_and_the_style_check_runs()
    {
        EditorPane *pane = open("/tmp/deep.py", "y=2\nx = " + QString(600, '-') + "1\n");
        const testing::MessageRecorder boxes;
        editor().check_code();
        // The failure is shown as a note in the pane, not in a message box.
        QCOMPARE(boxes.texts, QStringList());
        const CheckRecord &failure = pane->markers("error").at(0).front();
        QVERIFY2(failure.message.startsWith("RecursionError"), qPrintable(failure.message));
        QCOMPARE(failure.filename, QString("/tmp/deep.py"));
        QCOMPARE(pane->markers("style").at(0).front().message,
                 QString("Missing whitespace around operator"));
        QCOMPARE(pane->markers("style").at(1).front().code, QString("E501"));
    }

    void syntax_error_and_style_findings_both_show()
    {
        EditorPane *pane = open("/tmp/broken.py", "x = 1\ny=2\nprint(x y)\n");
        editor().check_code();
        // Columns count from 0: "print(" fills 0 to 5, so the error points at the "x" in column 6.
        QCOMPARE(pane->markers("error").at(2).front().column, 6);
        QCOMPARE(pane->annotation(2), QString("\u2191 Syntax error. Python cannot understand "
                                              "this line. Check for missing characters!"));
        QCOMPARE(pane->annotation(1), QString("\u2191 Missing whitespace around operator"));
    }

    // A bracket left open: the error is the one note from its line on (no
    // style notes that only echo it, no tokenizer error); the style notes
    // above it stay.
    void syntax_error_stands_alone_from_its_line_on()
    {
        EditorPane *pane =
            open("/tmp/open.py", "x = 1\ny=2\nprint(x\nz=3\nfor i in range(3):\n    print(i)\n");
        editor().check_code();
        QCOMPARE(pane->annotation(1), QString("\u2191 Missing whitespace around operator"));
        QCOMPARE(pane->annotation(2), QString("\u2191 Syntax error. Python cannot understand "
                                              "this line. Check for missing characters!"));
        for (int line = 3; line < pane->lines(); ++line)
            QCOMPARE(pane->annotation(line), QString());
        QCOMPARE(pane->markers("style").size(), size_t(1));
    }

    // A text that its coding declaration cannot encode: the source findings
    // still show, and the style check explains why it did not run.
    void unencodable_text_keeps_the_source_check()
    {
        // Latin-1 has no euro sign, so the text cannot be encoded as its first line declares.
        EditorPane *pane = open("/tmp/latin.py", "# coding: latin-1\nimport os\nx = '\u20ac'\n");
        const auto box = expect_box();
        editor().check_code();
        QCOMPARE(box->text, QString("Could not check the style (encoding problem)"));
        QVERIFY(box->informative.startsWith("Unable to convert all the characters."));
        // The box about the style check must not cost the user the findings of the source check.
        QCOMPARE(pane->annotation(1), QString("\u2191 'os' imported but unused"));
        QVERIFY(pane->has_annotations);
    }

    void tidy_replaces_the_text_in_one_undo_step()
    {
        const QString untidy = "x=[1,2,  3]\ndef f( a ):\n  return a\n";
        EditorPane *pane = open("/tmp/tidy.py", untidy);
        editor().tidy_code();
        QCOMPARE(pane->text(), QString("x = [1, 2, 3]\n\n\ndef f(a):\n    return a\n"));
        QCOMPARE(status(), QString("Successfully cleaned the code. Use CTRL-Z to undo."));
        QVERIFY(pane->isModified());
        // One undo has to bring back the old text, the unmodified state and an empty undo history.
        // A replacement made of several steps would fail at least one of these.
        pane->undo();
        QCOMPARE(pane->text(), untidy);
        QVERIFY(!pane->isModified());
        QVERIFY(!pane->isUndoAvailable());
    }

    // Tidy replaces the text that the findings were about: they go, the next
    // press of Check checks the new text, and the caret keeps its line.
    void check_after_tidy()
    {
        EditorPane *pane = open("/tmp/tidy.py", "import os\nx=[1,2,  3]\ny=x\nz=y\n");
        editor().check_code();
        QVERIFY(pane->has_annotations);
        pane->setCursorPosition(2, 3);
        editor().tidy_code();
        QCOMPARE(pane->text(), QString("import os\n\nx = [1, 2, 3]\ny = x\nz = y\n"));
        // The notes and the flag must go together: with has_annotations still set, the next press
        // of Check would clear instead of checking.
        QCOMPARE(annotated_lines(pane), 0);
        int line, index;
        pane->getCursorPosition(&line, &index);
        QCOMPARE(line, 2);
        editor().check_code();
        QVERIFY(pane->has_annotations);
        QCOMPARE(pane->annotation(0), QString("\u2191 'os' imported but unused"));
        // Tidying removed the style findings, so the unused import is the one note left.
        QCOMPARE(annotated_lines(pane), 1);
    }

    // Supplies the rows for the test of the same name without "_data"; QtTest runs that test once
    // per row, with init() and cleanup() around each run.
    void tidy_of_broken_code_warns_and_changes_nothing_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("unclosed bracket") << QString("x = (1,\ny=2\n");
        // Tidy sees the whole text: a NUL does not cut off what follows it.
        QTest::newRow("NUL in a comment") << QString::fromUtf8("x=1  # a\0b\ny=2\n", 16);
    }

    void tidy_of_broken_code_warns_and_changes_nothing()
    {
        QFETCH(QString, broken);
        EditorPane *pane = open("/tmp/broken.py", broken);
        const auto box = expect_box();
        editor().tidy_code();
        QCOMPARE(box->text, QString("Your code contains problems."));
        QCOMPARE(box->informative,
                 QString("These must be fixed before tidying will work. Please use the "
                         "'Check' button to highlight these problems."));
        // Compares the entire text, including what follows a NUL.
        QCOMPARE(pane->document_text(), broken);
        QVERIFY(!pane->isModified());
    }

    void tidy_leaves_text_tabs_alone()
    {
        // In a Python tab Tidy would turn this into "x = 1".
        EditorPane *pane = open("/tmp/notes.txt", "x=1\n");
        editor().tidy_code();
        QCOMPARE(pane->text(), QString("x=1\n"));
    }

    void helper_killed_between_two_checks()
    {
        EditorPane *pane = open("/tmp/clean.py", "x = 1\n");
        editor().check_code();
        const qint64 first = editor().python_tools().process_id();
        // An id above 0 means that a helper is running.
        QVERIFY(first > 0);

        // Killed, and pressed again before the window noticed.
        ::kill(pid_t(first), SIGKILL);
        // Sleeps without running the event loop: the process has time to die, but the window
        // cannot hear of it. QTest::qWait would deliver the news and test the other case.
        QTest::qSleep(100);
        window().status_bar->clearMessage();
        editor().check_code();
        QVERIFY2(CLEAN_MESSAGES.contains(status()), qPrintable(status()));
        const qint64 second = editor().python_tools().process_id();
        // A new id shows that the press itself replaced the dead helper and still got its answer.
        QVERIFY(second > 0 && second != first);

        // Killed while idle: a new helper is ready before the next press.
        ::kill(pid_t(second), SIGKILL);
        // Waits with the event loop running, so here the window does notice the death. Both
        // conditions are needed, as the id may for a while still be the old one or be 0.
        QTRY_VERIFY(editor().python_tools().process_id() > 0 &&
                    editor().python_tools().process_id() != second);
        // A text with a finding, so that the annotations must come from the new helper's answer.
        pane->setText("import os\n");
        editor().check_code();
        QVERIFY(pane->has_annotations);
    }

    void missing_python_is_explained_and_the_next_press_tries_again()
    {
        EditorPane *pane = open("/tmp/clean.py", "x = 1\n");
        {
            // An empty folder as the whole PATH means that no python3 can be found. The block ends
            // before the last check, which puts the old PATH back.
            QTemporaryDir empty;
            const PathOverride path(empty.path().toLocal8Bit());
            for (void (Editor::*command)() : {&Editor::check_code, &Editor::tidy_code}) {
                window().status_bar->clearMessage();
                // Armed again for each command, because one call closes one box.
                const auto box = expect_box();
                (editor().*command)();
                QCOMPARE(box->text, QString("Python 3 is missing."));
                QVERIFY2(box->informative.contains(
                             "sudo apt install python3 python3-pyflakes python3-pycodestyle "
                             "black"),
                         qPrintable(box->informative));
                QVERIFY(!pane->has_annotations);
                QCOMPARE(status(), QString());
                QCOMPARE(pane->text(), QString("x = 1\n"));
            }
        }
        // The earlier failure must not be remembered: with PATH restored, the same application
        // finds Python.
        editor().check_code();
        QVERIFY2(CLEAN_MESSAGES.contains(status()), qPrintable(status()));
    }

    // A Python without Debian's packages (started without its site folders),
    // alone on the path.
    void missing_tool_names_the_package_to_install()
    {
        QTemporaryDir folder;
        write_python_without_packages(folder.filePath("python3"));
        const PathOverride path(folder.path().toLocal8Bit());

        EditorPane *pane = open("/tmp/clean.py", "x=1\n");
        auto box = expect_box();
        editor().check_code();
        // This Python lacks pycodestyle as well, but the box names pyflakes.
        QCOMPARE(box->text, QString("The Python tool pyflakes is not installed."));
        QVERIFY2(box->informative.contains("sudo apt install python3-pyflakes"),
                 qPrintable(box->informative));
        QVERIFY(!pane->has_annotations);

        box = expect_box();
        editor().tidy_code();
        QCOMPARE(box->text, QString("The Python tool black is not installed."));
        QVERIFY2(box->informative.contains("sudo apt install black"), qPrintable(box->informative));
        QCOMPARE(pane->text(), QString("x=1\n"));
    }

    // As a version manager's python3 often comes first on the path.
    void python_without_the_tools_gives_way_to_one_with_them()
    {
        QTemporaryDir folder;
        write_python_without_packages(folder.filePath("python3"));
        // The Python without tools comes first, and the system's own follows, so taking the first
        // python3 on PATH would end in a message box.
        const PathOverride path(folder.path().toLocal8Bit() + ":/usr/bin:/bin");
        open("/tmp/clean.py", "x = 1\n");
        const testing::MessageRecorder boxes;
        editor().check_code();
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY2(CLEAN_MESSAGES.contains(status()), qPrintable(status()));
    }

    // Neither Python has all three tools: each command moves the helper to
    // the Python with the tools that it needs, and a helper ended on purpose
    // is no death worth a warning.
    void each_command_finds_the_python_with_its_tools()
    {
        QTemporaryDir folder;
        // Opening a file for writing does not create its folder, so "none" is made by hand;
        // write_python_without makes its own folders.
        QVERIFY(QDir(folder.path()).mkdir("none"));
        write_python_without_packages(folder.filePath("none/python3"));
        write_python_without(folder.filePath("check"), {"black"});
        write_python_without(folder.filePath("tidy"), {"pyflakes", "pycodestyle"});
        const PathOverride path(
            QStringList{folder.filePath("none"), folder.filePath("check"), folder.filePath("tidy")}
                .join(':')
                .toLocal8Bit());
        // The log is the test's evidence of what the helper did between commands, since nothing of
        // it shows in the window.
        tarn::log::attach_file(folder.filePath("tarn.log"));

        EditorPane *pane = open("/tmp/clean.py", "x=1\n");
        const testing::MessageRecorder boxes;
        // Check needs the Python in "check" and Tidy the one in "tidy", so the second round also
        // makes the helper move back.
        for (int round = 0; round < 2; ++round) {
            editor().check_code();
            QCOMPARE(pane->markers("style").size(), size_t(1));
            pane->has_annotations = false;
            editor().tidy_code();
            QCOMPARE(pane->text(), QString("x = 1\n"));
            // Brings back the missing spaces, so that the next round has something to find and to
            // tidy.
            pane->setText("x=1\n");
        }
        // Done before the log is read and before the temporary folder that holds it is deleted.
        tarn::log::detach_file();
        QCOMPARE(boxes.texts, QStringList());
        const QString log = log_text(folder.filePath("tarn.log"));
        QVERIFY(log.contains("the helper moves to " + folder.filePath("tidy/python3")));
        QVERIFY2(!log.contains("helper ended"), qPrintable(log));
    }

    // The Python with the most tools lacks black: Tidy names black there.
    void missing_tool_is_named_for_the_best_python()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("none"));
        write_python_without_packages(folder.filePath("none/python3"));
        // This Python has two of the three tools and the one in "none" has none, so it is the best
        // one although it comes second.
        write_python_without(folder.filePath("check"), {"black"});
        const PathOverride path(
            QStringList{folder.filePath("none"), folder.filePath("check")}.join(':').toLocal8Bit());

        EditorPane *pane = open("/tmp/clean.py", "x = 1\n");
        const testing::MessageRecorder boxes;
        editor().check_code();
        QVERIFY2(CLEAN_MESSAGES.contains(status()), qPrintable(status()));
        editor().tidy_code();
        QCOMPARE(boxes.texts, QStringList{"The Python tool black is not installed."});
        // The advice has to name the interpreter too, as installing black for another Python would
        // not help this one.
        QVERIFY2(boxes.informative_texts.front().contains("sudo apt install black") &&
                     boxes.informative_texts.front().contains(folder.filePath("check/python3")),
                 qPrintable(boxes.informative_texts.front()));
        QVERIFY(!pane->isModified());
    }

    // Found in the background after start, so that the first press does not
    // pay for looking.
    void helper_starts_in_the_python_with_the_tools()
    {
        QTemporaryDir folder;
        write_python_without_packages(folder.filePath("python3"));
        const PathOverride path(folder.path().toLocal8Bit() + ":/usr/bin:/bin");
        PythonTools tools;
        tools.start();
        // No event loop has run since start(), so the search has not yet given a result. The wait
        // on the next line lets it finish.
        QCOMPARE(tools.interpreter(), QString());
        QTRY_VERIFY(tools.process_id() > 0);
        // The wrapper comes first on PATH but lacks the tools, so it is passed over.
        QCOMPARE(tools.interpreter(), QString("/usr/bin/python3"));
    }

    void helper_that_dies_before_answering_is_restarted_once()
    {
        PythonTools tools;
        tools.start();
        QTRY_VERIFY(tools.process_id() > 0);
        const qint64 first = tools.process_id();
        ::kill(pid_t(first), SIGKILL);
        // The restart has to come without any command being given, while the event loop runs.
        QTRY_VERIFY(tools.process_id() > 0 && tools.process_id() != first);

        // A Python that ends at once is started twice, not over and over.
        QTemporaryDir folder;
        QFile python(folder.filePath("python3"));
        QVERIFY(python.open(QIODevice::WriteOnly));
        // Leaves one line in "starts" each time it is run, except when its first argument is -c,
        // so such short probes do not count. It then exits with 1 in either case. The test and
        // echo commands are built into the shell, so the script needs nothing from PATH.
        python.write("#!/bin/sh\n[ \"$1\" = -c ] || echo started >> '" +
                     folder.filePath("starts").toUtf8() + "'\nexit 1\n");
        python.close();
        python.setPermissions(python.permissions() | QFileDevice::ExeUser);
        const PathOverride path(folder.path().toLocal8Bit());
        PythonTools dying;
        dying.start();
        // Waits for the first start and the one restart. Until the script has run, the file is
        // missing and the count is 0.
        QTRY_COMPARE(log_text(folder.filePath("starts")).count("started"), 2);
        // Gives a third start half a second to show up; without the wait, the count after it would
        // prove nothing.
        QTest::qWait(500);
        QCOMPARE(log_text(folder.filePath("starts")).count("started"), 2);
    }
};

QTEST_MAIN(TestCheckCommands)
#include "test_check_commands.moc"
