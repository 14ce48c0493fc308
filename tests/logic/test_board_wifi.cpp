// Reading the board's printed WLAN scan, the join commands' quoting and the
// reason shown for a failed join.
#include "contrib/board_error.h"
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
        QTest::addColumn<QByteArrayList>("ssids");
        QTest::addColumn<QStringList>("names");
        // The doubled backslashes put the escapes into the data as the board prints them, as text
        // such as \x01. Only the first member of each tuple, a Python bytes literal, ends up in
        // the result.
        QTest::newRow("one access point")
            << QByteArray("[(b'HomeNet', b'\\x01\\x02\\x03\\x04\\x05\\x06', 6, -55, 3, False)]\r\n")
            << QByteArrayList{"HomeNet"} << QStringList{"HomeNet"};
        // Python puts a value with an apostrophe in double quotes, so both kinds occur. Brackets
        // and commas inside a literal must not end it, and in the second one the final quote
        // closes the literal because the backslash before it is itself escaped.
        QTest::newRow("quotes, parentheses and commas")
            << QByteArray("[(b\"Bob's (5G), home\", b'', 1, -1, 3, False), "
                          "(b'say \"hi\"\\\\', b'', 1, -1, 3, False)]")
            << QByteArrayList{"Bob's (5G), home", "say \"hi\"\\"}
            << QStringList{"Bob's (5G), home", "say \"hi\"\\"};
        // Each network has two forms. The ssid keeps the exact bytes, which joining needs, and the
        // name is for display: the byte FF becomes a replacement character there and cannot be
        // turned back.
        QTest::newRow("UTF-8 shown decoded, bad bytes replaced, sent as they came")
            << QByteArray("[(b'Caf\\xc3\\xa9', b'', 1, -1, 3, False), "
                          "(b'\\xe3\\x81\\x82\\xff', b'', 1, -1, 3, False)]")
            << QByteArrayList{"Caf\xc3\xa9", "\xe3\x81\x82\xff"}
            << QStringList{QString::fromUtf8("Café"), QString::fromUtf8("あ\xef\xbf\xbd")};
        // The hidden network has an empty name, and the second "A" would only repeat an entry, so
        // one network remains of three.
        QTest::newRow("hidden networks and second access points left out")
            << QByteArray("[(b'A', b'x', 1, -1, 0, False), (b'', b'y', 1, -1, 0, True), "
                          "(b'A', b'w', 1, 0, 0, False)]")
            << QByteArrayList{"A"} << QStringList{"A"};
        // An empty list is a valid answer and gives no error, unlike the empty output in the next
        // test.
        QTest::newRow("no network in reach")
            << QByteArray("[]\r\n") << QByteArrayList{} << QStringList{};
    }
    void scan_result()
    {
        QFETCH(QByteArray, printed);
        QFETCH(QByteArrayList, ssids);
        QFETCH(QStringList, names);
        QByteArrayList got_ssids;
        QStringList got_names;
        for (const ScannedNetwork &network : parse_ssids(printed)) {
            got_ssids << network.ssid;
            got_names << network.name;
        }
        QCOMPARE(got_ssids, ssids);
        QCOMPARE(got_names, names);
    }

    void unreadable_scan_result()
    {
        // No output, a tuple cut short, a name that is text instead of bytes, and a value that is
        // not a list.
        for (const QByteArray &printed : {QByteArray(), QByteArray("[(b'A', b'x', 1"),
                                          QByteArray("[('A', b'x')]"), QByteArray("None")})
            QVERIFY_EXCEPTION_THROWN(parse_ssids(printed), ParseError);
    }

    void connect_command_quotes_both_values()
    {
        const QStringList commands = connect_commands("It's\\m\xc3\xa9", "pa'ss\\");
        // The name has an apostrophe, so it goes in double quotes, with its backslash doubled and
        // the two bytes of é as \xc3\xa9. The password stays in single quotes, with its apostrophe
        // and backslash escaped.
        QCOMPARE(commands.first(), QString("sta.connect(b\"It's\\\\m\\xc3\\xa9\", 'pa\\'ss\\\\')"));
        QCOMPARE(commands.last(), QString("print(sta.ifconfig())"));
        // The password appears in the first command and in none of those after it.
        QVERIFY(!commands.mid(1).join('\n').contains("pa"));
        // An open network: the empty password is sent, not left out, so that
        // the station forgets one it held.
        QCOMPARE(connect_commands("Cafe Guest", "").first(),
                 QString("sta.connect(b'Cafe Guest', '')"));
    }

    void join_failure_data()
    {
        QTest::addColumn<QByteArray>("error_output");
        QTest::addColumn<QString>("shown");
        // The rows append the error as the last line. Neither the traceback nor its line number
        // may reach the message shown.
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
            << "The board did not manage to join this Wi-Fi network in time. Try again closer to "
               "the access point.";
        // A status without a text of its own is shown as a number, so that it can still be looked
        // up.
        QTest::newRow("another status")
            << traceback + "OSError: Wi-Fi connection failed (status 203)\r\n"
            << "The board could not join this Wi-Fi network (status 203).";
        // Without a status there is nothing to translate, so the last line is shown as the board
        // wrote it, less its line end.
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
