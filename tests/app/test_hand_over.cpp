// Files handed over by a second start to the running editor: opened once the
// event that brought them has finished and no box is open, never lost.

#include "files.h"
#include "fixture.h"
#include "interface/editor_pane.h"
#include "log.h"
#include "logic/session.h"
#include "single_instance.h"

#include <QAbstractButton>
#include <QtTest>

#include <functional>

using namespace tarn;
using testing::write_file;

namespace {

// Closes the box that is open, keeping its text.
QString close_box()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return {};
    const QString text = box->text();
    box->accept();
    return text;
}

} // namespace

class TestHandOver : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;
    std::unique_ptr<SingleInstance> running;
    QString socket_path;
    QTimer m_box_watch;

    QString log_text() const
    {
        return QString::fromUtf8(testing::read_file(data_locations().log_file));
    }

    // What a second start does: hands `paths` over and ends.
    void hand_over(const QStringList &paths)
    {
        SingleInstance second(socket_path);
        QVERIFY(second.hand_over(paths));
    }

    // Runs `while_open` once, inside the first box that opens.
    void on_first_box(std::function<void()> while_open)
    {
        m_box_watch.setInterval(5);
        m_box_watch.disconnect();
        connect(&m_box_watch, &QTimer::timeout, this, [this, while_open] {
            if (!QApplication::activeModalWidget())
                return;
            m_box_watch.stop();
            while_open();
        });
        m_box_watch.start();
    }

    void serve()
    {
        running->serve(&app->window,
                       [this](const QStringList &paths) { app->editor->load_cli(paths); });
    }

private slots:
    void init()
    {
        app = std::make_unique<testing::Application>();
        QDir().mkpath(data_locations().log_dir);
        log::attach_file(data_locations().log_file);
        socket_path = app->dir.filePath("tarn.socket");
        running = std::make_unique<SingleInstance>(socket_path);
        QVERIFY(!running->hand_over({}));
        running->listen();
    }
    void cleanup()
    {
        // quit() asked the event loop to end, which would end every box of
        // the next test at once: a turn of the main loop takes the request.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        running.reset();
        app.reset();
        log::detach_file();
    }

    // Each file makes the running editor show a box; after OK it goes on.
    void files_that_show_a_box_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("already open") << "open.py"
                                      << "The file \"open.py\" is already open.";
        QTest::newRow("already open through a link") << "link.py"
                                                     << "The file \"link.py\" is already open.";
        QTest::newRow("too large to read") << "secret.py"
                                           << "Could not load %1";
        QTest::newRow("undecodable") << "latin.py"
                                     << "Tarn cannot read the characters in latin.py";
        QTest::newRow("not a Python file") << "notes.txt"
                                           << "Tarn was not able to open this file";
    }

    void files_that_show_a_box()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QDir dir(app->dir.path());
        write_file(dir.filePath("open.py"), "x = 1\n");
        QVERIFY(QFile::link(dir.filePath("open.py"), dir.filePath("link.py")));
        // Too large to read, without taking the room.
        write_file(dir.filePath("secret.py"), "");
        QVERIFY(QFile(dir.filePath("secret.py")).resize(300 * 1024 * 1024));
        write_file(dir.filePath("latin.py"), "caf\xE9\n");
        write_file(dir.filePath("notes.txt"), "notes\n");
        write_file(dir.filePath("next.py"), "y = 2\n");
        write_file(dir.filePath("later.py"), "z = 3\n");
        app->editor->direct_load(dir.filePath("open.py"));
        serve();

        // While the box is open, another start hands a file over: it waits.
        QString shown;
        on_first_box([&] {
            hand_over({dir.filePath("later.py")});
            QTRY_VERIFY(
                log_text().contains("Another start handed over: " + dir.filePath("later.py")));
            QVERIFY(!log_text().contains("Loading script from: " + dir.filePath("later.py")));
            shown = close_box();
        });
        hand_over({dir.filePath(name), dir.filePath("next.py")});
        QTRY_COMPARE(app->window.tab_count(), 3);
        QCOMPARE(shown, message.contains("%1") ? message.arg(dir.filePath(name)) : message);
        QCOMPARE(app->window.tab_paths().mid(1),
                 QStringList({dir.filePath("next.py"), dir.filePath("later.py")}));
        QCOMPARE(app->window.current_tab()->text(), QString("z = 3\n"));

        app->editor->quit();
        const std::optional<Session> session =
            parse_session(testing::read_file(dir.filePath("data/session.json")));
        QVERIFY(session && session->paths);
        QCOMPARE(session->paths->size(), 3);
    }

    // Files handed over while a box of the start-up shows open once the
    // editor has started.
    void files_handed_over_during_a_start_up_box()
    {
        const QDir dir(app->dir.path());
        write_file(dir.filePath("latin.py"), "caf\xE9\n");
        write_file(dir.filePath("handed.py"), "x = 1\n");
        Session session;
        session.paths = QStringList{dir.filePath("latin.py")};
        write_file(dir.filePath("data/session.json"), session_json(session));
        bool handed = false;
        on_first_box([&] {
            handed = true;
            hand_over({dir.filePath("handed.py")});
            QTRY_VERIFY(log_text().contains("Another start handed over"));
            close_box();
        });
        app->editor->restore_session();
        QVERIFY(handed);
        QCOMPARE(app->window.tab_count(), 1);
        serve();
        QTRY_COMPARE(app->window.tab_paths(), QStringList({QString(), dir.filePath("handed.py")}));
    }
};

QTEST_MAIN(TestHandOver)
#include "test_hand_over.moc"
