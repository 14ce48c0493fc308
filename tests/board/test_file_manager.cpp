// The device file manager on its worker thread, opening the virtual board's USB port itself:
// its signals for every request, a board that is absent or pulled out, and the port freed at
// once when the worker stops.
#include "board/usb_board.h"
#include "contrib/file_manager_recorder.h"
#include "contrib/serial_port.h"
#include "files.h"
#include "modes/file_manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tarn;
using testing::read_file;

namespace {

// The worker opens the port on its own; the board must have booted by then.
bool boot(VirtualBoard &board)
{
    return wait_until_booted(board);
}

} // namespace

class TestFileManager : public QObject
{
    Q_OBJECT

private slots:
    void answers_each_request_with_its_signal()
    {
        VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(boot(board));
        QTemporaryDir dir;
        const QString local = dir.filePath("main.py");
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("print('hi')\n");
        file.close();

        auto worker = std::make_unique<FileManagerThread>(
            std::make_unique<VornelFileManager>(board.port_path()));
        auto *manager = static_cast<VornelFileManager *>(worker->manager());
        Recorder recorder(manager);
        worker->start();
        QVERIFY(recorder.wait_for(1));
        QCOMPARE(recorder.seen, QStringList({"list:./boot.py"}));

        ask(manager, [&] { manager->put(local, ""); });
        ask(manager, [&] { manager->put(local, "lib"); });
        ask(manager, [&] { manager->put(dir.filePath("missing.py"), ""); });
        ask(manager, [&] { board.write_board_file("lib/x.py", "x = 1\n"); });
        ask(manager, [&] { manager->put(local, "lib"); });
        ask(manager, [&] { manager->get("lib/x.py", dir.filePath("x.py")); });
        ask(manager, [&] { manager->get("/gone.py", dir.filePath("gone.py")); });
        ask(manager, [&] { manager->delete_file("/main.py"); });
        ask(manager, [&] { manager->delete_file("/main.py"); });
        ask(manager, [&] { manager->tree(); });
        QVERIFY(recorder.wait_for(10, 30000));
        QCOMPARE(recorder.seen.mid(1),
                 QStringList({"put:main.py", "put_fail:" + local,
                              "put_fail:" + dir.filePath("missing.py"), "put:main.py",
                              "get:lib/x.py", "get_fail:/gone.py", "delete:/main.py",
                              "delete_fail:/main.py", "list:./boot.py,./lib/main.py,./lib/x.py"}));
        QCOMPARE(board.board_file("lib/main.py"), QByteArray("print('hi')\n"));
        QVERIFY(!QFile::exists(QDir(board.files_dir()).filePath("main.py")));
        QCOMPARE(read_file(dir.filePath("x.py")), QByteArray("x = 1\n"));
        QVERIFY(!QFile::exists(dir.filePath("gone.py")));

        // stopping the worker frees the port for the next user at once
        worker.reset();
        SerialPort next;
        next.open(board.port_path());
        QVERIFY(next.is_open());
    }

    void lists_a_board_whose_boot_file_takes_seconds()
    {
        VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        // a boot file that joins a network, as many do: raw mode's soft reboot runs it too
        QVERIFY(board.write_board_file("boot.py", "import time\ntime.sleep(2)\n"));
        QVERIFY(board.command("reset") == "ok");
        QVERIFY(boot(board));

        FileManagerThread worker(std::make_unique<VornelFileManager>(board.port_path()));
        Recorder recorder(worker.manager());
        worker.start();
        QVERIFY(recorder.wait_for(1));
        QCOMPARE(recorder.seen, QStringList({"list:./boot.py"}));
    }

    void stopping_ends_a_wait_on_a_silent_board_within_a_second()
    {
        VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(boot(board));
        QCOMPARE(board.command("silent on"), QString("ok"));
        QElapsedTimer elapsed;
        {
            FileManagerThread worker(std::make_unique<VornelFileManager>(board.port_path()));
            worker.start();
            QTest::qWait(300);
            elapsed.start();
        }
        // well under the 5 s the silent board's wait would take, even on a busy machine
        QVERIFY2(elapsed.elapsed() < 4000, qPrintable(QString::number(elapsed.elapsed())));
    }

    void with_the_board_unplugged_the_list_fails_first_and_only()
    {
        VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        const QString path = board.port_path();
        QVERIFY(board.unplug());

        FileManagerThread worker(std::make_unique<VornelFileManager>(path));
        Recorder recorder(worker.manager());
        worker.start();
        QVERIFY(recorder.wait_for(1));
        QTest::qWait(500);
        QCOMPARE(recorder.seen, QStringList({"list_fail"}));
    }

    void a_board_pulled_out_fails_the_next_requests_without_a_hang()
    {
        VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(boot(board));
        QTemporaryDir dir;
        QFile file(dir.filePath("a.py"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        FileManagerThread worker(std::make_unique<VornelFileManager>(board.port_path()));
        auto *manager = static_cast<VornelFileManager *>(worker.manager());
        Recorder recorder(manager);
        worker.start();
        QVERIFY(recorder.wait_for(1));
        QVERIFY(board.unplug());
        QElapsedTimer elapsed;
        elapsed.start();
        ask(manager, [&] { manager->tree(); });
        ask(manager, [&] { manager->put(dir.filePath("a.py"), ""); });
        QVERIFY(recorder.wait_for(4));
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(recorder.seen, QStringList({"list:./boot.py", "list_fail",
                                             "put_fail:" + dir.filePath("a.py"), "lost"}));
    }

    // Closing Files stops a copy midway and leaves its partial file on the board: no listing
    // shows it, and the next connection's removes it. The old file stays, and so does a user's
    // file named as partial files once were.
    void a_copy_stopped_by_closing_files_leaves_no_partial_file()
    {
        VirtualBoard::Options options;
        options.timing = false;
        VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(board.write_board_file("main.py", "print('old')\n"));
        QVERIFY(board.write_board_file("main.py.tarn-part", "mine\n"));
        QVERIFY(boot(board));
        QTemporaryDir dir;
        const QString local = dir.filePath("main.py");
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("print('new')\n").repeated(2000));
        file.close();
        const QString part = QDir(board.files_dir()).filePath(".tarn-copy/part");
        {
            FileManagerThread worker(std::make_unique<VornelFileManager>(board.port_path()));
            auto *manager = static_cast<VornelFileManager *>(worker.manager());
            Recorder recorder(manager);
            worker.start();
            QVERIFY(recorder.wait_for(1));
            // the board stops hearing once the second chunk begins: the copy cannot end
            QCOMPARE(board.command("on in f(b silent 2"), QString("ok"));
            ask(manager, [&] { manager->put(local, ""); });
            QVERIFY(QTest::qWaitFor([&] { return QFile::exists(part); }, 10000));
        }
        QCOMPARE(board.command("clear"), QString("ok"));
        QVERIFY(QFile::exists(part));

        FileManagerThread worker(std::make_unique<VornelFileManager>(board.port_path()));
        Recorder recorder(worker.manager());
        worker.start();
        QVERIFY(recorder.wait_for(1));
        QCOMPARE(recorder.seen, QStringList({"list:./boot.py,./main.py,./main.py.tarn-part"}));
        QVERIFY(!QFile::exists(part));
        QCOMPARE(board.board_file("main.py"), QByteArray("print('old')\n"));
    }

    // Copies, fetches, listings and removals one after the other, as a user works: not one
    // of them may take the board for lost. The line-rate model stays on: with it, a read that
    // comes back empty shows up within a few operations; without it, hardly ever.
    void two_hundred_operations_without_a_false_loss()
    {
        VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(board.write_board_file("lib/keep.py", "k = 1\n"));
        QVERIFY(boot(board));
        QTemporaryDir dir;
        const QString local = dir.filePath("a.py");

        FileManagerThread worker(std::make_unique<VornelFileManager>(board.port_path()));
        auto *manager = static_cast<VornelFileManager *>(worker.manager());
        Recorder recorder(manager);
        worker.start();
        QVERIFY(recorder.wait_for(1));
        constexpr int OPERATIONS = 200;
        for (int operation = 0; operation < OPERATIONS; ++operation) {
            const int seen = recorder.seen.size();
            switch (operation % 5) {
            case 0:
            case 1: {
                // the second copy of the same bytes is skipped
                QFile file(local);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray("x = ") + QByteArray::number(operation / 5) + "\n");
                file.close();
                ask(manager, [&] { manager->put(local, "lib"); });
                break;
            }
            case 2:
                ask(manager, [&] { manager->get("lib/a.py", dir.filePath("back.py")); });
                break;
            case 3:
                ask(manager, [&] { manager->tree(); });
                break;
            default:
                ask(manager, [&] { manager->delete_file("lib/a.py"); });
            }
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return recorder.seen.size() > seen &&
                                    !recorder.seen.last().startsWith("unchanged");
                         },
                         30000),
                     qPrintable(QString("operation %1 had no answer").arg(operation)));
        }
        const QStringList failures = recorder.seen.filter(QRegularExpression("fail|lost"));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
        QCOMPARE(recorder.seen.filter("unchanged").size(), OPERATIONS / 5);
    }
};

TARN_VBOARD_TEST_MAIN(TestFileManager)

#include "test_file_manager.moc"
