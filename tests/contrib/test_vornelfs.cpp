#include "contrib/board_error.h"
#include "contrib/devicefs.h"
#include "contrib/vornelfs.h"
#include "fake_board.h"
#include "files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarn;
using testing::read_file;
using testing::write_file;
using Delivery = FakeBoard::Delivery;

Q_DECLARE_METATYPE(FakeBoard::Delivery)

namespace {

// What raw_on sends, byte for byte.
const QByteArray RAW_ON = QByteArray("\x02\r\x03\r\x03\r\x03\r\x01\x04", 10);

} // namespace

class TestVornelfs : public QObject
{
    Q_OBJECT

private:
    static void add_deliveries()
    {
        QTest::addColumn<Delivery>("delivery");
        QTest::newRow("all at once") << Delivery::Whole;
        QTest::newRow("in halves") << Delivery::Halves;
        QTest::newRow("one byte at a time") << Delivery::ByteByByte;
    }

private slots:
    void read_until_finds_a_token_split_across_reads()
    {
        FakeBoard board(Delivery::ByteByByte);
        board.raw_mode = true;
        board.scripted["x"] = {"abc", ""};
        board.write("x\x04");
        QCOMPARE(vornelfs::read_until(board, "\x04>"), QByteArray("OKabc\x04\x04>"));
        QCOMPARE(board.read_all(), QByteArray());
    }

    void cut_frame_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<bool>("valid");
        QTest::newRow("output") << QByteArray("OKhi\r\n\x04\x04>") << QByteArray("hi\r\n")
                                << QByteArray() << true;
        QTest::newRow("traceback") << QByteArray("OK\x04Trace\r\n\x04>") << QByteArray()
                                   << QByteArray("Trace\r\n") << true;
        QTest::newRow("bytes after the frame are dropped")
            << QByteArray("OKa\x04\x04>junk") << QByteArray("a") << QByteArray() << true;
        QTest::newRow("no inner 0x04")
            << QByteArray("OKabc\x04>") << QByteArray() << QByteArray() << false;
        QTest::newRow("token only") << QByteArray("\x04>") << QByteArray() << QByteArray() << false;
    }

    void cut_frame()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, error);
        QFETCH(bool, valid);
        if (!valid) {
            QVERIFY_EXCEPTION_THROWN(vornelfs::cut_frame(answer), FormatError);
            return;
        }
        const vornelfs::Result result = vornelfs::cut_frame(answer);
        QCOMPARE(result.first, output);
        QCOMPARE(result.second, error);
    }

    void a_long_command_goes_out_in_paced_slices()
    {
        FakeBoard board;
        board.raw_mode = true;
        const QString command = "x = '" + QString(64, 'a') + "'";
        QCOMPARE(command.toUtf8().size(), 70);
        board.scripted[command] = {"", ""};
        vornelfs::send_cmd({command}, board);
        QCOMPARE(board.written.size(), 4);
        QCOMPARE(board.written[0].size(), 32);
        QCOMPARE(board.written[1].size(), 32);
        QCOMPARE(board.written[2].size(), 6);
        QCOMPARE(board.written[3], QByteArray("\x04"));
        QCOMPARE(QString::fromUtf8(board.written[0] + board.written[1] + board.written[2]),
                 command);
        for (int i = 1; i < 4; ++i) {
            QVERIFY2(board.written_at_ms[i] - board.written_at_ms[i - 1] >= 9.5,
                     qPrintable(QString("no pause before write %1").arg(i)));
        }
    }

    void raw_on_data() { add_deliveries(); }

    void raw_on()
    {
        // All at once, the soft-reboot notice and the banner after it come
        // in one read; the host must not wait for the banner again. In
        // halves, the notice comes with the banner's first bytes.
        QFETCH(Delivery, delivery);
        FakeBoard board(delivery);
        QElapsedTimer elapsed;
        elapsed.start();
        vornelfs::raw_on(board);
        QVERIFY(elapsed.elapsed() < 1000);
        QCOMPARE(board.sent(), RAW_ON);
        QVERIFY(board.raw_mode);
        QCOMPARE(board.flushes, 2);
    }

    void raw_on_asks_again_when_more_follows_the_banner_data() { add_deliveries(); }

    void raw_on_asks_again_when_more_follows_the_banner()
    {
        QFETCH(Delivery, delivery);
        FakeBoard board(delivery);
        board.after_reboot_banner = "\r\nboot.py output";
        vornelfs::raw_on(board);
        if (delivery == Delivery::ByteByByte) {
            // The banner ends its read: nothing more to ask.
            QCOMPARE(board.sent(), RAW_ON);
        } else {
            QCOMPARE(board.sent(), RAW_ON + "\r\x01");
        }
    }

    void send_cmd_stops_at_the_first_error_data() { add_deliveries(); }

    void send_cmd_stops_at_the_first_error()
    {
        QFETCH(Delivery, delivery);
        FakeBoard board(delivery);
        board.raw_mode = true;
        board.scripted["print(1)"] = {"1\r\n", ""};
        board.scripted["print(2)"] = {"2\r\n", ""};
        const auto [output, error] = vornelfs::send_cmd({"print(1)", "1/0", "print(2)"}, board);
        QCOMPARE(output, QByteArray());
        QVERIFY(error.contains("NameError"));
        QCOMPARE(board.commands, QStringList({"print(1)", "1/0"}));
        QVERIFY(!board.sent().contains("print(2)"));

        QCOMPARE(vornelfs::send_cmd({"print(1)", "print(2)"}, board),
                 vornelfs::Result("1\r\n2\r\n", ""));
        QCOMPARE(vornelfs::send_cmd({}, board), vornelfs::Result());
    }

    void execute_leaves_raw_mode_only_on_success()
    {
        FakeBoard board;
        board.scripted["print(1)"] = {"1\r\n", ""};
        QCOMPARE(vornelfs::execute({"print(1)"}, board), vornelfs::Result("1\r\n", ""));
        QVERIFY(!board.raw_mode);
        QVERIFY(board.sent().startsWith(RAW_ON));
        QVERIFY(board.sent().endsWith("print(1)\x04\x02"));

        const auto [output, error] = vornelfs::execute({"print(1)", "boom"}, board);
        QCOMPARE(output, QByteArray());
        QVERIFY(!error.isEmpty());
        QVERIFY(board.raw_mode);
        QVERIFY(board.sent().endsWith("boom\x04"));
    }

    void bytes_literal_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QByteArray>("literal");
        QTest::newRow("plain") << QByteArray("ab c") << QByteArray("b'ab c'");
        QTest::newRow("single quote only: double quotes")
            << QByteArray("it's") << QByteArray("b\"it's\"");
        QTest::newRow("both quotes: single quotes, escaped")
            << QByteArray("'\"'") << QByteArray("b'\\'\"\\''");
        QTest::newRow("double quote only") << QByteArray("\"x\"") << QByteArray("b'\"x\"'");
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("b'a\\\\b'");
        QTest::newRow("named controls") << QByteArray("\t\n\r") << QByteArray("b'\\t\\n\\r'");
        QTest::newRow("other bytes as lower-case hex")
            << QByteArray("\x00\x1f\x7f\xff", 4) << QByteArray("b'\\x00\\x1f\\x7f\\xff'");
    }

    void bytes_literal()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QByteArray, literal);
        QCOMPARE(vornelfs::bytes_literal(chunk), literal);
    }

    void put_writes_one_command_per_64_bytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("chunks");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("130 bytes") << QByteArray(130, 'z')
                                   << QStringList({"f(b'" + QString(64, 'z') + "')",
                                                   "f(b'" + QString(64, 'z') + "')", "f(b'zz')"});
        QTest::newRow("quote choice per chunk")
            << QByteArray(63, 'a') + "'" + "\"" + QByteArray(62, 'b') + "'" + "\"x"
            << QStringList({"f(b\"" + QString(63, 'a') + "'\")",
                            "f(b'\"" + QString(62, 'b') + "\\'')", "f(b'\"x')"});
    }

    void put_writes_one_command_per_64_bytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, chunks);
        QTemporaryDir dir;
        const QString local = dir.filePath("main.py");
        write_file(local, content);
        FakeBoard board;
        QVERIFY(vornelfs::put(local, QString(), board));
        QCOMPARE(board.commands, QStringList({"fd = open('main.py', 'wb')", "f = fd.write"}) +
                                     chunks + QStringList({"fd.close()"}));
        QCOMPARE(board.files.value("main.py"), content);
        QVERIFY(!board.raw_mode);
    }

    void put_without_a_local_file_fails_before_sending()
    {
        QTemporaryDir dir;
        FakeBoard board;
        for (const QString &path : {dir.filePath("missing.py"), dir.path()}) {
            try {
                vornelfs::put(path, QString(), board);
                QFAIL("put did not fail");
            } catch (const IOError &error) {
                QCOMPARE(error.message(), QString("No such file."));
            }
        }
        QVERIFY(board.written.isEmpty());
    }

    void every_byte_but_0x04_round_trips_data() { add_deliveries(); }

    void every_byte_but_0x04_round_trips()
    {
        QFETCH(Delivery, delivery);
        QByteArray content;
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (int byte = 0; byte < 256; ++byte) {
                if (byte != 0x04) {
                    content += static_cast<char>(byte);
                }
            }
        }
        QTemporaryDir dir;
        write_file(dir.filePath("all.bin"), content);
        FakeBoard board(delivery);
        QVERIFY(vornelfs::put(dir.filePath("all.bin"), "lib/all.bin", board));
        QCOMPARE(board.files.value("lib/all.bin"), content);
        QVERIFY(vornelfs::get("lib/all.bin", dir.filePath("back.bin"), board));
        QCOMPARE(read_file(dir.filePath("back.bin")), content);
        QVERIFY(!board.raw_mode);
    }

    void get_sends_the_fetch_commands_as_written()
    {
        QTemporaryDir dir;
        FakeBoard board;
        board.files["x.py"] = "print(1)\n";
        QVERIFY(vornelfs::get("x.py", dir.filePath("x.py"), board));
        QCOMPARE(board.commands,
                 QStringList({"try:\n from microbit import uart as u\nexcept ImportError:\n"
                              " try:\n  from machine import UART\n  u = UART(0, 115200)\n"
                              " except Exception:\n  try:\n   from sys import stdout as u\n"
                              "  except Exception:\n"
                              "   raise Exception('Could not find UART module in device.')",
                              "f = open('x.py', 'rb')", "r = f.read", "result = True",
                              "while result:\n result = r(32)\n if result:\n  u.write(result)\n",
                              "f.close()"}));
    }

    void get_of_a_file_holding_0x04_fails()
    {
        QTemporaryDir dir;
        FakeBoard board;
        board.files["x.bin"] = QByteArray("ab\x04"
                                          "cd",
                                          5);
        const QString local = dir.filePath("x.bin");
        QVERIFY_EXCEPTION_THROWN(vornelfs::get("x.bin", local, board), IOError);
        QVERIFY(!QFile::exists(local));
        QVERIFY(board.raw_mode);
    }

    void file_errors_carry_the_cleaned_board_error()
    {
        QTemporaryDir dir;
        FakeBoard board;
        const auto expect_enoent = [](auto operation) {
            try {
                operation();
                QFAIL("no error");
            } catch (const IOError &error) {
                QCOMPARE(error.message(), QString("OSError: [Errno 2] ENOENT"));
            }
        };
        expect_enoent([&] { vornelfs::rm("gone.py", board); });
        expect_enoent([&] { vornelfs::get("gone.py", dir.filePath("gone.py"), board); });
        board.scripted["print(os.listdir())"] = {"", "Traceback (most recent call last):\r\n"
                                                     "  File \"<stdin>\", line 1\r\n"
                                                     "OSError: [Errno 2] ENOENT\r\n"};
        expect_enoent([&] { vornelfs::ls(board); });
    }

    void names_cannot_change_a_command()
    {
        // Quotes, backslashes and control bytes (0x04 would run a cut-off
        // command) stay inside the literal.
        const QString name = QString("a'b\\c\"d\ne\x04"
                                     "f\u00e9.py");
        QCOMPARE(vornelfs::string_literal(name), QString("'a\\'b\\\\c\"d\\x0ae\\x04f\u00e9.py'"));
        QTemporaryDir dir;
        write_file(dir.filePath("local.py"), "x = 1\n");
        FakeBoard board;
        vornelfs::put(dir.filePath("local.py"), name, board);
        QCOMPARE(board.files.keys(), QStringList({name}));
        // One for raw_on, one after each of the four commands.
        QCOMPARE(board.sent().count('\x04'), 5);
        QVERIFY(vornelfs::rm(name, board));
        QVERIFY(board.files.isEmpty());
    }

    void tree_data() { add_deliveries(); }

    void tree()
    {
        QFETCH(Delivery, delivery);
        FakeBoard board(delivery);
        board.files["boot.py"] = "";
        board.files["lib/x.py"] = "";
        board.empty_folders.insert("empty");
        QCOMPARE(vornelfs::tree(board), QStringList({"./boot.py", "./lib/x.py"}));
        QCOMPARE(
            board.commands,
            QStringList({"import os", "print(os.listdir('.'))", "import os",
                         "print(os.stat('./boot.py'))", "import os", "print(os.stat('./empty'))",
                         "import os", "print(os.listdir('./empty'))", "import os",
                         "print(os.stat('./lib'))", "import os", "print(os.listdir('./lib'))",
                         "import os", "print(os.stat('./lib/x.py'))"}));
        QVERIFY(!board.raw_mode);
        QCOMPARE(devicefs::tree(board), QStringList({"./boot.py", "./lib/x.py"}));
    }

    void tree_ends_at_an_entry_that_cannot_be_read()
    {
        FakeBoard board;
        board.files["a.py"] = "";
        board.scripted["print(os.stat('./a.py'))"] = {"", "OSError: [Errno 5] EIO\r\n"};
        QVERIFY_EXCEPTION_THROWN(vornelfs::tree(board), ParseError);
        QVERIFY(board.raw_mode);
    }

    void ls_and_version()
    {
        FakeBoard board;
        board.files["boot.py"] = "";
        board.files["lib/x.py"] = "";
        QCOMPARE(vornelfs::ls(board), QStringList({"boot.py", "lib"}));
        const QMap<QString, QString> uname = vornelfs::version(board);
        QCOMPARE(uname.value("sysname"), QString("esp32"));
        QCOMPARE(uname.value("version"), QString("v1.29.0 on 2026-12-15"));
        QCOMPARE(uname.value("machine"), QString("Vornel with ESP32"));
        QCOMPARE(uname.size(), 5);

        board.scripted["print(os.uname())"] = {"", "Traceback (most recent call last):\r\n"
                                                   "  File \"<stdin>\", line 1, in <module>\r\n"
                                                   "AttributeError: no attribute\r\n"};
        try {
            vornelfs::version(board);
            QFAIL("no error");
        } catch (const ValueError &error) {
            QCOMPARE(error.message(), QString("AttributeError: no attribute"));
        }
        board.scripted["print(os.uname())"] = {"uname\r\n", ""};
        try {
            vornelfs::version(board);
            QFAIL("no error");
        } catch (const ValueError &error) {
            QCOMPARE(error.message(), QString());
        }
    }

    void clean_error_data()
    {
        QTest::addColumn<QByteArray>("error_output");
        QTest::addColumn<QString>("text");
        QTest::newRow("traceback") << QByteArray("Traceback (most recent call last):\r\n"
                                                 "  File \"<stdin>\", line 1, in <module>\r\n"
                                                 "ZeroDivisionError: divide by zero\r\n")
                                   << "ZeroDivisionError: divide by zero";
        QTest::newRow("two frames, two-line message")
            << QByteArray("Traceback (most recent call last):\r\n"
                          "  File \"<stdin>\", line 3, in <module>\r\n"
                          "  File \"lib.py\", line 9, in f\r\n"
                          "Exception: one\r\ntwo\r\n")
            << "Exception: one two";
        QTest::newRow("no traceback") << QByteArray("  plain text \n") << "plain text";
        QTest::newRow("binary") << QByteArray("a\x01\x02\x04z\xff", 6) << "a z\uFFFD";
        QTest::newRow("blank") << QByteArray("\r\n \r\n") << "The board reported an error.";
        QTest::newRow("long") << QByteArray(500, 'x') << QString(199, 'x') + QChar(0x2026);
        QTest::newRow("long, cut before a character beyond the basic plane")
            << QByteArray(198, 'x') + QByteArray("\xf0\x9f\x98\x80", 4) + QByteArray(100, 'y')
            << QString(198, 'x') + QChar(0x2026);
    }

    void clean_error()
    {
        QFETCH(QByteArray, error_output);
        QFETCH(QString, text);
        QCOMPARE(devicefs::clean_error(error_output), text);
    }

    void a_board_printing_forever_ends_the_wait_at_the_limit()
    {
        FakeBoard board;
        board.silent = true;
        board.chatty = true;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY_EXCEPTION_THROWN(vornelfs::read_until(board, "\x04>", 5000, 300), TimeoutError);
        QVERIFY(elapsed.elapsed() >= 300 && elapsed.elapsed() < 2000);
        QVERIFY(board.chatter_sent() > 10);
    }

    void a_silent_board_times_out_after_one_wait()
    {
        FakeBoard board;
        board.silent = true;
        board.raw_mode = true;
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            vornelfs::send_cmd({"print(1)", "print(2)"}, board);
            QFAIL("no time-out");
        } catch (const TimeoutError &error) {
            QCOMPARE(error.message(), QString("Transfer synchronization processing failed"));
        }
        QVERIFY(elapsed.elapsed() >= 4900 && elapsed.elapsed() < 6000);
        QCOMPARE(board.sent(), QByteArray("print(1)\x04"));
    }
};

QTEST_GUILESS_MAIN(TestVornelfs)
#include "test_vornelfs.moc"
