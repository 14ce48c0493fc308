// A real QSerialPort, and the libserialport fallback for DTR, against the virtual board on
// umockdev's USB: found by USB identity, opened, talked to, and lost when unplugged.
#include "board/usb_board.h"
#include "vboard/virtual_board.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QtTest>
#include <libserialport.h>

namespace {

constexpr quint16 VORNEL_VENDOR = 0x20A0;
constexpr quint16 VORNEL_PRODUCT = 0x4269;

// Asks the system anew on each call, so a test can call it again after an unplug or replug and see
// the change. The has...Identifier checks come first because a port without USB identity reports 0
// for both numbers.
QList<QSerialPortInfo> vornel_ports()
{
    QList<QSerialPortInfo> found;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (info.hasVendorIdentifier() && info.vendorIdentifier() == VORNEL_VENDOR &&
            info.hasProductIdentifier() && info.productIdentifier() == VORNEL_PRODUCT)
            found << info;
    }
    return found;
}

const QByteArray RAW_BANNER = "\r\nraw REPL; CTRL-B to exit\r\n>";

// Reads until `token` arrives; what was read, or what there was when the time ran out.
QByteArray read_until(QSerialPort &port, const QByteArray &token, int timeout_ms = 30000)
{
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    // The search covers everything gathered so far, so a token split between two reads is still
    // found. Whatever arrived along with the token is returned too, which is why callers can
    // compare the whole reply.
    while (!data.contains(token) && timer.elapsed() < timeout_ms) {
        // A wait can time out while bytes from an earlier wait are still buffered;
        // bytesAvailable() picks those up. The short 50 ms slices keep the overall limit close to
        // timeout_ms.
        if (port.waitForReadyRead(50) || port.bytesAvailable())
            data += port.readAll();
    }
    return data;
}

// The board link's view of a QSerialPort, for the shared wait for the board's prompt.
class QtPort : public tarn::Port
{
public:
    // Borrows the port, which must outlive this object; at_prompt() needs it for one call only.
    explicit QtPort(QSerialPort &port) : m_port(port) {}
    void write(const QByteArray &data) override { m_port.write(data); }
    void flush() override { m_port.flush(); }
    bool wait_for_ready_read(int msecs) override
    {
        // waitForReadyRead() waits for new data, so bytes already buffered have to be checked
        // first or the call could sit out its timeout with input at hand.
        return m_port.bytesAvailable() || m_port.waitForReadyRead(msecs);
    }
    QByteArray read_all() override { return m_port.readAll(); }

private:
    QSerialPort &m_port;
};

// The board has booted and sits at an empty prompt, with nothing more to read.
bool at_prompt(QSerialPort &port)
{
    QtPort link(port);
    return tarn::wait_for_prompt(link);
}

// A yanked cable shows as ReadError (the pty hangs up) or ResourceError; both mean a lost board.
bool lost(const QSignalSpy &errors)
{
    // Looks through all recorded signals because the spy also catches harmless ones, such as the
    // TimeoutError of a wait that ran out.
    for (const QList<QVariant> &signal : errors) {
        const auto error = signal.first().value<QSerialPort::SerialPortError>();
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
            return true;
    }
    return false;
}

bool open_at_board_speed(QSerialPort &port)
{
    return port.open(QIODevice::ReadWrite) && port.setBaudRate(115200);
}

} // namespace

// Each test starts its own board, and none sets state_dir, so files written in one test do not
// carry over to the next.
class TestQSerialPort : public QObject
{
    Q_OBJECT

private slots:
    // The spies store the error as a QVariant, and lost() reads it back by type, so the type is
    // registered before any test runs.
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    void found_by_usb_identity_with_serial_number()
    {
        tarn::VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        const QList<QSerialPortInfo> ports = vornel_ports();
        QCOMPARE(ports.size(), 1);
        QCOMPARE(ports.first().systemLocation(), board.port_path());
        QCOMPARE(ports.first().serialNumber(), QStringLiteral("VORNEL0001"));
        QCOMPARE(ports.first().manufacturer(), QStringLiteral("Ostrel"));
    }

    void raw_repl_exchange_byte_for_byte()
    {
        tarn::VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        // Declared after the board, so it is destroyed first: the port closes before the harness
        // is told to quit.
        QSerialPort port(board.port_path());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        QVERIFY(port.setDataTerminalReady(true));
        QVERIFY(port.isDataTerminalReady());
        // isDataTerminalReady() gives the host's view; this asks the harness whether the signal
        // reached the board.
        QCOMPARE(board.command(QStringLiteral("status")), QStringLiteral("status plugged dtr=1"));
        QVERIFY(port.setBaudRate(115200));

        // the board may still be booting after the plug: wait for its prompt, then interrupt
        QVERIFY(at_prompt(port));
        port.write("\x03");
        QCOMPARE(read_until(port, "\r\n>>> "), QByteArray("\r\n>>> "));
        port.write("\x01");
        QCOMPARE(read_until(port, RAW_BANNER), RAW_BANNER);
        port.write("print('hi')\x04");
        // "OK" accepts the code, "hi\r\n" is its output, the first \x04 ends the output, the
        // second ends the empty error text, and ">" invites the next command. The token \x04>
        // matches only at the end, as the first \x04 is followed by another.
        QCOMPARE(read_until(port, "\x04>"), QByteArray("OKhi\r\n\x04\x04>"));
        port.write("import os\nprint(os.listdir())\x04");
        QCOMPARE(read_until(port, "\x04>"), QByteArray("OK['boot.py', 'usr']\r\n\x04\x04>"));
    }

    void wrong_speed_hears_only_noise()
    {
        tarn::VirtualBoard::Options options;
        options.timing = false;
        tarn::VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        QSerialPort port(board.port_path());
        QVERIFY(port.open(QIODevice::ReadWrite));
        QCOMPARE(port.baudRate(), 9600); // Qt's default, not the board's
        port.write("\x03");
        // No prompt is expected, so this normally runs for its full limit; one second replaces the
        // default thirty.
        const QByteArray noise = read_until(port, ">>> ", 1000);
        QVERIFY(!noise.contains(">>> "));
        QVERIFY(port.setBaudRate(115200));
        port.write("\x03");
        // Only the ending is compared, because boot output or leftovers from the wrong speed may
        // come before the prompt.
        QVERIFY(read_until(port, "\r\n>>> ").endsWith("\r\n>>> "));
    }

    void libserialport_sets_dtr_when_qt_cannot()
    {
        tarn::VirtualBoard::Options options;
        options.extra_args << QStringLiteral("--dtr-ignored-on-first-open");
        tarn::VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        QSerialPort port(board.port_path());
        QVERIFY(port.open(QIODevice::ReadWrite));
        port.setDataTerminalReady(true);
        QVERIFY(!port.isDataTerminalReady());
        // QSerialPort holds the device exclusively, so it must let go before sp_open() can
        // succeed.
        port.close();

        sp_port *fallback = nullptr;
        QCOMPARE(sp_get_port_by_name(qPrintable(board.port_path()), &fallback), SP_OK);
        int vendor = 0;
        int product = 0;
        QCOMPARE(sp_get_port_usb_vid_pid(fallback, &vendor, &product), SP_OK);
        QCOMPARE(vendor, int(VORNEL_VENDOR));
        QCOMPARE(product, int(VORNEL_PRODUCT));
        QCOMPARE(sp_open(fallback, SP_MODE_READ_WRITE), SP_OK);
        QCOMPARE(sp_set_dtr(fallback, SP_DTR_ON), SP_OK);
        // The handle from sp_get_port_by_name() belongs to the caller: close it, then free it. The
        // status below is read after the close, so DTR is expected to stay set.
        sp_close(fallback);
        sp_free_port(fallback);
        QCOMPARE(board.command(QStringLiteral("status")), QStringLiteral("status plugged dtr=1"));
    }

    void unplug_is_a_lost_device_and_replug_works()
    {
        tarn::VirtualBoard board;
        QVERIFY2(board.start(), qPrintable(board.error()));
        QSerialPort port(board.port_path());
        QVERIFY(open_at_board_speed(port));
        QSignalSpy errors(&port, &QSerialPort::errorOccurred);
        QVERIFY(at_prompt(port));

        QVERIFY(board.unplug());
        // Runs the event loop while it waits, which lets the port notice the hang-up and emit its
        // error.
        QTRY_VERIFY_WITH_TIMEOUT(lost(errors), 15000);
        port.close();
        QVERIFY(vornel_ports().isEmpty());

        QVERIFY(board.plug());
        QCOMPARE(vornel_ports().size(), 1);
        // plug() stores the path it is given, and the node may have a new name, so the path is
        // fetched again for a fresh port.
        QSerialPort again(board.port_path());
        QVERIFY(open_at_board_speed(again));
        QVERIFY(at_prompt(again));
    }

    void unplug_mid_command_cuts_the_answer()
    {
        tarn::VirtualBoard::Options options;
        options.timing = false;
        tarn::VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        // Set before the port opens. Raw mode answers a command with "OK" first, and the banner
        // contains no "OK", so entering raw mode does not trigger the unplug.
        QCOMPARE(board.command(QStringLiteral("on out OK unplug")), QStringLiteral("ok"));
        QSerialPort port(board.port_path());
        QVERIFY(open_at_board_speed(port));
        QSignalSpy errors(&port, &QSerialPort::errorOccurred);
        QVERIFY(at_prompt(port));
        port.write("\x01");
        QCOMPARE(read_until(port, RAW_BANNER), RAW_BANNER);
        // The sleep leaves a second between "OK" and the print, so the cut falls before "late";
        // the 3000 ms read would be long enough to see it otherwise.
        port.write("import time\ntime.sleep(1)\nprint('late')\x04");
        const QByteArray answer = read_until(port, "\x04>", 3000);
        QVERIFY(!answer.contains("late"));
        QTRY_VERIFY_WITH_TIMEOUT(lost(errors), 15000);
        QVERIFY(vornel_ports().isEmpty());
    }

    void board_files_are_visible_to_the_test()
    {
        tarn::VirtualBoard::Options options;
        options.timing = false;
        tarn::VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        QVERIFY(board.write_board_file(QStringLiteral("usr/usr3.py"), "print('slot three')\n"));
        QSerialPort port(board.port_path());
        QVERIFY(open_at_board_speed(port));
        QVERIFY(at_prompt(port));
        port.write("\x01");
        QCOMPARE(read_until(port, RAW_BANNER), RAW_BANNER);
        port.write("f = open('usr/new.txt', 'w')\nf.write('made on the board')\nf.close()\x04");
        // Nothing is printed, since raw mode does not echo the value of f.write(), so both \x04
        // follow "OK" directly. The reply comes after f.close(), so the file is complete when read
        // from the host.
        QCOMPARE(read_until(port, "\x04>"), QByteArray("OK\x04\x04>"));
        QCOMPARE(board.board_file(QStringLiteral("usr/new.txt")), QByteArray("made on the board"));
    }
};

// Without the preload library, main replaces the process with itself before any Qt object exists,
// passing the same arguments, so the tests run in the second start.
TARN_VBOARD_TEST_MAIN(TestQSerialPort)

#include "test_qserialport.moc"
