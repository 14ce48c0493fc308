#include "contrib/board_error.h"
#include "contrib/serial_port.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace tarn;

namespace {

// A pseudo-terminal: a serial line without modem lines, whose master end
// plays the board.
class Pty
{
public:
    Pty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            m_path = QString::fromLocal8Bit(ptsname(m_master));
        }
    }
    ~Pty() { close_master(); }

    const QString &path() const { return m_path; }
    void close_master()
    {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }
    void send(const QByteArray &data)
    {
        QCOMPARE(::write(m_master, data.data(), data.size()), data.size());
    }
    QByteArray receive()
    {
        char buffer[256];
        const ssize_t size = ::read(m_master, buffer, sizeof buffer);
        return size > 0 ? QByteArray(buffer, static_cast<int>(size)) : QByteArray();
    }

private:
    int m_master = -1;
    QString m_path;
};

} // namespace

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
        QCOMPARE(port.device().error(), QSerialPort::NoError);

        port.write("\x03");
        QCOMPARE(pty.receive(), QByteArray("\x03"));
        pty.send("\r\n>>> ");
        QVERIFY(port.wait_for_ready_read(1000));
        QByteArray received = port.read_all();
        while (received.size() < 6 && port.wait_for_ready_read(1000)) {
            received += port.read_all();
        }
        QCOMPARE(received, QByteArray("\r\n>>> "));
        QVERIFY(!port.wait_for_ready_read(50));
    }

    void the_read_time_out_caps_every_wait()
    {
        Pty pty;
        SerialPort port(100);
        port.open(pty.path());
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!port.wait_for_ready_read(5000));
        QVERIFY(elapsed.elapsed() < 1000);
    }

    void a_vanished_device_is_a_lost_board()
    {
        Pty pty;
        SerialPort port;
        port.open(pty.path());
        pty.close_master();
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY_EXCEPTION_THROWN(port.wait_for_ready_read(5000), BoardLostError);
        QVERIFY(elapsed.elapsed() < 1000);
        QVERIFY(!port.is_open());
        QVERIFY_EXCEPTION_THROWN(port.write("x"), BoardLostError);
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serial_port.moc"
