/*
 * Runs file managers on their worker thread against an in-memory board and compares the signals
 * that come back. Each test connects a recorder before it starts the worker, because starting
 * already triggers a first listing. Requests are queued to the worker, and the test waits until
 * the expected number of signals has arrived. The board is shared by both threads without a lock,
 * so tests look at its files and commands after the answers are in. It is declared before the
 * worker, so that the worker is destroyed first.
 */
#include "contrib/board_error.h"
#include "fake_board.h"
#include "file_manager_recorder.h"
#include "modes/file_manager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace tarn;

namespace {

// Hands the worker a port onto a board that the test keeps and inspects
// once the worker has answered.
class SharedBoard : public Port
{
public:
    // The worker owns this thin port, while the board stays with the test. Just a reference is
    // kept, so the board has to outlive every port made for it.
    explicit SharedBoard(FakeBoard &board) : m_board(board) {}
    void write(const QByteArray &data) override { m_board.write(data); }
    void flush() override { m_board.flush(); }
    bool wait_for_ready_read(int msecs) override { return m_board.wait_for_ready_read(msecs); }
    QByteArray read_all() override { return m_board.read_all(); }

private:
    FakeBoard &m_board;
};

// Ignores the port name. Opening again gives a new port onto the same board, whose files and mode
// carry over.
PortOpener opener_for(FakeBoard &board)
{
    return [&board](const QString &) { return std::make_unique<SharedBoard>(board); };
}

} // namespace

class TestFileManager : public QObject
{
    Q_OBJECT

private slots:
    void without_a_board_only_the_list_fails()
    {
        FileManagerThread worker(std::make_unique<VornelFileManager>("/dev/ttyNOSUCHBOARD"));
        Recorder recorder(worker.manager());
        worker.start();
        QVERIFY(recorder.wait_for(1));
        // Waiting for one signal would not notice a second one, so this leaves time for an
        // unwanted extra to arrive.
        QTest::qWait(200);
        QCOMPARE(recorder.seen, QStringList({"list_fail"}));

        // Later requests fail too, each with its own signal.
        FileManager *manager = worker.manager();
        // The request runs later on the worker and captures by reference. The variables it uses
        // must stay alive until its answer has been waited for.
        ask(manager, [&] { manager->delete_file("x.py"); });
        QVERIFY(recorder.wait_for(2));
        QCOMPARE(recorder.seen.last(), QString("delete_fail:x.py"));
    }

    void serves_requests_in_order_and_answers_each()
    {
        QTemporaryDir dir;
        const QString local = dir.filePath("main.py");
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("print('hi')\n");
        file.close();

        FakeBoard board;
        board.files["boot.py"] = "import gc\n";
        board.files["lib/x.py"] = "x = 1\n";
        FileManagerThread worker(std::make_unique<VornelFileManager>("fake", opener_for(board)));
        // The cast is valid because the worker was given a VornelFileManager just above.
        auto *manager = static_cast<VornelFileManager *>(worker.manager());
        Recorder recorder(manager);
        worker.start();
        QVERIFY(recorder.wait_for(1));
        // Nothing has been requested yet: this listing comes from starting the worker.
        QCOMPARE(recorder.seen, QStringList({"list:./boot.py,./lib/x.py"}));

        ask(manager, [&] { manager->put(local, ""); });
        ask(manager, [&] { manager->put(local, "lib"); });
        ask(manager, [&] { manager->put(dir.filePath("missing.py"), "lib"); });
        ask(manager, [&] { manager->get("lib/x.py", dir.filePath("x.py")); });
        ask(manager, [&] { manager->get("/gone.py", dir.filePath("gone.py")); });
        ask(manager, [&] { manager->delete_file("/boot.py"); });
        // The same file is deleted twice. The second attempt must fail, which also shows that
        // requests are not reordered.
        ask(manager, [&] { manager->delete_file("/boot.py"); });
        ask(manager, [&] { manager->tree(); });
        // Eight requests and the first listing make nine signals.
        QVERIFY(recorder.wait_for(9));
        // A successful put names the file alone, while a failed one carries the full local path.
        // The last listing reflects all changes: boot.py is gone and main.py exists twice.
        QCOMPARE(
            recorder.seen.mid(1),
            QStringList({"put:main.py", "put:main.py", "put_fail:" + dir.filePath("missing.py"),
                         "get:lib/x.py", "get_fail:/gone.py", "delete:/boot.py",
                         "delete_fail:/boot.py", "list:./lib/main.py,./lib/x.py,./main.py"}));
        // Both puts are answered with the same text, so the signals cannot tell their targets
        // apart. The rename commands show where each copy went.
        const auto renamed_to = [&board](const QString &target) {
            return std::any_of(
                board.commands.cbegin(), board.commands.cend(), [&target](const QString &command) {
                    return command.contains("os.rename('.tarn-copy/part', '" + target + "')");
                });
        };
        QVERIFY(renamed_to("/main.py"));
        QVERIFY(renamed_to("lib/main.py"));
        QFile fetched(dir.filePath("x.py"));
        QVERIFY(fetched.open(QIODevice::ReadOnly));
        QCOMPARE(fetched.readAll(), QByteArray("x = 1\n"));
    }

    void the_general_manager_lists_flat_and_writes_to_the_top()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("a.py"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        FakeBoard board;
        board.files["lib/x.py"] = "";
        FileManagerThread worker(std::make_unique<FileManager>("fake", opener_for(board)));
        FileManager *manager = worker.manager();
        Recorder recorder(manager);
        worker.start();
        ask(manager, [&] { manager->put(dir.filePath("a.py")); });
        ask(manager, [&] { manager->ls(); });
        QVERIFY(recorder.wait_for(3));
        // The general manager lists names of the top level, so lib appears but not the file in it.
        // The copied file is empty, so a put without any content is covered too.
        QCOMPARE(recorder.seen, QStringList({"list:lib", "put:a.py", "list:a.py,lib"}));
    }

    void stopping_ends_a_wait_on_a_board_that_prints_forever()
    {
        FakeBoard board;
        // With both flags set, data keeps coming but the awaited answer does not. The worker's
        // wait therefore cannot end by success or by silence, which leaves stopping as the way
        // out.
        board.silent = true;
        board.chatty = true;
        QElapsedTimer elapsed;
        {
            FileManagerThread worker(
                std::make_unique<VornelFileManager>("fake", opener_for(board)));
            worker.start();
            // More than 100 dots show that the worker is deep in its wait before it is stopped.
            QVERIFY(QTest::qWaitFor([&] { return board.chatter_sent() > 100; }, 5000));
            // Started as the last step of the block, so the time measured is that of the worker's
            // destructor, which runs at the closing brace.
            elapsed.start();
        }
        QVERIFY(elapsed.elapsed() < 1000);
    }
};

// Sets up a QCoreApplication, which the queued signals need for delivery to the test's thread,
// without requiring a display.
QTEST_GUILESS_MAIN(TestFileManager)
#include "test_file_manager.moc"
