/*
 * Checks a MicroPython REPL pane end to end: key mapping, pasting, terminal drawing, scrollback
 * limits, repainting, the context menu, typed program runs, zoom and docking. Table-driven cases
 * pair a slot with a second one of the same name ending in _data, whose rows it fetches. Tests
 * that care about outgoing bytes give the pane a RecordingDevice and compare its list of writes,
 * while tests of drawing alone pass a null link. Incoming board output is simulated by calling
 * process_bytes(), and during a run its input first goes through follow_run(), whose return value
 * is what gets drawn.
 */
#include "fixture.h"
#include "i18n.h"
#include "interface/panes/repl_pane.h"
#include "panes/recording_device.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

using namespace tarn;

namespace {

// Opens the pane's context menu and reads its entries; triggers the one named
// `chosen`, if any.
QStringList menu_entries(MicroPythonREPLPane &pane, const QString &chosen = {})
{
    QStringList entries;
    // The timer has to be queued before context_menu() is called, because it fires from the event
    // loop that runs while the menu is open. The lambda holds references to this function's
    // locals, so it must run before the function returns.
    QTimer::singleShot(0, [&entries, &chosen] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                entries << action->text();
        // A separate pass after the reading, so that whatever the triggered action does cannot
        // change the list being returned.
        for (QAction *action : menu->actions())
            if (!chosen.isEmpty() && action->text() == chosen)
                action->trigger();
        // Ends the popup, so that context_menu() can return to the caller.
        menu->close();
    });
    pane.context_menu();
    return entries;
}

} // namespace

// QTest columns of these types need them registered as metatypes. The macro has to stand at global
// scope, outside any namespace.
Q_DECLARE_METATYPE(KeyPlatform)
Q_DECLARE_METATYPE(KeyAction::Kind)

class TestReplPane : public QObject
{
    Q_OBJECT

private slots:
    // Rows for keys(). Values are streamed in the order of the columns, and their types must match
    // exactly. That is why enumerators are wrapped in int(). A plain string literal is stored as a
    // QString, so the `sent` column needs explicit QByteArray values.
    void keys_data()
    {
        QTest::addColumn<KeyPlatform>("platform");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<KeyAction::Kind>("kind");
        QTest::addColumn<QByteArray>("sent");
        const auto other = KeyPlatform::Other;
        const auto mac = KeyPlatform::MacOS;
        const auto send = KeyAction::Kind::Send;
        const auto copy = KeyAction::Kind::Copy;
        const auto paste = KeyAction::Kind::Paste;
        const int ctrl = Qt::ControlModifier;
        const int meta = Qt::MetaModifier;
        const int shift = Qt::ShiftModifier;
        const int none = Qt::NoModifier;
        // These rows must hold on both platforms. The platform's name goes into the row's tag so
        // that the two sets stay distinct.
        for (const auto platform : {other, mac}) {
            const char *name = platform == mac ? "mac" : "linux";
            auto row = [name](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QString("%1 %2").arg(name, what)));
            };
            row("backspace") << platform << int(Qt::Key_Backspace) << none << "\b" << send
                             << QByteArray("\x08");
            row("backspace with ctrl")
                << platform << int(Qt::Key_Backspace) << ctrl << "" << send << QByteArray("\x08");
            // The key event carries the text 0x7f, yet the escape sequence is expected: for such
            // keys the key code wins over the text.
            row("delete") << platform << int(Qt::Key_Delete) << none << "\x7f" << send
                          << QByteArray("\x1b[3~");
            row("up") << platform << int(Qt::Key_Up) << none << "" << send << QByteArray("\x1b[A");
            row("down with shift")
                << platform << int(Qt::Key_Down) << shift << "" << send << QByteArray("\x1b[B");
            row("right") << platform << int(Qt::Key_Right) << none << "" << send
                         << QByteArray("\x1b[C");
            row("left with control")
                << platform << int(Qt::Key_Left) << ctrl << "" << send << QByteArray("\x1b[D");
            row("home") << platform << int(Qt::Key_Home) << none << "" << send
                        << QByteArray("\x1b[H");
            row("end") << platform << int(Qt::Key_End) << none << "" << send
                       << QByteArray("\x1b[F");
            row("letter") << platform << int(Qt::Key_A) << none << "a" << send << QByteArray("a");
            row("return gives CR")
                << platform << int(Qt::Key_Return) << none << "\r" << send << QByteArray("\r");
            // A key with nothing to send is still of kind Send, with empty bytes. There is no
            // separate kind for ignored keys.
            row("shift alone sends nothing")
                << platform << int(Qt::Key_Shift) << shift << "" << send << QByteArray();
            row("non-ASCII as UTF-8") << platform << int(Qt::Key_Eacute) << none << "\u00e9" << send
                                      << QByteArray("\xc3\xa9");
            // The event's text is 0x03, the interrupt byte. The expected bytes are empty, so
            // copying must not also interrupt the running program.
            row("ctrl+shift+C copies")
                << platform << int(Qt::Key_C) << (ctrl | shift) << "\x03" << copy << QByteArray();
            row("ctrl+shift+V pastes")
                << platform << int(Qt::Key_V) << (ctrl | shift) << "\x16" << paste << QByteArray();
            // With Ctrl+Shift only C and V are expected to be special here; X falls through to the
            // event's text, 0x18.
            row("ctrl+shift+X sends its text") << platform << int(Qt::Key_X) << (ctrl | shift)
                                               << "\x18" << send << QByteArray("\x18");
        }
        // Linux and Windows: Ctrl is the terminal's control key.
        QTest::newRow("linux ctrl+C interrupts")
            << other << int(Qt::Key_C) << ctrl << "\x03" << send << QByteArray("\x03");
        QTest::newRow("linux ctrl+A")
            << other << int(Qt::Key_A) << ctrl << "\x01" << send << QByteArray("\x01");
        QTest::newRow("linux ctrl+Z")
            << other << int(Qt::Key_Z) << ctrl << "\x1a" << send << QByteArray("\x1a");
        QTest::newRow("linux ctrl+1 sends its text")
            << other << int(Qt::Key_1) << ctrl << "1" << send << QByteArray("1");
        QTest::newRow("linux meta+C sends its text")
            << other << int(Qt::Key_C) << meta << "c" << send << QByteArray("c");
        // Plain Ctrl+V is no paste on this platform: the byte 0x16 goes to the board and the
        // clipboard is not read.
        QTest::newRow("linux ctrl+V sends its text")
            << other << int(Qt::Key_V) << ctrl << "\x16" << send << QByteArray("\x16");
        // macOS: the Control key (meta) interrupts, Command (ctrl) copies and pastes.
        QTest::newRow("mac control+C interrupts")
            << mac << int(Qt::Key_C) << meta << "\x03" << send << QByteArray("\x03");
        QTest::newRow("mac control+D")
            << mac << int(Qt::Key_D) << meta << "\x04" << send << QByteArray("\x04");
        QTest::newRow("mac control+1 sends its text")
            << mac << int(Qt::Key_1) << meta << "1" << send << QByteArray("1");
        // The text "c" is present in the event but must not be typed to the board.
        QTest::newRow("mac command+C copies")
            << mac << int(Qt::Key_C) << ctrl << "c" << copy << QByteArray();
        QTest::newRow("mac command+V pastes")
            << mac << int(Qt::Key_V) << ctrl << "v" << paste << QByteArray();
        QTest::newRow("mac command+A sends its text")
            << mac << int(Qt::Key_A) << ctrl << "a" << send << QByteArray("a");
    }

    // Tests each row twice: first the pure mapping by map_key(), then a real key event sent to a
    // pane, so that a mapping that is right but wired up wrongly still fails.
    void keys()
    {
        QFETCH(KeyPlatform, platform);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(KeyAction::Kind, kind);
        QFETCH(QByteArray, sent);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        const KeyAction action = map_key(key, mods, text, platform);
        QCOMPARE(action.kind, kind);
        QCOMPARE(action.bytes, sent);

        // The same key pressed in a pane: what reaches the link, and no local edit.
        RecordingDevice link;
        VornelREPLPane pane(&link);
        // Set by hand so that both platforms' rules are tested whatever system the test runs on.
        pane.platform = platform;
        pane.process_bytes("hello");
        // With everything selected, a key handled by the text widget itself would replace "hello",
        // and a copy has something to take.
        pane.selectAll();
        // Differs from the pane's text, so a copy is seen as a change to "hello". The line end
        // shows that a paste turns LF into CR.
        QApplication::clipboard()->setText("clipboard\n");
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&pane, &event);
        QCOMPARE(pane.toPlainText(), QString("hello"));
        if (kind == KeyAction::Kind::Send)
            QCOMPARE(link.all(), sent);
        else if (kind == KeyAction::Kind::Paste)
            QCOMPARE(link.all(), QByteArray("clipboard\r"));
        else
            QCOMPARE(QApplication::clipboard()->text(), QString("hello"));
        // A key's bytes go out in one write, so an escape sequence is not split. Zero writes is
        // right for Shift alone and for copies.
        QVERIFY(link.writes.size() <= 1);
    }

    // Rows for paste(). A single line, with or without its line end, is sent as if typed; text of
    // several lines is wrapped in 0x05 and 0x04. In both forms the line ends become CR.
    void paste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("one line is typed") << "print(1)" << QByteArray("print(1)");
        QTest::newRow("one line with its line end") << "print(1)\r\n" << QByteArray("print(1)\r");
        QTest::newRow("UTF-8") << "\u00e9\n" << QByteArray("\xc3\xa9\r");
        // The expected literal is split after "\x05" because a hex escape takes in as many hex
        // digits as follow, and "def" would be read as part of it. The blank line survives as two
        // CRs in a row.
        QTest::newRow("def, blank line and call through paste mode")
            << "def f():\n    return 1\n\nprint(f())\n"
            << QByteArray("\x05"
                          "def f():\r    return 1\r\rprint(f())\r\x04");
        // CR LF counts as one line end and a lone CR as one too: "a\r\n\r\nb\rc" becomes a, CR,
        // CR, b, CR, c. No line end is added after the last line.
        QTest::newRow("CR LF and CR lines") << "a\r\n\r\nb\rc"
                                            << QByteArray("\x05"
                                                          "a\r\rb\rc\x04");
        // An empty paste must not send even the 0x05 and 0x04 around it.
        QTest::newRow("empty clipboard sends nothing") << "" << QByteArray();
    }

    void paste()
    {
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, sent);
        RecordingDevice link;
        VornelREPLPane pane(&link);
        QApplication::clipboard()->setText(clipboard);
        pane.paste();
        QCOMPARE(link.all(), sent);
        QVERIFY(link.writes.size() <= 1);
    }

    // Rows for drawing(): the chunks are fed one after another to the same pane, and `text` is the
    // plain text it should hold afterwards. Rows with several chunks cut a sequence or character
    // where a read from the link might, so parser state has to survive between calls.
    void drawing_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QString>("text");
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        row("plain") << QByteArrayList{"abc"} << "abc";
        row("CR returns to the line's start, LF breaks the line")
            << QByteArrayList{"ab\r\ncd\re"} << "ab\ned";
        row("progress line written over itself")
            << QByteArrayList{"10%\r", "20%\r", "100%\r\n>>> "} << "100%\n>>> ";
        // Back-space only moves: from after c, two steps lead to between a and b, and X then
        // replaces b.
        row("back-space then overwrite") << QByteArrayList{"abc\x08\x08X"} << "aXc";
        // LF does not split the line at the drawing point. The point stands after a, yet bc stays
        // on its line and the new line starts at the end.
        row("LF goes to the end of the text") << QByteArrayList{"abc\x08\x08\nd"} << "abc\nd";
        row("erase to the end of the line, ESC alone in a chunk")
            << QByteArrayList{"abc\x08\x08\x1b", "[K"} << "a";
        row("erase split after the bracket") << QByteArrayList{"abc\x08\x08\x1b[", "K"} << "a";
        row("ESC [ 1 K changes nothing") << QByteArrayList{"abc\x08\x1b[1KX"} << "abX";
        row("left three") << QByteArrayList{"abcdef\x1b[3DX"} << "abcXef";
        row("left without count moves one") << QByteArrayList{"abc\x1b[DX"} << "abX";
        row("left stops at the line's start")
            << QByteArrayList{"first\n10%\x1b[1000D20%"} << "first\n20%";
        // A move left of 50 stops at column 0 of the last line, so Y replaces the first > there
        // and the earlier lines are untouched.
        row("left stops before the echoed command")
            << QByteArrayList{">>> print(1)\r\n1\r\n>>> x\x1b[50DY"} << ">>> print(1)\n1\nY>> x";
        row("right stops at the line's end")
            << QByteArrayList{"ab\ncd\x08\x08\x1b[9CX"} << "ab\ncdX";
        row("back-space stops at the line's start")
            << QByteArrayList{"ab\nc\x08\x08\x08X"} << "ab\nX";
        row("right two") << QByteArrayList{"abcd\x08\x08\x08\x08\x1b[2CX"} << "abXd";
        // After the back-space the point is in column 1 of the second line. Moving up keeps column
        // 1, so Z replaces b.
        row("up keeps the column") << QByteArrayList{"abcdef\nxy\x08\x1b[AZ"} << "aZcdef\nxy";
        row("down after up") << QByteArrayList{"abc\nde\x1b[A\x1b[BZ"} << "abc\ndeZ";
        row("colours ignored") << QByteArrayList{"\x1b[1;32mgreen\x1b[0m!"} << "green!";
        // The digits "1" and "2" must add up to a count of 12, which then stops at the line's
        // start, and X replaces a. Keeping only the last digit would move two and give "abcdXf".
        row("count split across chunks") << QByteArrayList{"abcdef\x1b[1", "2", "DX"} << "Xbcdef";
        // The point moves up to column 2, the end of "ab". The character overwritten there is the
        // line break itself, which is why "cd" joins on.
        row("overwrite at a line end joins the next line")
            << QByteArrayList{"ab\ncd\x1b[AX"} << "abXcd";
        row("three-byte character split") << QByteArrayList{"\xe6\x97", "\xa5!"} << "\u65e5!";
        row("two-byte character split") << QByteArrayList{"caf\xc3", "\xa9"} << "caf\u00e9";
        row("four-byte character over three chunks")
            << QByteArrayList{"\xf0\x9f", "\x98", "\x80"} << QString::fromUtf8("\xf0\x9f\x98\x80");
        // The literal is split because b is a hex digit and would otherwise belong to the escape
        // before it.
        row("invalid byte") << QByteArrayList{"a\xff"
                                              "b"}
                            << "a\ufffdb";
        row("lone continuation byte") << QByteArrayList{"\x80"} << "\ufffd";
        // The two bytes are a valid start of a three-byte character, so they give one replacement
        // character together, and the a that cut them short is still drawn.
        row("cut-short character then text") << QByteArrayList{"\xe6\x97"
                                                               "a"}
                                             << "\ufffda";
        row("cut-short character then LF") << QByteArrayList{"\xc3\n"} << "\ufffd\n";
        // Here 0xa0 may not follow 0xed, so the bytes form no valid start and each gives its own
        // replacement character.
        row("encoded surrogate") << QByteArrayList{"\xed\xa0\x80"} << "\ufffd\ufffd\ufffd";
        row("overlong form") << QByteArrayList{"\xc0\xaf"} << "\ufffd\ufffd";
        row("character overwrites one character")
            << QByteArrayList{"abc\x08\x08\xc3\xa9"} << "a\u00e9c";
        // The length is passed because the data holds a NUL, where construction from a plain C
        // string would stop.
        row("control bytes draw nothing, tab aside")
            << QByteArrayList{QByteArray("OK\x04\x04>\x00\x07\x7f\ta", 11)} << "OK>\ta";
        row("clear and home") << QByteArrayList{"old\n>>> \x1b[2J\x1b[HHello\r\n>>> "}
                              << "Hello\n>>> ";
        // Rows and columns count from 1: row 2, column 2 is the e of "def".
        row("home to row and column") << QByteArrayList{"abc\ndef\x1b[2;2HX"} << "abc\ndXf";
        row("clear from the cursor on") << QByteArrayList{"abc\ndef\x1b[1;2H\x1b[J"} << "a";
        row("cursor hidden and shown draw nothing")
            << QByteArrayList{"a\x1b[?25lb\x1b[?25hc"} << "abc";
        // The hide sequence ends at its own final letter, l. A parser that waited for the m of a
        // colour sequence would swallow "print(1) m".
        row("echo after a hidden cursor is not eaten up to an m")
            << QByteArrayList{"\x1b[?25l", "print(1) m"} << "print(1) m";
        row("unknown sequences dropped whole")
            << QByteArrayList{"a\x1b[6nb\x1b[1 qc\x1b[>0cd"} << "abcd";
        // LF drops the unfinished sequence and still does its own work, so b lands on a new line.
        row("a control byte ends a malformed sequence") << QByteArrayList{"a\x1b[12\nb"} << "a\nb";
        // Covers sequences that do not start with ESC [. Titles may end with BEL or with ESC and a
        // backslash, and the string begun by ESC P ends with the latter as well.
        row("character set, index and titles dropped whole")
            << QByteArrayList{"a\x1b(Bb\x1bMc\x1b]0;title\x07"
                              "d\x1b]2;t\x1b\\e\x1bPq\x1b\\f"}
            << "abcdef";
        row("title split across chunks") << QByteArrayList{"a\x1b", "]0;ti",
                                                           "tle\x07"
                                                           "b"}
                                         << "ab";
        row("character set split after ESC") << QByteArrayList{"a\x1b", "(", "Bb"} << "ab";
        row("ESC then a control byte") << QByteArrayList{"a\x1b\nb"} << "a\nb";
        row("a title ended by another sequence") << QByteArrayList{"a\x1b]0;t\x1b[1mb"} << "ab";
        // A title that is never closed must not hide output forever. Of the 300 bytes after ESC ],
        // 256 are swallowed and the other 44 drawn.
        row("unended title gives up after 256 bytes")
            << QByteArrayList{"\x1b]" + QByteArray(300, 't')} << QString(44, 't');
        row("unfinished escape gives up after 256 bytes")
            << QByteArrayList{"\x1b[" + QByteArray(300, '1') + "x"} << QString(44, '1') + "x";
    }

    void drawing()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QString, text);
        VornelREPLPane whole(nullptr);
        for (const QByteArray &chunk : chunks)
            whole.process_bytes(chunk);
        QCOMPARE(whole.toPlainText(), text);

        // Byte by byte draws the same, except after moving up: each chunk
        // starts on the last line.
        if (QString::fromLatin1(chunks.join()).contains(QRegularExpression("\x1b\\[[0-9;]*[AH]")))
            return;
        // Feeding single bytes cuts each escape sequence and each multi-byte character at every
        // possible place.
        VornelREPLPane single(nullptr);
        for (const char byte : chunks.join())
            single.process_bytes(QByteArray(1, byte));
        QCOMPARE(single.toPlainText(), text);
        // Equal text is not enough: a drawing point left elsewhere would show only with the next
        // output.
        QCOMPARE(single.textCursor().position(), whole.textCursor().position());
    }

    // Moves up and rows of the home sequence count on the screen, the lines
    // the view shows at the bottom of the text: the history above is never
    // written over.
    void moves_up_stop_at_the_top_of_the_screen_data()
    {
        // The control sequence sent while the point is at column 0 of the prompt's line, the last
        // one.
        QTest::addColumn<QByteArray>("sequence");
        // From the screen's top, or from its end for negative rows.
        QTest::addColumn<int>("row");
        QTest::newRow("up far") << QByteArray("\x1b[500A") << 0;
        // The prompt is row -1, so two lines up is row -3.
        QTest::newRow("up two") << QByteArray("\x1b[2A") << -3;
        QTest::newRow("home") << QByteArray("\x1b[H") << 0;
        QTest::newRow("second row") << QByteArray("\x1b[2;1H") << 1;
        QTest::newRow("row beyond the screen") << QByteArray("\x1b[500;1H") << -1;
    }

    void moves_up_stop_at_the_top_of_the_screen()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(int, row);
        VornelREPLPane pane(nullptr);
        // The number of screen rows follows from the size of the view, so the pane is sized and
        // shown before asking for it.
        pane.resize(400, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const int rows = pane.screen_rows();
        // At least three rows are needed, or "up two" would be stopped by the screen's top instead
        // of moving its full count.
        QVERIFY2(rows > 2 && rows < 20, qPrintable(QString::number(rows)));
        QByteArray output;
        // Three screens of lines leave plenty of history above the screen that a wrong move could
        // reach.
        for (int line = 0; line < 3 * rows; ++line)
            output += "line " + QByteArray::number(line) + "\r\n";
        // The CR puts the point in column 0 and moving up keeps it there, so X always replaces a
        // line's first character.
        pane.process_bytes(output + ">>> \r" + sequence + "X");
        // The screen's lines: the last `rows`, the prompt's line last.
        const int lines = 3 * rows + 1;
        // With 10 rows there are 31 lines, and the screen starts at index 21. Row 0 is then index
        // 21, row 1 index 22, and row -3 index 28, two above the prompt at index 30.
        const int written = row >= 0 ? lines - rows + row : lines + row;
        QStringList expected;
        for (int line = 0; line < 3 * rows; ++line)
            expected << "line " + QString::number(line);
        expected << ">>> ";
        expected[written].replace(0, 1, "X");
        QCOMPARE(pane.toPlainText().split('\n'), expected);
    }

    void history_is_bounded()
    {
        VornelREPLPane pane(nullptr);
        for (int line = 0; line < REPL_MAX_LINES + 50; ++line)
            pane.process_bytes(QByteArray::number(line) + "\r\n");
        // The final CR LF leaves an empty last block that counts towards the cap, so the newest
        // number is in the block before it.
        QCOMPARE(pane.document()->blockCount(), REPL_MAX_LINES);
        QCOMPARE(pane.document()->lastBlock().previous().text(),
                 QString::number(REPL_MAX_LINES + 49));

        // Output without line ends is cut into bounded lines, of which the
        // newest stay within the character budget.
        VornelREPLPane endless(nullptr);
        const QByteArray chunk = QByteArray("0123456789").repeated(300);
        // Widened before multiplying, so that the product is not computed in int.
        const qint64 total = qint64(REPL_MAX_LINES + 20) * REPL_MAX_LINE_LENGTH;
        for (qint64 drawn = 0; drawn < total; drawn += chunk.size())
            endless.process_bytes(chunk);
        QVERIFY(endless.document()->characterCount() <= REPL_MAX_CHARACTERS);
        // The lower bound shows that trimming drops no more than about a line's worth, instead of
        // throwing away large parts of the history.
        QVERIFY(endless.document()->characterCount() > REPL_MAX_CHARACTERS - REPL_MAX_LINE_LENGTH);
        QVERIFY(endless.toPlainText().endsWith(chunk.right(100)));
        // A block's length includes its separator, hence the one extra.
        for (QTextBlock block = endless.document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= REPL_MAX_LINE_LENGTH + 1);
        // After all the cutting and trimming, a line end must still start a clean new line for the
        // prompt.
        endless.process_bytes("\r\n>>> ");
        QCOMPARE(endless.document()->lastBlock().text(), QString(">>> "));
    }

    // Output moves the pixels that still show the right text and paints only
    // the rest: what the window shows is what painting the pane afresh gives.
    void shown_pixels_follow_the_text()
    {
        VornelREPLPane pane(nullptr);
        // Without a caret, its blinking cannot make the two images differ.
        pane.setCursorWidth(0);
        pane.resize(420, 260);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // Takes the pixels really on the screen. Pending paint events are handled first, or the
        // grab would show the state before the last chunk. The viewport's offset is needed because
        // grabWindow() counts from the window's corner.
        const auto shown = [&pane] {
            QCoreApplication::processEvents();
            const QPoint origin = pane.viewport()->mapTo(&pane, QPoint());
            return pane.screen()
                ->grabWindow(pane.winId(), origin.x(), origin.y(), pane.viewport()->width(),
                             pane.viewport()->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // Renders the viewport from scratch into a pixmap. Both images are converted to the same
        // format, so that comparing them compares pixels only.
        const auto painted = [&pane] {
            return pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };

        QByteArrayList chunks;
        // Without line ends, wrapped by the view and cut into bounded lines.
        for (int chunk = 0; chunk < 80; ++chunk)
            chunks << QByteArray("0123456789").repeated(7);
        // Words that move to the next line as they grow.
        for (int chunk = 0; chunk < 40; ++chunk)
            chunks << "ab " + QByteArray(chunk % 9, 'w');
        // Line editing, and lines leaving at the cap.
        chunks << "\r\n>>> abc\x08\x08\x1b[KX\x1b[A\x1b[2DY\r\n";
        // Goes fast with 100 lines a chunk until 100 short of the cap, then 3 at a time, so that
        // the window is compared often while old lines leave at the top. The numbering stays
        // without gaps because `line` grows by the count just used.
        for (int line = 0, count = 100; line < REPL_MAX_LINES + 60; line += count) {
            if (line >= REPL_MAX_LINES - 100)
                count = 3;
            QByteArray lines;
            for (int part = 0; part < count; ++part)
                lines += "line " + QByteArray::number(line + part) + "\r\n";
            chunks << lines;
        }
        chunks << "\x1b[2J\x1b[Hcleared\r\n>>> ";
        for (const QByteArray &chunk : chunks) {
            pane.process_bytes(chunk);
            // The window is captured before the fresh painting, so it holds only what drawing the
            // output left there.
            const QImage window = shown();
            QVERIFY2(window == painted(), chunk.left(40).constData());
        }
    }

    void clicks_select_but_never_move_the_drawing_point()
    {
        RecordingDevice link;
        VornelREPLPane pane(&link);
        pane.resize(400, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.process_bytes("first line\r\n>>> ");
        // Clicks at the very start of the document, far from where the board's next output
        // belongs.
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {},
                          pane.cursorRect(QTextCursor(pane.document())).center());
        QCOMPARE(pane.textCursor().position(), 0);
        pane.process_bytes("1+1");
        QCOMPARE(pane.toPlainText(), QString("first line\n>>> 1+1"));
        // The document's count includes the final block separator, so one less is the last
        // position a cursor can take. Output has brought the visible cursor back to the end.
        QCOMPARE(pane.textCursor().position(), pane.document()->characterCount() - 1);

        // A shift-click selects from the click before the output on.
        QTextCursor line_end(pane.document());
        line_end.movePosition(QTextCursor::EndOfBlock);
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          pane.cursorRect(line_end).center());
        // The anchor is still the click at position 0, although the cursor had meanwhile moved to
        // the end with the output.
        QCOMPARE(pane.textCursor().selectedText(), QString("first line"));
        // Drops the selection, so that the next part starts from a plain cursor.
        pane.setTextCursor(QTextCursor(pane.document()));

        // A selection being made stays while output goes on.
        QTextCursor selection(pane.document());
        selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        pane.setTextCursor(selection);
        pane.process_bytes("\r\n2\r\n>>> ");
        QCOMPARE(pane.textCursor().selectedText(), QString("first line"));
        QCOMPARE(pane.toPlainText(), QString("first line\n>>> 1+1\n2\n>>> "));
        // Neither clicking nor selecting may send anything to the board.
        QVERIFY(link.writes.isEmpty());
    }

    void context_menu_clears_the_pane_not_the_board()
    {
        RecordingDevice link;
        VornelREPLPane pane(&link);
        pane.show();
        pane.process_bytes("lots of output\r\n>>> ");
        QCOMPARE(menu_entries(pane, "Clear"), (QStringList{"Copy", "Paste", "Clear"}));
        // The prompt's line stays: the board does not draw it again.
        QCOMPARE(pane.toPlainText(), QString(">>> "));
        // The drawing point must still be right after the kept prompt, so that the echo continues
        // its line.
        pane.process_bytes("1+1");
        QCOMPARE(pane.toPlainText(), QString(">>> 1+1"));
        QVERIFY(link.writes.isEmpty());

        install_translation(TARN_BINARY_DIR "/share/locale", "de_DE");
        // The entries are read in German, then the empty catalogue is put back before comparing. A
        // failing QCOMPARE returns at once and would otherwise leave the translation in place for
        // the tests that follow.
        const QStringList german = menu_entries(pane);
        install_catalogue(Catalogue());
        QCOMPARE(german, (QStringList{"Kopieren", "Einfügen", "Leeren"}));
    }

    // A notice that comes in the middle of a line starts on a line of its own and ends it. The
    // board's own CR LF then makes the blank line, and the prompt follows below.
    void notices_go_below_the_output()
    {
        VornelREPLPane pane(nullptr);
        pane.process_bytes(">>> pri");
        pane.show_notice("The board was disconnected.");
        pane.process_bytes("\r\n>>> ");
        QCOMPARE(pane.toPlainText(), QString(">>> pri\nThe board was disconnected.\n\n>>> "));
    }

    // Run's typing follows the board: the program goes once raw mode's banner
    // is complete, 10 ms per line; the board's "OK" gets a blank line after it,
    // and raw mode is left once the program's frame has ended.
    void program_is_typed_as_the_board_answers()
    {
        RecordingDevice link;
        VornelREPLPane pane(&link);
        QVERIFY(pane.send_commands({"a = 1", "print(a)"}));
        QCOMPARE(link.writes.size(), 1);
        // The first write, 0x02, goes out within the call. Three interrupts and the 0x01 that asks
        // for raw mode follow from timers, which makes five.
        QTRY_COMPARE(link.writes.size(), 5);
        // The first line goes out at once on the banner's end: not before.
        pane.process_bytes(pane.follow_run("\r\n>>> \r\nraw REPL; CTRL-B to exit\r\n"));
        // The banner's text is there but its closing > is not, so the program has to wait. A
        // second run is refused meanwhile.
        QCOMPARE(link.writes.size(), 5);
        QVERIFY(pane.typing());
        QVERIFY(!pane.send_commands({"print('second')"}));
        pane.process_bytes(pane.follow_run(">"));
        QTRY_COMPARE(link.writes.size(), 8);
        const QByteArrayList expected{"\x02",   "\r\x03",  "\r\x03",     "\r\x03",
                                      "\r\x01", "a = 1\r", "print(a)\r", "\x04"};
        QCOMPARE(link.writes, expected);
        // Step 5 is left out because the first program line is set off by the banner, not by the
        // timer. The limit is 9 and not 10 ms to allow for rounding to whole milliseconds.
        for (int step : {1, 2, 3, 4, 6, 7})
            QVERIFY2(link.times.at(step) - link.times.at(step - 1) >= 9,
                     qPrintable(QString("step %1 came after %2 ms")
                                    .arg(step)
                                    .arg(link.times.at(step) - link.times.at(step - 1))));

        // "OK" arrives in two pieces: half of it must not end the typing.
        pane.process_bytes(pane.follow_run("O"));
        QVERIFY(pane.typing());
        pane.process_bytes(pane.follow_run("K1\r\n\x04"));
        QVERIFY(!pane.typing());
        // The second LF after "OK" is not in the board's bytes; follow_run() adds it to what is
        // drawn.
        QVERIFY2(pane.toPlainText().endsWith(">OK\n\n1\n"), qPrintable(pane.toPlainText()));
        // The first 0x04 ends only the program's output. Leaving raw mode has to wait for the
        // second 0x04 and the > after it, and only then does 0x02 go out.
        QCOMPARE(link.writes.size(), 8);
        pane.process_bytes(pane.follow_run("\x04>"));
        QCOMPARE(link.writes.size(), 9);
        QCOMPARE(link.writes.last(), QByteArray("\x02"));
    }

    void typing_gives_up_when_the_board_does_not_answer()
    {
        RecordingDevice link;
        VornelREPLPane pane(&link);
        // The spy is attached before the run starts, so the signal cannot be missed.
        QSignalSpy stalled(&pane, &MicroPythonREPLPane::run_stalled);
        QVERIFY(pane.send_commands({"print(1)"}));
        QVERIFY(stalled.wait(15000));
        QVERIFY(!pane.typing());
        // Only the five opening writes went out: without the banner no program line is typed.
        // Having given up, the pane must accept a new run.
        QCOMPARE(link.writes.size(), 5);
        QVERIFY(pane.send_commands({"print(1)"}));
    }

    void zooming_in_keeps_the_prompt_in_view()
    {
        VornelREPLPane pane(nullptr);
        pane.resize(400, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QByteArray output;
        for (int line = 0; line < 200; ++line)
            output += "line " + QByteArray::number(line) + "\r\n";
        pane.process_bytes(output + ">>> ");
        // Goes up, down and up again, since each new font size changes how many lines fit. Events
        // are processed before looking, so that the new layout has taken effect.
        for (const char *size : {"xxxl", "xs", "xxl"}) {
            pane.set_zoom(size);
            QCoreApplication::processEvents();
            QVERIFY2(pane.viewport()->rect().contains(pane.cursorRect()), size);
        }
    }

    void zoom_steps()
    {
        VornelREPLPane pane(nullptr);
        QCOMPARE(pane.font().pointSize(), 14);
        pane.set_zoom("xs");
        QCOMPARE(pane.font().pointSize(), 8);
        pane.set_zoom("xxxl");
        QCOMPARE(pane.font().pointSize(), 28);
        QCOMPARE(pane.objectName(), QString("replpane"));
    }

    void docked_at_the_bottom_following_zoom()
    {
        testing::Application app;
        RecordingDevice link;
        // Created without a parent and handed to the window by add_repl(). The test never deletes
        // it; it checks below that removal does.
        auto *pane = new VornelREPLPane(&link);
        app.window.add_repl(pane, "Ostrel Vornel MicroPython");
        QVERIFY(app.window.repl);
        QCOMPARE(app.window.repl->windowTitle(), QString("Ostrel Vornel MicroPython REPL"));
        QCOMPARE(app.window.repl->features(), QDockWidget::DockWidgetMovable);
        QCOMPARE(app.window.dockWidgetArea(app.window.repl), Qt::BottomDockWidgetArea);
        app.window.zoom_in();
        QCOMPARE(pane->font().pointSize(), 16);
        // Becomes null when the pane is destroyed, which makes the deletion visible without
        // touching a dangling pointer.
        QPointer<VornelREPLPane> watched(pane);
        app.window.remove_repl();
        QVERIFY(!app.window.repl_pane);
        // Data that arrives after the removal must do no harm, even if the pane has not been
        // destroyed yet. QTRY_VERIFY then keeps the event loop running until it is.
        emit app.window.data_received("after");
        QTRY_VERIFY(!watched);
    }
};

// Provides main() with a QApplication and runs the private slots. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestReplPane)
#include "test_repl_pane.moc"
