// Opening the board's port through the real QSerialPort on the virtual board's USB device:
// DTR set directly, or through libserialport when the driver ignores Qt's request.
#include "board/usb_board.h"
#include "contrib/serial_port.h"
#include "contrib/vornelfs.h"

#include <QtTest>

using namespace tarn;

class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    // Each row runs the test once on a fresh board; the second row's harness option selects the
    // case where Qt's own DTR request has no effect.
    void opening_sets_dtr_data()
    {
        QTest::addColumn<QStringList>("harness_options");
        QTest::newRow("through Qt") << QStringList();
        QTest::newRow("through libserialport when Qt's request does not stick")
            << QStringList({"--dtr-ignored-on-first-open"});
    }

    void opening_sets_dtr()
    {
        QFETCH(QStringList, harness_options);
        VirtualBoard::Options options;
        options.extra_args = harness_options;
        VirtualBoard board(options);
        QVERIFY2(board.start(), qPrintable(board.error()));
        // The baseline: with dtr=0 here, the dtr=1 read after opening must come from open().
        QCOMPARE(board.command("status"), QString("status plugged dtr=0"));

        SerialPort port;
        port.open(board.port_path());
        QVERIFY(port.is_open());
        QVERIFY(port.device().isDataTerminalReady());
        QCOMPARE(port.device().baudRate(), 115200);
        // The board is asked as well, since the port's own answer shows only the host's view of
        // the line.
        QCOMPARE(board.command("status"), QString("status plugged dtr=1"));
        // Must precede execute(): it reads away boot text and earlier prompts that could otherwise
        // mix with the output compared next.
        QVERIFY(wait_for_prompt(port));
        QCOMPARE(vornelfs::execute({"print('dtr')"}, port),
                 vornelfs::Result("dtr\r\n", QByteArray()));
    }
};

TARN_VBOARD_TEST_MAIN(TestSerialPort)

#include "test_serial_port.moc"
