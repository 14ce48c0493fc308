/*
 * Checks how the state of the editor window becomes session JSON, is read back, and is applied
 * when the application starts. Tests of restoring write a session file between making the
 * application and calling restore_session, then inspect the window, its tabs and its panes. The
 * quit test goes the other way and parses what was written. Input that cannot be used falls back
 * to defaults, either one member at a time or as a whole file. A settings file beside the session
 * chooses the workspace folder and follows the same rule.
 */
#include "fixture.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/themes.h"
#include "logic/admin_files.h"
#include "logic/session.h"

#include <QFile>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

using namespace tarn;

class TestSession : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        // A file that does not open reads as empty bytes, so a missing file shows up as a failed
        // comparison with the expected content.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    static void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // QVERIFY returns from this helper only: on failure the test is marked as failed, but its
        // caller runs on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Prepares data folders holding `session`, then restores it.
    static std::unique_ptr<testing::Application> restored(const QByteArray &session,
                                                          const QStringList &paths = {})
    {
        auto app = std::make_unique<testing::Application>();
        // restore_session reads this file, so it has to be in place before the call. Opening it
        // write-only replaces whatever the fixture left there.
        write(get_session_path(), session);
        app->editor->restore_session(paths);
        return app;
    }

private slots:
    void layout_is_exact()
    {
        Session session;
        session.theme = "night";
        session.mode = "vornel";
        session.paths = QStringList{"/home/ana/blink.py", "/home/ana/caf\u00e9.py"};
        // A member that is set but empty is still written: this one appears as [] and the empty
        // runtime path as a pair of quotes.
        session.envars = std::vector<std::pair<QString, QString>>{};
        session.minify = false;
        session.microbit_runtime = "";
        session.zoom_level = 2;
        session.window = Session::Geometry{10, 20, 800, 600};
        const QByteArray expected = "{\n"
                                    "  \"theme\": \"night\",\n"
                                    "  \"mode\": \"vornel\",\n"
                                    "  \"paths\": [\n"
                                    "    \"/home/ana/blink.py\",\n"
                                    "    \"/home/ana/caf\\u00e9.py\"\n"
                                    "  ],\n"
                                    "  \"envars\": [],\n"
                                    "  \"minify\": false,\n"
                                    "  \"microbit_runtime\": \"\",\n"
                                    "  \"zoom_level\": 2,\n"
                                    "  \"window\": {\n"
                                    "    \"x\": 10,\n"
                                    "    \"y\": 20,\n"
                                    "    \"w\": 800,\n"
                                    "    \"h\": 600\n"
                                    "  }\n"
                                    "}";
        QCOMPARE(session_json(session), expected);
    }

    void unusable_members_are_dropped_data()
    {
        // The column parsed separates two kinds of failure. Text that is no JSON object gives no
        // session at all, while an object with unusable members gives a session that lacks just
        // those members.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("not json") << QByteArray("{theme") << false;
        QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
        QTest::newRow("wrong types")
            << QByteArray(R"({"theme": 3, "paths": "x.py", "minify": "yes", "zoom_level": "2"})")
            << true;
        QTest::newRow("zoom out of range") << QByteArray(R"({"zoom_level": 7})") << true;
        QTest::newRow("negative zoom") << QByteArray(R"({"zoom_level": -1})") << true;
        // This number is too large for a 32-bit int, so it must be rejected before any narrowing
        // could turn it into some other level.
        QTest::newRow("huge zoom") << QByteArray(R"({"zoom_level": 99999999999999})") << true;
    }

    void unusable_members_are_dropped()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, parsed);
        const std::optional<Session> session = parse_session(json);
        QCOMPARE(bool(session), parsed);
        if (session) {
            // These test for presence, not value: a stored zoom level of 0 would fail here just as
            // 7 would. Members that a row does not mention are absent anyway, so one check serves
            // all the rows.
            QVERIFY(!session->theme && !session->paths && !session->minify && !session->zoom_level);
        }
    }

    void first_start_gives_template_tab()
    {
        // With true the application has its session restored when the constructor returns; without
        // it a test calls restore_session itself.
        testing::Application app(true);
        QCOMPARE(read(get_session_path()), QByteArray("{}"));
        QCOMPARE(read(get_settings_path()), QByteArray("{}"));
        QCOMPARE(app.window.tab_count(), 1);
        EditorPane *tab = app.window.current_tab();
        QCOMPARE(tab->text(), QString("# Write your code here :-)\n"));
        int line, index;
        tab->getCursorPosition(&line, &index);
        QCOMPARE(line, 1);
        QCOMPARE(index, 0);
    }

    void restore_applies_members()
    {
        QTemporaryDir files;
        const QString blink = files.filePath("blink.py");
        const QString other = files.filePath("other.py");
        write(blink, "blink\n");
        write(other, "other\n");
        // The second path spells blink.py through a folder that does not exist, so it is
        // recognised as the same file only if the dots are resolved in the text of the path. The
        // three-argument arg replaces all markers in one pass, so a percent sign in a path does no
        // harm.
        const QByteArray session =
            QString(R"({"theme": "contrast", "mode": "python", "paths": ["%1", "%2", "%3"],
                        "microbit_runtime": "/no/such/runtime.hex", "zoom_level": 9,
                        "window": {"w": 900, "h": 600}})")
                .arg(blink, files.path() + "/./sub/../blink.py", other)
                .toUtf8();
        auto app = restored(session, {blink});
        QCOMPARE(app->editor->theme, QString("contrast"));
        // The unknown mode, the missing runtime file and the zoom level 9 each give way to a
        // default, while the valid theme and size beside them still apply.
        QCOMPARE(app->editor->mode, QString("vornel"));
        QCOMPARE(app->editor->microbit_runtime, QString());
        QCOMPARE(app->window.zoom_position, 2);
        QCOMPARE(app->window.size(), QSize(900, 600));
        // Session files first, each once; the command-line file last.
        QStringList paths;
        // widgets() yields a pane for each tab, including the one still waiting, whereas
        // built_widgets() lists just the panes that exist.
        for (EditorPane *tab : app->window.widgets())
            paths << tab->path;
        QCOMPARE(paths, (QStringList{other, blink}));
        QCOMPARE(app->window.current_tab()->path, blink);
        QCOMPARE(app->window.windowTitle(), app->window.title + " - blink.py");
        // the tab area, hidden while the files open, shows the current one
        QVERIFY(app->window.current_tab()->isVisible());
        QVERIFY(!app->window.widgets().first()->isVisible());
    }

    // A restored session builds the pane of the tab it shows; every other tab
    // gets its pane, with the look in force, when first shown or needed.
    void restored_tabs_wait_for_their_panes()
    {
        QTemporaryDir files;
        QStringList paths;
        for (const char *name : {"a.py", "b.py", "c.py"}) {
            paths << files.filePath(name);
            write(paths.last(), QByteArray(name) + "\n");
        }
        const QByteArray session = QString(R"({"paths": ["%1", "%2", "%3"], "zoom_level": 4})")
                                       .arg(paths[0], paths[1], paths[2])
                                       .toUtf8();
        auto app = restored(session);
        Window &window = app->window;
        QCOMPARE(window.tab_paths(), paths);
        QCOMPARE(window.windowTitle(), window.title + " - c.py");
        QCOMPARE(window.tabs->tabText(0), QString("a.py"));
        // Three tabs, one pane: the last path is the current tab, and the other two are known by
        // their paths and labels alone.
        QCOMPARE(window.built_widgets().size(), 1);
        EditorPane *shown = window.current_tab();
        QCOMPARE(shown->path, paths[2]);
        QCOMPARE(window.tabs->indexOf(shown), 2);
        QVERIFY(!window.modified());

        // The look changes while a tab waits; it is built wearing the new one.
        app->editor->toggle_theme();
        window.zoom_out();
        // Moving a waiting tab must carry its path along. The order a, b, c becomes b, a, c, so
        // index 1 now shows a.py and builds its pane there.
        window.tabs->tabBar()->moveTab(0, 1);
        window.tabs->setCurrentIndex(1);
        EditorPane *built = window.current_tab();
        QCOMPARE(built->path, paths[0]);
        QCOMPARE(built->text(), QString("a.py\n"));
        QVERIFY(built->isVisible());
        QCOMPARE(window.tabs->indexOf(built), 1);
        QCOMPARE(window.tabs->tabText(1), QString("a.py"));
        QCOMPARE(window.tabs->state_image(built), QString("document.svg"));
        QCOMPARE(built->SendScintilla(QsciScintilla::SCI_GETZOOM),
                 shown->SendScintilla(QsciScintilla::SCI_GETZOOM));
        QCOMPARE(built->paper(), shown->paper());
        QCOMPARE(window.tab_paths(), (QStringList{paths[1], paths[0], paths[2]}));

        // Opening a file that waits in a tab shows that tab.
        testing::MessageRecorder messages;
        // b.py waits at index 0 after the move. The count stays at 3 because its tab is shown
        // instead of a new one being added.
        app->editor->direct_load(paths[1]);
        QCOMPARE(window.current_tab()->path, paths[1]);
        QCOMPARE(window.tabs->currentIndex(), 0);
        QCOMPARE(window.tab_count(), 3);

        QCOMPARE(messages.texts, QStringList{"The file \"b.py\" is already open."});

        // Its close button closes a waiting tab without a question; the
        // session keeps the others without building them.
        app = restored(session);
        QVERIFY(!app->window.tabs->built_pane(0));
        app->window.tabs->tabBar()
            ->tabButton(0, QTabBar::RightSide)
            ->findChild<QToolButton *>()
            ->click();
        QCOMPARE(app->window.tab_paths(), (QStringList{paths[1], paths[2]}));
        QVERIFY(!app->window.modified());
        QCOMPARE(app->window.built_widgets().size(), 1);
        // The one message is still the notice about b.py, so closing the waiting tab asked
        // nothing.
        QCOMPARE(messages.texts.size(), 1);
    }

    // An unusable session file opens the window as a missing one does.
    void unusable_session_gives_default_geometry_data()
    {
        QTest::addColumn<QByteArray>("session");
        QTest::newRow("broken JSON") << QByteArray("{bad");
        QTest::newRow("an array") << QByteArray("[1,2]");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("junk") << QByteArray("\x01\xff junk");
    }

    void unusable_session_gives_default_geometry()
    {
        QFETCH(QByteArray, session);
        // This application lives only until the end of the statement, so it is gone before
        // restored makes the next one.
        const QSize expected = testing::Application(true).window.size();
        auto app = restored(session);
        QCOMPARE(app->window.size(), expected);
        const QSize screen = app->window.screen_size();
        // Multiplying comes first because 8 / 10 is 0 in integers. A screen of 1920 by 1080 gives
        // a window of 1536 by 864, placed at 192, 108.
        QCOMPARE(app->window.size(), QSize(screen.width() * 8 / 10, screen.height() * 8 / 10));
        QCOMPARE(app->window.pos(), QPoint((screen.width() - expected.width()) / 2,
                                           (screen.height() - expected.height()) / 2));
    }

    // A data folder that cannot be read or made (here a file stands in its
    // place): the window opens as with a missing session file, and quitting
    // goes on without the session.
    void unusable_data_folder_gives_default_geometry()
    {
        const QSize expected = testing::Application(true).window.size();
        testing::Application app;
        const QString data_dir = QFileInfo(get_session_path()).path();
        // The folder has to go before a file can take its name; from then on nothing can be
        // created below that path.
        QVERIFY(QDir(data_dir).removeRecursively());
        write(data_dir, "not a folder");
        app.editor->restore_session();
        QCOMPARE(app.window.size(), expected);
        const QSize screen = app.window.screen_size();
        QCOMPARE(app.window.pos(), QPoint((screen.width() - expected.width()) / 2,
                                          (screen.height() - expected.height()) / 2));
        QCOMPARE(read(data_dir), QByteArray("not a folder"));
    }

    void quit_writes_session_and_cancel_keeps_window()
    {
        auto app = std::make_unique<testing::Application>(true);
        app->window.current_tab()->insert("unsaved ");
        {
            testing::MessageRecorder messages;
            messages.answer = QMessageBox::Cancel;
            // A new event counts as accepted, so quit has to ignore it explicitly to keep the
            // window open.
            QCloseEvent event;
            app->editor->quit(&event);
            QVERIFY(!event.isAccepted());
            QCOMPARE(read(get_session_path()), QByteArray("{}"));
        }
        // The first recorder ended with its block, so the answer Cancel no longer applies and the
        // next quit goes through.
        testing::MessageRecorder messages;
        app->editor->toggle_theme();
        app->window.zoom_in();
        app->editor->quit();
        const std::optional<Session> session = parse_session(read(get_session_path()));
        QVERIFY(session);
        QCOMPARE(*session->theme, QString("night"));
        // The unsaved tab has no path, so the list is empty, yet the member itself is written.
        QCOMPARE(*session->paths, QStringList());
        QCOMPARE(*session->zoom_level, 3);
        QVERIFY(!read(get_session_path()).endsWith('\n'));
    }

    void settings_choose_workspace_data()
    {
        // The marker %1 stands for the folder made in the test; rows without it pass through arg
        // unchanged. Only an existing folder is used, and the other rows fall back to the
        // application's own workspace.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("used");
        QTest::newRow("existing folder") << R"({"workspace": "%1"})" << true;
        QTest::newRow("a file, not a folder") << R"({"workspace": "%1/file"})" << false;
        QTest::newRow("not json") << "{workspace" << false;
        QTest::newRow("wrong type") << R"({"workspace": 5})" << false;
    }

    void settings_choose_workspace()
    {
        QFETCH(QString, settings);
        QFETCH(bool, used);
        testing::Application app;
        QTemporaryDir elsewhere;
        write(elsewhere.filePath("file"), "");
        write(get_settings_path(), settings.arg(elsewhere.path()).toUtf8());
        const QString expected = used ? elsewhere.path() : app.workspace();
        QCOMPARE(get_default_workspace(), expected);
    }
};

// These tests show widgets, so they need the main function that creates a full application object.
QTEST_MAIN(TestSession)
#include "test_session.moc"
