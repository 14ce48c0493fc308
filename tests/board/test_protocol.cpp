// The raw-REPL protocol and the file operations through the real QSerialPort against the
// virtual board on USB, with its line-rate model: what reaches the board, byte for byte and
// burst by burst, and what lands in its files folder.
#include "board/usb_board.h"
#include "contrib/board_error.h"
#include "contrib/board_space.h"
#include "contrib/devicefs.h"
#include "contrib/serial_port.h"
#include "contrib/vornelfs.h"
#include "files.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace tarn;
using testing::read_file;
using testing::write_file;

// Lets the enum travel through a QVariant, as the test tables' addColumn and QFETCH need.
Q_DECLARE_METATYPE(tarn::Port::Sending)

namespace {

// What raw_on sends when the board answers as expected.
const QByteArray RAW_ON("\x02\r\x03\r\x03\r\x03\r\x01\x04", 10);

// Precedes a command to ask for raw-paste mode. The literal is in two parts because A is a hex
// digit and would otherwise be read as part of the escape before it.
const QByteArray PASTE_REQUEST("\x05"
                               "A\x01");

// The values 0 to 255 in order, 256 bytes. The counter is an int because a one-byte counter could
// never reach 256 and end the loop.
QByteArray every_byte()
{
    QByteArray content;
    for (int byte = 0; byte < 256; ++byte) {
        content += static_cast<char>(byte);
    }
    return content;
}

// A host that was busy elsewhere when the soft reboot's 0x04 went out: its first read after
// that comes late, so the reboot notice and the banner after it arrive in one read.
class LateAfterReboot : public Port
{
public:
    // Keeps a reference and owns nothing, so the wrapped port must outlive this object.
    explicit LateAfterReboot(Port &port) : m_port(port) {}

    void write(const QByteArray &data) override
    {
        m_port.write(data);
        // Only a write of the single byte 0x04 counts, and only the first one. It has been passed
        // on by now, so the board reboots while the host sleeps.
        if (data == "\x04" && m_state == State::Before) {
            m_state = State::Sleeping;
        }
    }
    void flush() override { m_port.flush(); }
    bool wait_for_ready_read(int msecs) override
    {
        if (m_state == State::Sleeping) {
            // Half a second for the reboot notice and the banner to gather in the port's buffer,
            // so that the next read returns both.
            QThread::msleep(500);
            m_state = State::Reading;
        }
        return m_port.wait_for_ready_read(msecs);
    }
    QByteArray read_all() override
    {
        const QByteArray data = m_port.read_all();
        if (m_state == State::Reading) {
            // Kept so that the test can prove that both did arrive in one read; otherwise it would
            // pass without having met the case.
            first_read_after_reboot = data;
            m_state = State::After;
        }
        return data;
    }

    QByteArray first_read_after_reboot;

private:
    // Passed through once, from top to bottom: the 0x04 leads to Sleeping, the next wait to
    // Reading, and the read after it to After. From then on calls are just passed on.
    enum class State
    {
        Before,
        Sleeping,
        Reading,
        After
    };
    Port &m_port;
    State m_state = State::Before;
};

// Passes everything on and keeps each read's bytes.
class ReadRecorder : public Port
{
public:
    explicit ReadRecorder(Port &port) : m_port(port) {}

    void write(const QByteArray &data) override { m_port.write(data); }
    void flush() override { m_port.flush(); }
    bool wait_for_ready_read(int msecs) override { return m_port.wait_for_ready_read(msecs); }
    QByteArray read_all() override
    {
        const QByteArray data = m_port.read_all();
        // Empty reads are left out, so an entry's end is a place where the data really was split.
        if (!data.isEmpty())
            reads << data;
        return data;
    }

    // One entry per read, in order. Joining them would lose the boundaries the test looks for.
    QList<QByteArray> reads;

private:
    Port &m_port;
};

} // namespace

// Each test gets a board, an open port and a local folder of its own. What the host sends is
// observed at the board's end, between start_trace() and stop_trace(), and what the board stores
// is read from its files folder, so neither check relies on the code under test. pieces_sent()
// gives the traced bytes cut at 0x04, the byte that ends a command, without that byte.
class TestProtocol : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VirtualBoard> m_board;
    std::unique_ptr<SerialPort> m_port;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Valid only between init() and cleanup(), as is port().
    VirtualBoard &board() { return *m_board; }
    SerialPort &port() { return *m_port; }
    QString local(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_board = std::make_unique<VirtualBoard>();
        QVERIFY2(m_board->start(), qPrintable(m_board->error()));
        m_port = std::make_unique<SerialPort>();
        m_port->open(m_board->port_path());
        // Tests begin at the prompt; bytes sent while the board still boots would make the traces
        // differ from run to run.
        QVERIFY(wait_for_prompt(*m_port));
    }

    void cleanup()
    {
        // The port is closed first, while the board it is connected to still exists.
        m_port.reset();
        m_board.reset();
        m_dir.reset();
    }

    void a_70_byte_command_reaches_the_board_as_slices_of_32_32_and_6()
    {
        // 7 bytes of print(' and 2 of ') around 61 letters make 70, which is two full slices of 32
        // and a rest of 6.
        const QByteArray command = "print('" + QByteArray(61, 'a') + "')";
        QCOMPARE(command.size(), 70);
        QCOMPARE(board().command("rawpaste off"), QString("ok"));
        // The 0x04 that ends the command travels as a burst of its own, after the last slice.
        const QList<QByteArray> slices = {command.left(32), command.mid(32, 32), command.mid(64),
                                          "\x04"};
        vornelfs::raw_on(port());
        // the first command finds out that the board has no raw-paste mode
        QCOMPARE(vornelfs::send_cmd({"print(1)"}, port()).first, QByteArray("1\r\n"));
        // The port remembers what the first command found out, so the commands traced below go
        // without a raw-paste request.
        QCOMPARE(port().sending(), Port::Sending::Paced);
        // A board that was kept waiting on a busy machine reads two slices at once and sees one
        // burst: that tells nothing, so the exchange is tried again. A burst that ends inside a
        // slice is a fault at once.
        QList<QByteArray> bursts;
        for (int attempt = 0; attempt < 20 && bursts != slices; ++attempt) {
            QVERIFY(start_trace(board()));
            const vornelfs::Result result = vornelfs::send_cmd({QString(command)}, port());
            bursts = stop_trace(board());
            // The answer has to be right in each attempt; only the division into bursts may need
            // another try.
            QCOMPARE(result, vornelfs::Result(QByteArray(61, 'a') + "\r\n", QByteArray()));
            int end = 0;
            for (const QByteArray &burst : bursts) {
                // Counts bytes from the start of the command. Two slices read together end at 64,
                // which is allowed, while a burst ending at byte 40 would mean a slice was cut.
                end += burst.size();
                QVERIFY2(end == 32 || end == 64 || end == 70 || end == 71,
                         qPrintable(QString("a burst ends at byte %1").arg(end)));
            }
        }
        QCOMPARE(bursts, slices);
    }

    void put_sends_one_command_per_chunk_with_its_quotes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("chunk_commands");
        // No content means no chunk command, yet the file is still created by the commands before
        // and after.
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>();
        // 16 bytes 8 times and a line end make 130, so the last chunk holds only the line end.
        const QByteArray text = QByteArray("0123456789abcdef").repeated(8) + "\r\n";
        QTest::newRow("130 bytes as 64, 64 and 2")
            << text
            << QList<QByteArray>({"f(b'" + text.left(64) + "')", "f(b'" + text.mid(64, 64) + "')",
                                  "f(b'\\r\\n')"});
        // The quotes follow Python's repr of bytes: double ones only if the data has a single
        // quote and no double one, otherwise single ones.
        QTest::newRow("single quote only: double quotes")
            << QByteArray("it's\n") << QList<QByteArray>({"f(b\"it's\\n\")"});
        QTest::newRow("both quotes: single quotes, the single one escaped")
            << QByteArray("say \"it's\"\\") << QList<QByteArray>({"f(b'say \"it\\'s\"\\\\')"});
        QTest::newRow("double quote only: single quotes")
            << QByteArray("\"\t\x7f") << QList<QByteArray>({"f(b'\"\\t\\x7f')"});
    }

    void put_sends_one_command_per_chunk_with_its_quotes()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, chunk_commands);
        write_file(local("a file.txt"), content);
        // Without raw-paste mode the commands go as plain text, which can be compared byte for
        // byte.
        QCOMPARE(board().command("rawpaste off"), QString("ok"));
        QVERIFY(start_trace(board()));
        // With no target given, the file takes its local name on the board, here one with a space
        // in it.
        QVERIFY(vornelfs::put(local("a file.txt"), QString(), port()));
        // back at the prompt: the closing 0x02 has reached the board
        vornelfs::read_until(port(), ">>> ");
        const QList<QByteArray> pieces = pieces_sent(stop_trace(board()));

        // The raw-paste request stands before the first command only: the board does not offer the
        // mode, and the host does not ask again for the chunks.
        QList<QByteArray> expected{RAW_ON.chopped(1),
                                   PASTE_REQUEST +
                                       "import os\ntry:\n os.mkdir('.tarn-copy')\nexcept OSError:\n"
                                       " pass\nfd = open('.tarn-copy/part', 'wb')\nf = fd.write"};
        // The content goes to a partial file that takes the real name only once it is complete. If
        // the board will not rename over an existing file, the old one is removed and the rename
        // tried again. The final 0x02 leaves raw mode.
        expected << chunk_commands
                 << "import os\nfd.close()\ntry:\n os.rename('.tarn-copy/part', 'a file.txt')\n"
                    "except OSError:\n os.remove('a file.txt')\n"
                    " os.rename('.tarn-copy/part', 'a file.txt')"
                 << "\x02";
        QCOMPARE(pieces, expected);
        QCOMPARE(board().board_file("a file.txt"), content);
    }

    void every_byte_round_trips_on_every_kind_of_board_data()
    {
        QTest::addColumn<QStringList>("variant");
        QTest::addColumn<Port::Sending>("sending");
        QTest::newRow("raw-paste, UART 0") << QStringList() << Port::Sending::RawPaste;
        QTest::newRow("raw-paste, no UART, stdout adds CR")
            << QStringList({"uart off", "stdout crlf"}) << Port::Sending::RawPaste;
        QTest::newRow("raw-paste, no binascii")
            << QStringList({"module off binascii"}) << Port::Sending::RawPaste;
        QTest::newRow("paced, no UART, stdout adds CR")
            << QStringList({"rawpaste off", "uart off", "stdout crlf"}) << Port::Sending::Paced;
        QTest::newRow("paced, UART 0") << QStringList({"rawpaste off"}) << Port::Sending::Paced;
    }

    void every_byte_round_trips_on_every_kind_of_board()
    {
        QFETCH(QStringList, variant);
        QFETCH(Port::Sending, sending);
        // The board must be changed before the first transfer, because the host then finds out
        // what it offers and adapts to it.
        for (const QString &command : variant) {
            QCOMPARE(board().command(command), QString("ok"));
        }
        // each byte value at several places of a chunk, the frame's end among them, and
        // line ends of every kind
        const QByteArray content = every_byte().repeated(3) + "a\r\nb\n\x04>\x04\x10"
                                                              "D";
        write_file(local("all.bin"), content);
        QVERIFY(vornelfs::put(local("all.bin"), "all.bin", port()));
        QCOMPARE(port().sending(), sending);
        QCOMPARE(board().board_file("all.bin"), content);
        // A shorter local file is there already, so the fetch must replace its content and not add
        // to it.
        write_file(local("back.bin"), "old");
        QVERIFY(vornelfs::get("all.bin", local("back.bin"), port()));
        QCOMPARE(read_file(local("back.bin")), content);
        QVERIFY(!QFile::exists(QDir(board().files_dir()).filePath(".tarn-copy/part")));
    }

    void raw_paste_sends_each_command_whole_within_the_boards_windows()
    {
        // 26 bytes 400 times make 10400, enough to fill the board's windows many times over.
        const QByteArray content = QByteArray("x = 'a line of a program'\n").repeated(400);
        write_file(local("big.py"), content);
        QVERIFY(start_trace(board()));
        QVERIFY(vornelfs::put(local("big.py"), "big.py", port()));
        const QList<QByteArray> bursts = stop_trace(board());
        QCOMPARE(board().board_file("big.py"), content);
        QCOMPARE(port().sending(), Port::Sending::RawPaste);
        // no 10 ms pause every 32 bytes: the board's windows of 128 bytes pace the line
        QVERIFY(std::any_of(bursts.cbegin(), bursts.cend(),
                            [](const QByteArray &burst) { return burst.size() >= 128; }));
        const QList<QByteArray> pieces = pieces_sent(bursts);
        // The first piece is what raw_on sends and the last one the closing 0x02. Neither is a
        // command, so both are left out of the check.
        QVERIFY(std::all_of(pieces.cbegin() + 1, pieces.cend() - 1, [](const QByteArray &piece) {
            return piece.startsWith(PASTE_REQUEST) || piece.isEmpty();
        }));
    }

    // A board that takes more than a second to answer the raw-paste request
    // is in raw-paste mode all the same: the host waits for the answer.
    void a_late_raw_paste_answer_is_awaited()
    {
        const QByteArray content = "print('late')\n";
        write_file(local("late.py"), content);
        QCOMPARE(board().command("slow 1.2"), QString("ok"));
        QVERIFY(vornelfs::put(local("late.py"), "late.py", port()));
        QCOMPARE(board().board_file("late.py"), content);
        // The content would arrive in paced mode too; only this shows that the host did not give
        // up on the answer and fall back.
        QCOMPARE(port().sending(), Port::Sending::RawPaste);
    }

    void raw_paste_sends_each_chunk_in_its_shorter_form_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("variant");
        QTest::addColumn<QByteArray>("form");
        // 200 bytes of plain lines put before the special endings, so that the chunks are mostly
        // text.
        const QByteArray lines = QByteArray("value = 1\n").repeated(20);
        // each literal ends in its own quote, which must not close it early
        QTest::newRow("text with fewer single quotes to escape")
            << lines + "a = \"x\" + \"\" + \"\"\nb = 'y'" << QStringList() << QByteArray("f(b'''");
        QTest::newRow("text with fewer double quotes to escape")
            << lines + "a = 'x' + '' + ''\nb = \"y\"" << QStringList() << QByteArray("f(b\"\"\"");
        // Single and double quotes are equally many here, and the tie goes to single ones. The
        // closing backslash must be escaped or it would swallow the quote that ends the literal.
        // The content is written in several literals because e and f are hex digits and would
        // extend the escapes before them.
        QTest::newRow("text with line ends, controls, UTF-8 and a closing backslash")
            << lines +
                   "a\r\nb\rc\td\x04"
                   "e\x03"
                   "f" +
                   QByteArray(1, '\0') + "g\xc3\xa9\n'''\"\"\"\\"
            << QStringList() << QByteArray("f(b'''");
        QTest::newRow("binary") << every_byte().repeated(2) << QStringList()
                                << QByteArray("f(a(b'");
        // The same bytes as in the row above must now go as an escaped literal, since the shorter
        // form needs binascii on the board.
        QTest::newRow("binary on a board without binascii")
            << every_byte().repeated(2) << QStringList({"module off binascii"})
            << QByteArray("f(b'''");
    }

    void raw_paste_sends_each_chunk_in_its_shorter_form()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, variant);
        QFETCH(QByteArray, form);
        for (const QString &command : variant) {
            QCOMPARE(board().command(command), QString("ok"));
        }
        write_file(local("a.py"), content);
        QVERIFY(start_trace(board()));
        QVERIFY(vornelfs::put(local("a.py"), "a.py", port()));
        const QList<QByteArray> pieces = pieces_sent(stop_trace(board()));
        // A form that is short but decodes to other bytes must fail too, so the stored file is
        // compared as well.
        QCOMPARE(board().board_file("a.py"), content);
        QCOMPARE(port().sending(), Port::Sending::RawPaste);
        // One matching piece is enough, as the commands that open and close the file are among the
        // pieces.
        QVERIFY2(std::any_of(pieces.cbegin(), pieces.cend(),
                             [&](const QByteArray &piece) {
                                 return piece.startsWith(PASTE_REQUEST + form);
                             }),
                 "no chunk went in the expected form");
    }

    // A copy that meets a full board keeps the board's old file, removes its
    // partial file, and says how much it needed, how much is free, and
    // whether it fits once the old file is gone.
    void a_full_board_is_named_with_its_room_data()
    {
        // An old size of -1 stands for no old file, and the error reports it the same way in
        // space.replaced.
        QTest::addColumn<int>("old_size");
        QTest::addColumn<int>("new_size");
        QTest::addColumn<bool>("replaceable");
        QTest::newRow("a new file larger than the room") << -1 << 3000 << false;
        // With 2000 bytes free and 1500 given back by the old file there is room for 3500: 3000
        // fits, the 4000 of the next row does not.
        QTest::newRow("fits only in place of the old file") << 1500 << 3000 << true;
        QTest::newRow("too large even in place of the old file") << 1500 << 4000 << false;
    }

    void a_full_board_is_named_with_its_room()
    {
        QFETCH(int, old_size);
        QFETCH(int, new_size);
        QFETCH(bool, replaceable);
        // The -1 for no old file becomes an empty content, which is also what reading the board's
        // file at the end has to give.
        const QByteArray old_content(std::max(old_size, 0), 'o');
        if (old_size >= 0)
            QVERIFY(board().write_board_file("main.py", old_content));
        // The board's limit is set as a total, so the bytes already in its files are added up
        // first to leave exactly 2000 free.
        qint64 used = 0;
        QDirIterator files(board().files_dir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            used += QFileInfo(files.next()).size();
        // 2000 bytes free
        QCOMPARE(board().command(QString("capacity %1").arg(used + 2000)), QString("ok"));
        write_file(local("main.py"), QByteArray(new_size, 'x'));
        // Caught by hand because the fields of the error are checked, not just its type.
        try {
            vornelfs::put(local("main.py"), "main.py", port());
            QFAIL("written");
        } catch (const BoardFullError &error) {
            QCOMPARE(error.space.needed, qint64(new_size));
            QCOMPARE(error.space.free, qint64(2000));
            QCOMPARE(error.space.replaced, qint64(old_size));
            QCOMPARE(error.space.fits_by_replacing(), replaceable);
            QVERIFY2(error.message().startsWith("The board's storage is full. This needs "),
                     qPrintable(error.message()));
        }
        // The old file is untouched because the copy ran out of room in the partial file, before
        // any rename.
        QCOMPARE(board().board_file("main.py"), old_content);
        QVERIFY(!QFile::exists(QDir(board().files_dir()).filePath(".tarn-copy/part")));
        QCOMPARE(board().command("capacity none"), QString("ok"));
        // the board goes on working
        QVERIFY(vornelfs::ls(port()).contains("boot.py"));
    }

    void send_cmd_stops_at_the_failing_second_command()
    {
        // send_cmd() expects a board that is already in raw mode and does not switch to it.
        vornelfs::raw_on(port());
        QVERIFY(start_trace(board()));
        const vornelfs::Result result = vornelfs::send_cmd(
            {"print('one')", "import nosuchmodule", "open('third.txt', 'w').close()"}, port());
        // Time for a third command to show up in the trace, should one be sent after the failure.
        QTest::qWait(200);
        QCOMPARE(pieces_sent(stop_trace(board())),
                 QList<QByteArray>(
                     {PASTE_REQUEST + "print('one')", PASTE_REQUEST + "import nosuchmodule", ""}));
        // Once a command fails, the output of those before it is dropped: the first one did print,
        // but only the error comes back.
        QCOMPARE(result.first, QByteArray());
        QCOMPARE(result.second, QByteArray("Traceback (most recent call last):\r\n"
                                           "  File \"<stdin>\", line 1, in <module>\r\n"
                                           "ImportError: no module named 'nosuchmodule'\r\n"));
        QVERIFY(!QFile::exists(QDir(board().files_dir()).filePath("third.txt")));
    }

    void raw_on_takes_the_banner_that_came_with_the_reboot_notice()
    {
        // Only raw_on goes through the late port; the trace and the command after it use the real
        // one.
        LateAfterReboot late(port());
        QVERIFY(start_trace(board()));
        QElapsedTimer elapsed;
        elapsed.start();
        vornelfs::raw_on(late);
        // a wait for the banner would last the 5 s read timeout; a busy machine adds a little
        QVERIFY2(elapsed.elapsed() < 4500, "raw_on waited for a banner that had come already");
        QVERIFY(
            late.first_read_after_reboot.endsWith("soft reboot\r\nraw REPL; CTRL-B to exit\r\n>"));
        // The host sent its opening bytes and the reboot's 0x04 once and nothing more. The empty
        // piece is what follows that 0x04.
        QCOMPARE(pieces_sent(stop_trace(board())),
                 QList<QByteArray>({RAW_ON.chopped(1), QByteArray()}));
        QCOMPARE(vornelfs::send_cmd({"print(6 * 7)"}, port()),
                 vornelfs::Result("42\r\n", QByteArray()));
    }

    // The board holds its output for a moment in the middle of the awaited token.
    void a_token_split_across_reads_is_found()
    {
        // Cuts the banner after raw REP, one letter short of the word the host waits for. The
        // space is written as an escape because spaces separate the words of a board command.
        QCOMPARE(board().command("on out raw\\x20REP pause 1"), QString("ok"));
        ReadRecorder recorder(port());
        // Enters raw mode without a soft reboot, so the banner is the one answer to wait for.
        recorder.write("\r\x01");
        const QByteArray banner = vornelfs::read_until(recorder, "raw REPL; CTRL-B to exit\r\n>");
        QVERIFY(banner.endsWith("raw REPL; CTRL-B to exit\r\n>"));
        QVERIFY2(std::any_of(recorder.reads.cbegin(), recorder.reads.cend(),
                             [](const QByteArray &read) { return read.endsWith("raw REP"); }),
                 "the board did not pause inside the banner");

        // the frame's end: the third 0x04 of the answer (after the one that confirms a
        // raw-paste command), then the prompt apart
        QCOMPARE(board().command("on out \\x04 pause 1 3"), QString("ok"));
        // Forgets the reads of the banner, so that the last check sees only those of the command's
        // answer.
        recorder.reads.clear();
        QCOMPARE(vornelfs::send_cmd({"print(6 * 7)"}, recorder),
                 vornelfs::Result("42\r\n", QByteArray()));
        // The command raises no error, so the 0x04 after its output and the one after the empty
        // error text stand side by side. A read that ends there lacks the prompt, which send_cmd()
        // has to wait for.
        QVERIFY(std::any_of(recorder.reads.cbegin(), recorder.reads.cend(),
                            [](const QByteArray &read) { return read.endsWith("\x04\x04"); }));
    }

    // A folder shows only through the files in it, and paths begin with ./ at the board's root.
    // Both modules must give the same list.
    void tree_lists_the_files_of_every_folder_depth_first()
    {
        QVERIFY(board().write_board_file("lib/x.py", "x = 1\n"));
        QCOMPARE(vornelfs::tree(port()), QStringList({"./boot.py", "./lib/x.py"}));
        QCOMPARE(devicefs::tree(port()), QStringList({"./boot.py", "./lib/x.py"}));
    }

    void a_silent_board_times_out_after_5_seconds_and_nothing_more_is_sent()
    {
        QCOMPARE(board().command("silent on"), QString("ok"));
        QVERIFY(start_trace(board()));
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            // The silence is met in raw_on, before any command is sent.
            vornelfs::ls(port());
            QFAIL("listed");
        } catch (const TimeoutError &error) {
            QCOMPARE(error.message(), QString("Transfer synchronization processing failed"));
        }
        // the lower bound is the timeout; the upper one only says the wait ends
        QVERIFY2(elapsed.elapsed() >= 4900 && elapsed.elapsed() < 15000,
                 qPrintable(QString::number(elapsed.elapsed())));
        // Leaves time for bytes sent after the timeout to reach the trace.
        QTest::qWait(300);
        // There is no empty second piece as after a reboot, so not even the 0x04 that starts the
        // soft reboot was sent.
        QCOMPARE(pieces_sent(stop_trace(board())), QList<QByteArray>({RAW_ON.chopped(1)}));
    }

    void unplugging_mid_put_is_a_lost_board()
    {
        write_file(local("big.py"), QByteArray(16384, 'x'));
        // The board goes away when the third chunk command arrives. The file is long enough for
        // the copy to be still under way then.
        QCOMPARE(board().command("on in f(b unplug 3"), QString("ok"));
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY_EXCEPTION_THROWN(vornelfs::put(local("big.py"), "big.py", port()), BoardLostError);
        // Less than the 5 second read timeout, which shows that the loss itself was noticed and
        // not just a missing answer.
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!port().is_open());
        // The loss has closed the port, and a later call on it must name the same cause again
        // instead of waiting for an answer.
        QVERIFY_EXCEPTION_THROWN(vornelfs::ls(port()), BoardLostError);
    }
};

TARN_VBOARD_TEST_MAIN(TestProtocol)

#include "test_protocol.moc"
