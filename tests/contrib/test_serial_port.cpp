/*
 * Drives SerialPort over a pseudo-terminal, with either the test itself or a scripted board on the
 * other end. For whole transfers BoardOnLine runs a thread that reads the host's bytes from the
 * master end, hands them to FakeBoard and writes the answers back, while the test thread calls the
 * vornelfs functions. That thread uses the Pty and the board by reference, so both must be
 * declared before it and outlive it. Other tests close the master end or interrupt the waiting
 * thread, and check how soon and with which error the port gives up.
 */
#include "contrib/board_error.h"
#include "contrib/serial_port.h"
#include "contrib/vornelfs.h"
#include "fake_board.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

using namespace tarn;

namespace {

// A pseudo-terminal: a serial line without modem lines, whose master end
// plays the board.
class Pty
{
public:
    // The other end can be opened only after grantpt and unlockpt. If a step fails the path stays
    // empty, which a caller can test for.
    Pty()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            m_path = QString::fromLocal8Bit(ptsname(m_master));
        }
    }
    ~Pty() { close_master(); }

    const QString &path() const { return m_path; }
    void close_master()
    {
        // The -1 makes a second call harmless, as the destructor also runs after a test has closed
        // the master itself.
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }
    int master() const { return m_master; }
    void send(const QByteArray &data)
    {
        // write may take just a part of the data, so the loop goes on from where it stopped. On an
        // error the rest is dropped without a report.
        for (int done = 0; done < data.size();) {
            const ssize_t size = ::write(m_master, data.data() + done, data.size() - done);
            if (size <= 0) {
                return;
            }
            done += size;
        }
    }
    QByteArray receive()
    {
        char buffer[256];
        // One blocking read of at most 256 bytes: it waits if nothing has been sent, and it may
        // return a part of what was sent.
        const ssize_t size = ::read(m_master, buffer, sizeof buffer);
        return size > 0 ? QByteArray(buffer, static_cast<int>(size)) : QByteArray();
    }

private:
    int m_master = -1;
    QString m_path;
};

// Plays the scripted board on the master end of a pty, writing each answer
// whole or byte by byte with a pause, so that the host's reads split it.
// With `unplug_after`, the line goes away once that many bytes came in.
class BoardOnLine
{
public:
    BoardOnLine(Pty &pty, FakeBoard &board, FakeBoard::Delivery delivery, int unplug_after = -1)
        : m_thread([&pty, &board, delivery, unplug_after, this] {
              int received = 0;
              while (!m_stop) {
                  pollfd ready{pty.master(), POLLIN, 0};
                  // The 20 ms limit lets the loop look at m_stop again when the host is quiet;
                  // without it the destructor could wait forever.
                  if (poll(&ready, 1, 20) <= 0) {
                      continue;
                  }
                  char buffer[512];
                  const ssize_t size = ::read(pty.master(), buffer, sizeof buffer);
                  if (size <= 0) {
                      return;
                  }
                  received += static_cast<int>(size);
                  // The bytes are counted per read, so the line may go a little after the limit.
                  // The read that reaches it is never handed to the board.
                  if (unplug_after >= 0 && received >= unplug_after) {
                      pty.close_master();
                      return;
                  }
                  board.write(QByteArray(buffer, static_cast<int>(size)));
                  // The board may hold its answer in several parts, so the loop runs until nothing
                  // is ready, without waiting.
                  while (board.wait_for_ready_read(0)) {
                      const QByteArray answer = board.read_all();
                      if (delivery == FakeBoard::Delivery::Whole) {
                          pty.send(answer);
                          continue;
                      }
                      for (const char byte : answer) {
                          pty.send(QByteArray(1, byte));
                          std::this_thread::sleep_for(std::chrono::microseconds(100));
                      }
                  }
              }
          })
    {
    }
    ~BoardOnLine()
    {
        // The flag must be set before the join, or the thread would not end. After the join the
        // test can read the board's state without a race.
        m_stop = true;
        m_thread.join();
    }

private:
    // Declared before the thread because members are initialised in this order, and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// QtTest stores column values in a QVariant, which needs the type registered here, outside any
// namespace.
Q_DECLARE_METATYPE(FakeBoard::Delivery)

class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void a_missing_device_cannot_connect()
    {
        SerialPort port;
        try {
            port.open("/dev/ttyNOSUCHBOARD");
            QFAIL("opened");
        } catch (const IOError &error) {
            QCOMPARE(error.message(),
                     QString("Cannot connect to device on port /dev/ttyNOSUCHBOARD"));
        }
        QVERIFY(!port.is_open());
    }

    void a_line_without_modem_lines_is_used_as_it_is()
    {
        Pty pty;
        QVERIFY(!pty.path().isEmpty());
        SerialPort port;
        port.open(pty.path());
        QVERIFY(port.is_open());
        QCOMPARE(port.device().baudRate(), 115200);
        // A pseudo-terminal has no modem lines to set. Failing to set them must neither stop the
        // opening nor leave an error on the device.
        QCOMPARE(port.device().error(), QSerialPort::NoError);

        port.write("\x03");
        QCOMPARE(pty.receive(), QByteArray("\x03"));
        pty.send("\r\n>>> ");
        QVERIFY(port.wait_for_ready_read(1000));
        QByteArray received = port.read_all();
        // The six bytes may arrive in more than one read, so the test gathers them before it
        // compares.
        while (received.size() < 6 && port.wait_for_ready_read(1000)) {
            received += port.read_all();
        }
        QCOMPARE(received, QByteArray("\r\n>>> "));
        QVERIFY(!port.wait_for_ready_read(50));
    }

    void data_the_event_loop_already_read_counts_as_arrived()
    {
        Pty pty;
        SerialPort port;
        port.open(pty.path());
        pty.send("raw REPL; CTRL-B to exit\r\n>");
        // qWaitFor runs the event loop, in which QSerialPort moves the 27 bytes into its own
        // buffer. Nothing is left on the line to wake a later wait.
        QVERIFY(QTest::qWaitFor([&] { return port.device().bytesAvailable() >= 27; }, 2000));
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(vornelfs::read_until(port, "exit\r\n>"),
                 QByteArray("raw REPL; CTRL-B to exit\r\n>"));
        // A wait that ignored the buffer would sit until its time-out, since no further byte
        // comes.
        QVERIFY(elapsed.elapsed() < 1000);
    }

    void a_wait_lasts_as_asked_and_ends_soon_when_the_thread_is_to_stop()
    {
        Pty pty;
        qint64 full_wait = 0;
        qint64 stopped_wait = 0;
        bool data_seen = true;
        // The port is made inside the worker because a QSerialPort belongs to the thread that
        // creates it, and because the wait watches the interruption flag of its own thread.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            SerialPort port(100);
            port.open(pty.path());
            QElapsedTimer elapsed;
            elapsed.start();
            data_seen = port.wait_for_ready_read(400);
            // restart returns the first duration and sets the clock back to zero, so the second
            // wait is measured alone.
            full_wait = elapsed.restart();
            QThread::currentThread()->requestInterruption();
            data_seen = data_seen || port.wait_for_ready_read(5000);
            stopped_wait = elapsed.elapsed();
        }));
        worker->start();
        // The results are plain variables captured by reference; they may be read only once the
        // worker has ended.
        QVERIFY(worker->wait(10000));
        QVERIFY(!data_seen);
        QVERIFY2(full_wait >= 390, qPrintable(QString::number(full_wait)));
        QVERIFY2(stopped_wait < 1000, qPrintable(QString::number(stopped_wait)));
    }

    void the_protocol_runs_over_a_real_line_data()
    {
        QTest::addColumn<FakeBoard::Delivery>("delivery");
        QTest::newRow("all at once") << FakeBoard::Delivery::Whole;
        QTest::newRow("one byte at a time") << FakeBoard::Delivery::ByteByByte;
    }

    void the_protocol_runs_over_a_real_line()
    {
        QFETCH(FakeBoard::Delivery, delivery);
        QByteArray content;
        for (int byte = 0; byte < 256; ++byte) {
            // Leaves 255 byte values; 0x04 is the mark that ends a command and the parts of an
            // answer.
            if (byte != 0x04) {
                content += static_cast<char>(byte);
            }
        }
        QTemporaryDir dir;
        QFile file(dir.filePath("all.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        Pty pty;
        FakeBoard board(FakeBoard::Delivery::Whole);
        board.files["boot.py"] = "";
        SerialPort port;
        port.open(pty.path());
        {
            // The inner scope ends the thread before board.files is read below. The board itself
            // delivers whole answers, as the splitting is done on the line.
            BoardOnLine line(pty, board, delivery);
            QVERIFY(vornelfs::put(dir.filePath("all.bin"), "lib/all.bin", port));
            QVERIFY(vornelfs::get("lib/all.bin", dir.filePath("back.bin"), port));
            QCOMPARE(vornelfs::tree(port), QStringList({"./boot.py", "./lib/all.bin"}));
        }
        QCOMPARE(board.files.value("lib/all.bin"), content);
        QFile back(dir.filePath("back.bin"));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), content);
    }

    void unplugging_during_a_write_is_a_lost_board()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("big.py"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        Pty pty;
        FakeBoard board;
        SerialPort port;
        port.open(pty.path());
        // The file alone has 4096 bytes, so a limit of 300 cuts the line in the middle of the
        // transfer.
        BoardOnLine line(pty, board, FakeBoard::Delivery::Whole, 300);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY_EXCEPTION_THROWN(vornelfs::put(dir.filePath("big.py"), "big.py", port),
                                 BoardLostError);
        QVERIFY(elapsed.elapsed() < 3000);
    }

    void a_vanished_device_is_a_lost_board()
    {
        Pty pty;
        SerialPort port;
        port.open(pty.path());
        // Closing the master hangs up the other end, which the wait must notice well before its
        // 5000 ms are over.
        pty.close_master();
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY_EXCEPTION_THROWN(port.wait_for_ready_read(5000), BoardLostError);
        QVERIFY(elapsed.elapsed() < 1000);
        // The loss also closes the port, and a later write reports the same loss again.
        QVERIFY(!port.is_open());
        QVERIFY_EXCEPTION_THROWN(port.write("x"), BoardLostError);
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serial_port.moc"
