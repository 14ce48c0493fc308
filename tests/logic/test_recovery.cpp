// Unsaved work survives a kill, a logout and a shutdown: an editor in a child
// process gets SIGTERM, SIGHUP or SIGKILL with an untitled and a modified
// tab, and the next start shows both with their last text.

#include "files.h"
#include "fixture.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/status_bar.h"
#include "log.h"
#include "logic/recovery.h"
#include "logic/session.h"
#include "termination_signals.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace tarn;
using testing::read_file;
using testing::write_file;

namespace {

// The editor that gets the signal: on the data folders below `folder`, with
// `file` open and edited and its untitled tab typed into. Says "ready" once
// both edits are made.
int run_child(const QString &folder, const QString &file)
{
    set_data_locations(testing::temporary_locations(folder));
    QDir().mkpath(data_locations().log_dir);
    log::attach_file(data_locations().log_file);
    Window window;
    Editor editor(window);
    ModeTable modes;
    modes.emplace("vornel", std::make_unique<VornelMode>(editor, window));
    editor.setup(std::move(modes));
    window.setup([](int, int, Qt::KeyboardModifiers) {}, editor.theme);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &editor,
                     [&editor] { editor.save_before_exit(); });
    editor.restore_session();
    window.current_tab()->append("typed in an untitled tab\n");
    editor.direct_load(file);
    EditorPane *tab = window.current_tab();
    tab->setCursorPosition(1, 0);
    tab->insert("edited ");
    tab->setCursorPosition(1, 3);
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;

    QString recovery_folder() const { return app->dir.filePath("data/recovery"); }

    QStringList copies() const
    {
        return QDir(recovery_folder()).entryList({"*.recovery"}, QDir::Files);
    }

    QByteArray copies_text() const
    {
        QByteArray text;
        for (const QString &name : copies())
            text += read_file(QDir(recovery_folder()).filePath(name));
        return text;
    }

private slots:
    void init() { app = std::make_unique<testing::Application>(); }
    void cleanup()
    {
        // quit() asked the event loop to end: a turn of the main loop takes
        // the request before the next test.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        app.reset();
    }

    void survives_a_signal_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGTERM, a shutdown") << int(SIGTERM);
        QTest::newRow("SIGHUP, a logout") << int(SIGHUP);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }

    void survives_a_signal()
    {
        QFETCH(int, signal_number);
        const QString file = app->dir.filePath("blink.py");
        write_file(file, "a = 1\nb = 2\n");

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--child", app->dir.path(), file});
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        if (signal_number == SIGKILL) {
            // No time to write anything: the copies of the last seconds count.
            QTRY_VERIFY_WITH_TIMEOUT(copies().size() == 2 &&
                                         copies_text().contains("typed in an untitled tab") &&
                                         copies_text().contains("edited b = 2"),
                                     20000);
        }
        QCOMPARE(::kill(child.processId(), signal_number), 0);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        if (signal_number != SIGKILL) {
            const std::optional<Session> session =
                parse_session(read_file(app->dir.filePath("data/session.json")));
            QVERIFY(session && session->paths);
            QCOMPARE(*session->paths, QStringList{file});
        }
        QCOMPARE(read_file(file), QByteArray("a = 1\nb = 2\n"));

        app->editor->restore_session();
        QCOMPARE(app->window.tab_count(), 2);
        // The session, when written, opened the file before the copies came back.
        const int untitled_index = app->window.tab_paths().indexOf(QString());
        QVERIFY(untitled_index >= 0);
        EditorPane *untitled = app->window.tabs->pane(untitled_index);
        EditorPane *edited = app->window.tabs->pane(1 - untitled_index);
        QVERIFY(untitled->text().endsWith("\ntyped in an untitled tab\n"));
        QCOMPARE(edited->path, file);
        QCOMPARE(edited->text(), QString("a = 1\nedited b = 2\n"));
        for (EditorPane *tab : {untitled, edited})
            QVERIFY(tab->isModified());
        int line = 0, index = 0;
        edited->getCursorPosition(&line, &index);
        QCOMPARE(std::pair(line, index), std::pair(1, 3));
        QCOMPARE(app->window.status_bar->currentMessage(),
                 QString("Recovered the unsaved work of 2 tabs from the last run."));

        // Saving a tab removes its copy; a clean quit removes the rest.
        app->window.focus_tab(edited);
        app->editor->save();
        QCOMPARE(read_file(file), QByteArray("a = 1\nedited b = 2\n"));
        QCOMPARE(copies().size(), 1);
        testing::MessageRecorder answers;
        app->editor->quit();
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(copies().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return run_child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_recovery.moc"
