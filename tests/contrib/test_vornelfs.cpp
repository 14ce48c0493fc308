/*
 * Checks the board protocol and the file operations built on it against FakeBoard, which records
 * what it receives and answers from scripted replies or its own files. A command is sent with a
 * closing 0x04; the answer is OK, the output, 0x04, the error, 0x04 and >. read_until collects
 * such an answer, cut_frame splits it and send_cmd chains commands, while execute and the file
 * operations enter raw mode first. Tests that call send_cmd directly therefore set raw_mode
 * themselves. Several tests repeat with answers delivered whole, in halves and byte by byte,
 * because reads can split an answer anywhere.
 */
#include "contrib/board_error.h"
#include "contrib/board_space.h"
#include "contrib/devicefs.h"
#include "contrib/transfer.h"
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

// The alias Delivery names the same type, so this one registration serves the columns declared
// with either name.
Q_DECLARE_METATYPE(FakeBoard::Delivery)

namespace {

// What raw_on sends, byte for byte.
const QByteArray RAW_ON = QByteArray("\x02\r\x03\r\x03\r\x03\r\x01\x04", 10);

} // namespace

class TestVornelfs : public QObject
{
    Q_OBJECT

private:
    // Shared by the _data slots of the tests that depend on how answers are split; those tests
    // fetch the column by the name "delivery".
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
        // A scripted reply is a pair of output and error text, found by the exact text of the
        // command.
        board.scripted["x"] = {"abc", ""};
        board.write("x\x04");
        // The first 0x04 ends the output and is followed by another 0x04, not by >, so reading
        // goes on. The token's own two bytes arrive in separate reads here and must still be
        // recognised.
        QCOMPARE(vornelfs::read_until(board, "\x04>"), QByteArray("OKabc\x04\x04>"));
        // Nothing remains, as reading stopped exactly at the end of the frame.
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
        // The 0x04 straight after OK means empty output, and the text between the two marks is the
        // error.
        QTest::newRow("traceback") << QByteArray("OK\x04Trace\r\n\x04>") << QByteArray()
                                   << QByteArray("Trace\r\n") << true;
        QTest::newRow("bytes after the frame are dropped")
            << QByteArray("OKa\x04\x04>junk") << QByteArray("a") << QByteArray() << true;
        // The one 0x04 belongs to the closing token. Without the mark between output and error the
        // two cannot be told apart, so the answer is refused.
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
        // Five characters before the letters, 64 letters and one quote make 70 bytes, which go out
        // as slices of 32, 32 and 6.
        QCOMPARE(command.toUtf8().size(), 70);
        board.scripted[command] = {"", ""};
        vornelfs::send_cmd({command}, board);
        // the board refuses raw-paste mode; later commands do not ask again
        QCOMPARE(board.written.size(), 5);
        // The literal is in two parts because A is a hex digit: written together, C++ would read
        // \x05A as one escape.
        QCOMPARE(board.written[0], QByteArray("\x05"
                                              "A\x01"));
        QCOMPARE(board.written[1].size(), 32);
        QCOMPARE(board.written[2].size(), 32);
        QCOMPARE(board.written[3].size(), 6);
        QCOMPARE(board.written[4], QByteArray("\x04"));
        QCOMPARE(QString::fromUtf8(board.written[1] + board.written[2] + board.written[3]),
                 command);
        // The refusal is remembered on the port, so the second call sends four writes, three
        // slices and the 0x04, and the total rises from five to nine.
        QCOMPARE(board.sending(), Port::Sending::Paced);
        vornelfs::send_cmd({command}, board);
        QCOMPARE(board.written.size(), 9);
        // The pauses checked lie before the second slice, before the third and before the closing
        // 0x04.
        for (int i = 2; i < 5; ++i) {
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
        // Waiting for a banner that had already been read would run into a time-out and push the
        // duration beyond this limit.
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
        // Output that follows the banner means that the collected answer no longer ends with it,
        // unless reading stopped exactly at the banner.
        board.after_reboot_banner = "\r\nboot.py output";
        vornelfs::raw_on(board);
        if (delivery == Delivery::ByteByByte) {
            // The banner ends its read: nothing more to ask.
            QCOMPARE(board.sent(), RAW_ON);
        } else {
            // Whole or in halves, the read that completes the banner also brings the text after
            // it. One more \r and 0x01 then make the board print a fresh banner.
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
        // 1/0 has no scripted reply, and the fake board answers it with a NameError. The output of
        // the successful first command is dropped, as the result carries the error alone.
        const auto [output, error] = vornelfs::send_cmd({"print(1)", "1/0", "print(2)"}, board);
        QCOMPARE(output, QByteArray());
        QVERIFY(error.contains("NameError"));
        QCOMPARE(board.commands, QStringList({"print(1)", "1/0"}));
        QVERIFY(!board.sent().contains("print(2)"));

        // When all commands succeed their outputs are joined in order, without a separator.
        QCOMPARE(vornelfs::send_cmd({"print(1)", "print(2)"}, board),
                 vornelfs::Result("1\r\n2\r\n", ""));
        // An empty list of commands gives an empty result and no error.
        QCOMPARE(vornelfs::send_cmd({}, board), vornelfs::Result());
    }

    void execute_leaves_raw_mode_only_on_success()
    {
        FakeBoard board;
        board.scripted["print(1)"] = {"1\r\n", ""};
        QCOMPARE(vornelfs::execute({"print(1)"}, board), vornelfs::Result("1\r\n", ""));
        QVERIFY(!board.raw_mode);
        QVERIFY(board.sent().startsWith(RAW_ON));
        // The last byte, 0x02, leaves raw mode and follows the 0x04 of the final command.
        QVERIFY(board.sent().endsWith("print(1)\x04\x02"));

        const auto [output, error] = vornelfs::execute({"print(1)", "boom"}, board);
        QCOMPARE(output, QByteArray());
        QVERIFY(!error.isEmpty());
        // After an error no 0x02 is sent and the board stays in raw mode. The next raw_on copes
        // with that, since its own sequence begins with 0x02.
        QVERIFY(board.raw_mode);
        QVERIFY(board.sent().endsWith("boom\x04"));
    }

    void bytes_literal_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QByteArray>("literal");
        QTest::newRow("plain") << QByteArray("ab c") << QByteArray("b'ab c'");
        // The quote is chosen as Python's repr does it: double quotes only when the bytes hold a
        // single quote and no double quote.
        QTest::newRow("single quote only: double quotes")
            << QByteArray("it's") << QByteArray("b\"it's\"");
        // Both kinds occur, so the outer quotes are single and the inner single ones are escaped:
        // '"' becomes b'\'"\''.
        QTest::newRow("both quotes: single quotes, escaped")
            << QByteArray("'\"'") << QByteArray("b'\\'\"\\''");
        QTest::newRow("double quote only") << QByteArray("\"x\"") << QByteArray("b'\"x\"'");
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("b'a\\\\b'");
        QTest::newRow("named controls") << QByteArray("\t\n\r") << QByteArray("b'\\t\\n\\r'");
        // The length is given because the first byte is zero, at which a plain C string would end.
        QTest::newRow("other bytes as lower-case hex")
            << QByteArray("\x00\x1f\x7f\xff", 4) << QByteArray("b'\\x00\\x1f\\x7f\\xff'");
    }

    void bytes_literal()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QByteArray, literal);
        QCOMPARE(vornelfs::bytes_literal(chunk), literal);
    }

    void put_writes_a_partial_file_in_64_byte_commands_then_renames_it_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("chunks");
        // An empty file needs no chunk; opening and closing the partial file is enough to create
        // it.
        QTest::newRow("empty") << QByteArray() << QStringList();
        // 130 bytes are 64 + 64 + 2, hence three commands, the last one with two letters.
        QTest::newRow("130 bytes") << QByteArray(130, 'z')
                                   << QStringList({"f(b'" + QString(64, 'z') + "')",
                                                   "f(b'" + QString(64, 'z') + "')", "f(b'zz')"});
        // The content is cut at 64 and 128 bytes. The first chunk ends in a single quote and takes
        // double quotes, the second holds both kinds and escapes its last one, and the third has
        // just a double quote and takes single ones.
        QTest::newRow("quote choice per chunk")
            << QByteArray(63, 'a') + "'" + "\"" + QByteArray(62, 'b') + "'" + "\"x"
            << QStringList({"f(b\"" + QString(63, 'a') + "'\")",
                            "f(b'\"" + QString(62, 'b') + "\\'')", "f(b'\"x')"});
    }

    void put_writes_a_partial_file_in_64_byte_commands_then_renames_it()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, chunks);
        QTemporaryDir dir;
        const QString local = dir.filePath("main.py");
        write_file(local, content);
        FakeBoard board;
        // With an empty target the file takes the name of the local one, main.py.
        QVERIFY(vornelfs::put(local, QString(), board));
        // Two commands surround the chunks: one opens the partial file, the other closes it and
        // puts it in place.
        QCOMPARE(board.commands.size(), chunks.size() + 2);
        // mkdir fails when the folder is there already, so its OSError is ignored. The short name
        // f keeps the many chunk commands small.
        QCOMPARE(board.commands.first(),
                 QString("import os\ntry:\n os.mkdir('.tarn-copy')\nexcept OSError:\n pass\n"
                         "fd = open('.tarn-copy/part', 'wb')\nf = fd.write"));
        QCOMPARE(board.commands.mid(1, chunks.size()), chunks);
        // main.py is left alone until this command. Some file systems refuse to rename onto an
        // existing file, so an OSError leads to removing the old one and trying the rename again.
        QCOMPARE(board.commands.last(), QString("import os\nfd.close()\ntry:\n"
                                                " os.rename('.tarn-copy/part', 'main.py')\n"
                                                "except OSError:\n"
                                                " os.remove('main.py')\n"
                                                " os.rename('.tarn-copy/part', 'main.py')"));
        QCOMPARE(board.files.value("main.py"), content);
        QVERIFY(!board.raw_mode);
    }

    void a_copy_the_board_refuses_midway_keeps_the_old_file()
    {
        QTemporaryDir dir;
        const QString local = dir.filePath("main.py");
        write_file(local, QByteArray(130, 'z'));
        FakeBoard board;
        board.files["main.py"] = "old";
        // The third chunk fails after 128 bytes are written. The renaming command never goes out,
        // so the old main.py stays whole.
        board.scripted["f(b'zz')"] = {"", "Traceback (most recent call last):\r\n"
                                          "  File \"<stdin>\", line 1, in <module>\r\n"
                                          "OSError: [Errno 28] ENOSPC\r\n"};
        try {
            vornelfs::put(local, "main.py", board);
            QFAIL("put did not fail");
        } catch (const BoardFullError &error) {
            // A board that cannot tell its free space: the size needed alone.
            QCOMPARE(error.message(),
                     QString("The board's storage is full. This needs 130 bytes. Remove files you "
                             "no longer need from the board in Files, then try again."));
            // -1 stands for free space that is not known, as 0 would mean a board with none left.
            // The message then leaves that number out.
            QCOMPARE(error.space.free, qint64(-1));
        }
        QCOMPARE(board.files.value("main.py"), QByteArray("old"));
        // The failed copy still has to clear its partial file from the board, and does so once.
        QCOMPARE(board.cleanups, 1);
    }

    void a_copy_is_skipped_only_when_size_and_hash_match_data()
    {
        QTest::addColumn<QByteArray>("on_board");
        QTest::addColumn<bool>("hashlib");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("same bytes") << QByteArray("x = 1\n") << true << true;
        // Both have six bytes, so the size says nothing and the hash must tell them apart.
        QTest::newRow("same size, other bytes") << QByteArray("x = 2\n") << true << false;
        QTest::newRow("other size") << QByteArray("x = 10\n") << true << false;
        QTest::newRow("no such file") << QByteArray() << true << false;
        // The bytes are equal, but without hashlib the board cannot prove it, so the file is
        // copied again.
        QTest::newRow("no hashlib") << QByteArray("x = 1\n") << false << false;
    }

    void a_copy_is_skipped_only_when_size_and_hash_match()
    {
        QFETCH(QByteArray, on_board);
        QFETCH(bool, hashlib);
        QFETCH(bool, skipped);
        QTemporaryDir dir;
        write_file(dir.filePath("a.py"), "x = 1\n");
        FakeBoard board;
        board.hashlib = hashlib;
        // An empty on_board column means that the file does not exist on the board, not that it is
        // empty.
        if (!on_board.isEmpty()) {
            board.files["lib/a.py"] = on_board;
        }
        const vornelfs::Written written = devicefs::put(dir.filePath("a.py"), "lib/a.py", board);
        QCOMPARE(written == vornelfs::Written::Unchanged, skipped);
        // One command asks the board about the file. A copy adds three: open, a single chunk for
        // the six bytes, and close with rename.
        QCOMPARE(board.commands.size(), skipped ? 1 : 4);
        QCOMPARE(board.files.value("lib/a.py"), QByteArray("x = 1\n"));
        QVERIFY(!board.raw_mode);
    }

    void put_fails_before_sending_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const QString missing("No such file.");
        QTest::newRow("missing file") << "missing.py" << QString() << missing;
        // An empty name resolves to the temporary folder itself, which exists but cannot be sent
        // as a file.
        QTest::newRow("folder") << "" << QString() << missing;
    }

    void put_fails_before_sending()
    {
        QFETCH(QString, local);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QTemporaryDir dir;
        write_file(dir.filePath("a.py"), "x");
        FakeBoard board;
        try {
            vornelfs::put(dir.filePath(local), target, board);
            QFAIL("put did not fail");
        } catch (const IOError &error) {
            QCOMPARE(error.message(), message);
        }
        // The local file is checked before raw_on, so a wrong path does not restart the board or
        // stop its program.
        QVERIFY(board.written.isEmpty());
    }

    void every_byte_round_trips_data() { add_deliveries(); }

    void every_byte_round_trips()
    {
        QFETCH(Delivery, delivery);
        QByteArray content;
        // Two rounds give 512 bytes, eight full chunks of 64, including the step from 0xff back to
        // 0x00.
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (int byte = 0; byte < 256; ++byte) {
                content += static_cast<char>(byte);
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

    void a_fetch_that_arrives_altered_leaves_the_local_file_data()
    {
        QTest::addColumn<QByteArray>("output");
        // An answer is a size line and then the content, with 0x10 J for LF and 0x10 M for CR.
        // Here six bytes follow the size 6, so the count alone would accept them; the bare CR and
        // LF have to be refused.
        QTest::newRow("CR added before LF") << QByteArray("6\r\nab\r\ncd");
        // ab, LF and cd are five bytes where six were announced.
        QTest::newRow("a byte short") << QByteArray("6\r\nab\x10Jcd");
        QTest::newRow("a byte too many") << QByteArray("6\r\nab\x10Jcde\x10M");
        // Counted as one byte the unknown escape would make six, so the size cannot reveal it.
        QTest::newRow("unknown escape") << QByteArray("6\r\nab\x10Xcde");
        QTest::newRow("escape at the end") << QByteArray("6\r\nabcde\x10");
        QTest::newRow("no size") << QByteArray("abcdef");
        QTest::newRow("size not a number") << QByteArray("-6\r\nab\x10Jcde");
    }

    void a_fetch_that_arrives_altered_leaves_the_local_file()
    {
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        FakeBoard board;
        // The fake board compares the whole command text, so the key comes from the same function
        // that builds the real command.
        board.scripted[transfer::fetch_command("'x.bin'")] = {output, ""};
        const QString local = dir.filePath("x.bin");
        write_file(local, "kept");
        QVERIFY_EXCEPTION_THROWN(vornelfs::get("x.bin", local, board), IOError);
        // The local file is written only after the answer has passed its checks; a failed fetch
        // must not leave it empty or half written.
        QCOMPARE(read_file(local), QByteArray("kept"));
        // the escaped form of "ab\ncd\r" is taken
        board.scripted[transfer::fetch_command("'x.bin'")] = {"6\r\nab\x10Jcd\x10M", ""};
        QVERIFY(vornelfs::get("x.bin", local, board));
        QCOMPARE(read_file(local), QByteArray("ab\ncd\r"));
    }

    void file_errors_carry_the_cleaned_board_error()
    {
        QTemporaryDir dir;
        FakeBoard board;
        // QFAIL and QCOMPARE return from the lambda alone, so a failure in one operation does not
        // keep the following ones from running.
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
        // Listing the top folder does not fail by itself, so the error is scripted under the exact
        // command that ls sends.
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
        // A Python \x escape takes exactly two digits, so \x0ae is a line break followed by e. The
        // outer quotes are single, so the double quote stays as it is.
        QCOMPARE(vornelfs::string_literal(name), QString("'a\\'b\\\\c\"d\\x0ae\\x04f\u00e9.py'"));
        QTemporaryDir dir;
        write_file(dir.filePath("local.py"), "x = 1\n");
        FakeBoard board;
        vornelfs::put(dir.filePath("local.py"), name, board);
        // The name arrives as one single file; a quote that ended the literal early would show
        // here as another name or an error.
        QCOMPARE(board.files.keys(), QStringList({name}));
        // One for raw_on, one after each of the three commands.
        QCOMPARE(board.sent().count('\x04'), 4);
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
        board.files["lib/y.bin"] = "12345";
        // tree returns files alone, so the empty folder is missing here, while tree_entries below
        // lists folders too.
        QCOMPARE(vornelfs::tree(board), QStringList({"./boot.py", "./lib/x.py", "./lib/y.bin"}));
        // one exchange for the whole tree
        QCOMPARE(board.commands, QStringList({transfer::tree_command()}));
        const QVector<transfer::Entry> entries = vornelfs::tree_entries(board);
        // An entry holds the path, whether it is a folder, and the size: 5 for the text 12345, 0
        // for folders. The entries come ordered by path.
        QCOMPARE(entries, (QVector<transfer::Entry>{{"./boot.py", false, 0},
                                                    {"./empty", true, 0},
                                                    {"./lib", true, 0},
                                                    {"./lib/x.py", false, 0},
                                                    {"./lib/y.bin", false, 5}}));
        QVERIFY(!board.raw_mode);
        QCOMPARE(devicefs::tree(board), QStringList({"./boot.py", "./lib/x.py", "./lib/y.bin"}));
    }

    void a_listing_that_fails_or_is_damaged_ends_the_tree()
    {
        FakeBoard board;
        board.scripted[transfer::tree_command()] = {"", "OSError: [Errno 5] EIO\r\n"};
        QVERIFY_EXCEPTION_THROWN(vornelfs::tree(board), IOError);
        // As with execute, an error on the board leaves it in raw mode.
        QVERIFY(board.raw_mode);
        // The first line is valid, but the second has no number for its size. The whole listing is
        // refused, as a part of it would look like a complete tree.
        board.scripted[transfer::tree_command()] = {"F 3 './a.py'\r\nF x './b.py'\r\n", ""};
        QVERIFY_EXCEPTION_THROWN(vornelfs::tree(board), ParseError);
    }

    void ls_and_version()
    {
        FakeBoard board;
        board.files["boot.py"] = "";
        board.files["lib/x.py"] = "";
        board.files[".tarn-copy/part"] = "print(";
        board.files["main.py.tarn-part"] = "a user's own";
        // The folder used for partial copies is hidden. A name that merely resembles it belongs to
        // the user and has to stay visible.
        QCOMPARE(vornelfs::ls(board), QStringList({"boot.py", "lib", "main.py.tarn-part"}));
        const QMap<QString, QString> uname = vornelfs::version(board);
        QCOMPARE(uname.value("sysname"), QString("esp32"));
        QCOMPARE(uname.value("version"), QString("v1.29.0 on 2026-12-15"));
        QCOMPARE(uname.value("machine"), QString("Vornel with ESP32"));
        QCOMPARE(uname.size(), 5);

        // version reports failures as ValueError, where the file operations use IOError, so a
        // caller must catch a different type.
        board.scripted["print(os.uname())"] = {"", "Traceback (most recent call last):\r\n"
                                                   "  File \"<stdin>\", line 1, in <module>\r\n"
                                                   "AttributeError: no attribute\r\n"};
        try {
            vornelfs::version(board);
            QFAIL("no error");
        } catch (const ValueError &error) {
            QCOMPARE(error.message(), QString("AttributeError: no attribute"));
        }
        // The command succeeds but prints something that is no named tuple. The ValueError then
        // has an empty message, as there is no board error to quote.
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
        // The text after the last frame line is the message. Its two lines are joined by a space
        // to fit on one line.
        QTest::newRow("two frames, two-line message")
            << QByteArray("Traceback (most recent call last):\r\n"
                          "  File \"<stdin>\", line 3, in <module>\r\n"
                          "  File \"lib.py\", line 9, in f\r\n"
                          "Exception: one\r\ntwo\r\n")
            << "Exception: one two";
        QTest::newRow("no traceback") << QByteArray("  plain text \n") << "plain text";
        // The run of three control bytes becomes a single space, and 0xff, which is not valid
        // UTF-8, becomes the replacement character.
        QTest::newRow("binary") << QByteArray("a\x01\x02\x04z\xff", 6) << "a z\uFFFD";
        // Nothing is left after trimming, so a fixed sentence keeps the message from being empty.
        QTest::newRow("blank") << QByteArray("\r\n \r\n") << "The board reported an error.";
        // The limit is 200 characters with the ellipsis counted in, which leaves 199 of the text.
        QTest::newRow("long") << QByteArray(500, 'x') << QString(199, 'x') + QChar(0x2026);
        // The character after the 198 letters takes two UTF-16 units, and a cut at 199 would keep
        // half of it. It is dropped whole, so the result has 199 units instead of 200.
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
        // Bytes keep arriving, so the wait of 5000 ms for new data never runs out. The total limit
        // of 300 ms has to end the reading.
        QVERIFY_EXCEPTION_THROWN(vornelfs::read_until(board, "\x04>", 5000, 300), TimeoutError);
        QVERIFY(elapsed.elapsed() >= 300 && elapsed.elapsed() < 2000);
        // Shows that the board really kept printing, so that the time-out did not come from
        // silence.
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
        // the raw-paste request is awaited as long as any answer; nothing follows it, as a
        // board that answered late would take paced commands out of step
        QVERIFY(elapsed.elapsed() >= 4900 && elapsed.elapsed() < 6000);
        QCOMPARE(board.sent(), QByteArray("\x05"
                                          "A\x01"));
    }
};

QTEST_GUILESS_MAIN(TestVornelfs)
#include "test_vornelfs.moc"
