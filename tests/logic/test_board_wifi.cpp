// Reading the board's printed WLAN scan, the join commands' quoting and the
// reason shown for a failed join.
#include "logic/board_wifi.h"

#include <QtTest>

using namespace tarn;

class TestBoardWifi : public QObject
{
    Q_OBJECT

private slots:
    void scan_result_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one access point")
            << QByteArray("[(b'HomeNet', b'\\x01\\x02\\x03\\x04\\x05\\x06', 6, -55, 3, False)]\r\n")
            << QStringList{"HomeNet"};
        QTest::newRow("duplicates, empty and escaped names as they come")
            << QByteArray("[(b'A', b'x', 1, -1, 0, False), (b'', b'y', 1, -1, 0, True), "
                          "(b'\\xe3\\x81\\x82', b'z', 1, -1, 0, False), (b'A', b'w', 1, 0, 0, 0)]")
            << QStringList{"A", "", "xe3x81x82", "A"};
        QTest::newRow("a quote inside the name")
            << QByteArray("[(b\"Bob's\", b'', 1)]") << QStringList{"\"Bobs\""};
        QTest::newRow("nothing printed (no network module)") << QByteArray() << QStringList{};
    }
    void scan_result()
    {
        QFETCH(QByteArray, printed);
        QFETCH(QStringList, names);
        QCOMPARE(parse_ssids(printed), names);
    }

    void connect_command_quotes_both_values()
    {
        const QStringList commands = connect_commands("It's\\me", "pa'ss\\");
        QCOMPARE(commands.first(), QString("sta.connect('It\\'s\\\\me', 'pa\\'ss\\\\')"));
        QCOMPARE(commands.last(), QString("print(sta.ifconfig())"));
        QVERIFY(!commands.mid(1).join('\n').contains("pa"));
    }

    void join_failure_data()
    {
        QTest::addColumn<QByteArray>("error_output");
        QTest::addColumn<QString>("shown");
        const QByteArray traceback = "Traceback (most recent call last):\r\n"
                                     "  File \"<stdin>\", line 7, in <module>\r\n";
        QTest::newRow("wrong password")
            << traceback + "OSError: Wi-Fi connection failed (status 202)\r\n"
            << "The password of this Wi-Fi network is wrong.";
        QTest::newRow("no such network")
            << traceback + "OSError: Wi-Fi connection failed (status 201)\r\n"
            << "The board cannot find this Wi-Fi network. Check its name and that the board is "
               "within reach of it.";
        QTest::newRow("gave up while still connecting")
            << traceback + "OSError: Wi-Fi connection failed (status 1001)\r\n"
            << "The board could not join this Wi-Fi network (status 1001).";
        QTest::newRow("any other error: the board's own")
            << traceback + "ImportError: no module named 'network'\r\n"
            << "ImportError: no module named 'network'";
    }
    void join_failure()
    {
        QFETCH(QByteArray, error_output);
        QFETCH(QString, shown);
        QCOMPARE(join_failure_text(error_output), shown);
    }
};

QTEST_MAIN(TestBoardWifi)
#include "test_board_wifi.moc"
