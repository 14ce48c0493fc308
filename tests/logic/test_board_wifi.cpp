// Reading the board's printed WLAN scan, and the join commands' quoting.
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
};

QTEST_MAIN(TestBoardWifi)
#include "test_board_wifi.moc"
