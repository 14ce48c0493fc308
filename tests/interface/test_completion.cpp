// The editor pane's completion list, call tips and indentation with the
// board's API table, typed into a shown pane.

#include "interface/completion.h"
#include "interface/completion_apis.h"
#include "interface/editor_pane.h"
#include "interface/python_lexer.h"
#include "interface/themes.h"
#include "logic/text_file.h"
#include "modes/api/shared.h"
#include "modes/api/vornel.h"

#include <QListWidget>
#include <Qsci/qscilexerpython.h>
#include <QtTest>

using namespace tarn;

namespace {

// Types into a real, shown pane and checks what its completion list, call tips and indentation do
// with the board's API table. Most cases start with open(), which fills a new pane and waits until
// the table is prepared on its worker thread; they then send keys, let posted work run through
// settle() or a retried check, and compare the list, the tip or the text. Cases about the lookup
// rules call Completion or CompletionApis directly, without a pane. The shared texts go in before
// the board's, and the test that reads tips by position depends on the table's order.
QStringList board_api()
{
    QStringList api;
    append_api_texts(api, SHARED_APIS);
    append_api_texts(api, VORNEL_APIS);
    return api;
}

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorPane> pane;

    // A shown pane holding `text` with the caret at its end, the API table
    // prepared.
    void open(const QString &text)
    {
        pane = std::make_unique<EditorPane>(QString(), text);
        pane->set_api(board_api());
        pane->resize(600, 400);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        // Has to come before prepared(), which uses api() without a check for null.
        QTRY_VERIFY(pane->api());
        QTRY_VERIFY(prepared());
        pane->setFocus();
        const int last = pane->lines() - 1;
        pane->setCursorPosition(last, pane->text(last).size());
    }

    // The word lists come from data prepared on a worker thread; the call tips are there
    // before it, so only a word list shows that the preparation has ended.
    bool prepared() const
    {
        QStringList words;
        pane->api()->updateAutoCompletionList({"abs"}, words);
        return !words.isEmpty();
    }

    // Runs what the typing left to do, the list included.
    static void settle()
    {
        // Delivers what is already posted first, then handles the other pending events, such as
        // painting.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The component's call tip: a window of its own, shown beside the pane.
    QWidget *call_tip() const
    {
        // The class is internal to the component, so it is recognised by name. Hidden tips are
        // passed over.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("QsciSciCallTip") && widget->isVisible())
                return widget;
        return nullptr;
    }

    // Gives the rows in the order shown. It does not ask whether the list is visible, so callers
    // wait for isListActive() first.
    QStringList shown_entries() const
    {
        QStringList entries;
        if (auto *list = pane->findChild<QListWidget *>())
            for (int row = 0; row < list->count(); ++row)
                entries << list->item(row)->text();
        return entries;
    }

private slots:
    // Runs after each data row as well, so no text, list or tip is left for the next one.
    void cleanup() { pane.reset(); }

    void comment_and_string_data()
    {
        // `open_style` is the lexer style in which the line begins, with 0 when nothing is open,
        // and `inside` tells whether the line's end lies in a comment or a string.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("open_style");
        QTest::addColumn<bool>("inside");
        QTest::newRow("code") << QByteArray("x = boa") << 0 << false;
        QTest::newRow("comment") << QByteArray("x = 1  # the boa") << 0 << true;
        // A hash between quotes starts no comment, and the string is closed before the word.
        QTest::newRow("hash in a string") << QByteArray("x = '#' + boa") << 0 << false;
        QTest::newRow("string") << QByteArray("print('the boa") << 0 << true;
        QTest::newRow("closed strings") << QByteArray("f(\"a\", 'b') + boa") << 0 << false;
        // The line holds one backslash before the second quote, so that quote does not close the
        // string.
        QTest::newRow("escaped quote") << QByteArray("x = 'it\\'s boa") << 0 << true;
        // A single quote mark inside a triple-quoted string does not end it.
        QTest::newRow("triple quotes") << QByteArray("\"\"\"one \" two boa") << 0 << true;
        QTest::newRow("after triple quotes") << QByteArray("'''a''' + boa") << 0 << false;
        // The line alone looks like code; only the style carried over from the line before tells
        // that it is text.
        QTest::newRow("string from the line before")
            << QByteArray("more text boa") << int(QsciLexerPython::TripleDoubleQuotedString)
            << true;
        // The three quote marks close the string carried over, so what follows is code again.
        QTest::newRow("string ended on this line")
            << QByteArray("end\"\"\" + boa") << int(QsciLexerPython::TripleDoubleQuotedString)
            << false;
    }

    void comment_and_string()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, open_style);
        QFETCH(bool, inside);
        QCOMPARE(Completion::in_comment_or_string(line, open_style), inside);
    }

    void one_entry_per_word()
    {
        // The three spellings of "random" become the bare word, while "randint" has one context
        // and keeps it. "range " keeps its trailing space. The result is sorted, not in input
        // order: "randint" comes before "random" although it was given second.
        QCOMPARE(Completion::unique_entries(
                     {"random (random)", "randint (random)", "random ", "range ", "random"}),
                 QStringList({"randint (random)", "random", "range "}));
        // Two contexts of one word: the word alone.
        QCOMPARE(Completion::unique_entries({"get_value (pyvornel.board.button_a)",
                                             "get_value (pyvornel.board.temperature)"}),
                 QStringList({"get_value"}));
    }

    void list_offers_api_and_document_words_once()
    {
        // "random" is both in the document and in the table and must appear once, while
        // "random_seed" can come only from the document.
        open("import random\nrandom_seed = 1\n");
        QTest::keyClicks(pane.get(), "ran");
        QTRY_VERIFY(pane->isListActive());
        QCOMPARE(shown_entries(), QStringList({"randint (random)", "random", "random_seed",
                                               "randrange (random)", "range "}));
    }

    void list_of_members_after_a_dot()
    {
        open("from pyvornel import board\n");
        QTest::keyClicks(pane.get(), "board.");
        QTRY_VERIFY(pane->isListActive());
        const QStringList entries = shown_entries();
        QVERIFY(entries.contains("display"));
        QVERIFY(entries.contains("button_a"));
        // The trailing space is part of the entry's text. Without it here the check would pass
        // even if the built-in were listed.
        QVERIFY(!entries.contains("abs "));
    }

    // After a dotted name the list holds the object's own members, and Tab
    // takes the first of them, never a like-named member of another object.
    void dotted_completion_data()
    {
        // `text` is the document before typing, `typed` goes on its last line, and `accepted` is
        // that whole line after Tab.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("module member") << "import os\n"
                                       << "os.li"
                                       << "os.listdir";
        QTest::newRow("full path") << "import pyvornel\n"
                                   << "pyvornel.board.display.sc"
                                   << "pyvornel.board.display.scroll";
        // Other objects have members that begin with "get_" too, such as get_value and
        // get_celsius, so the prefix alone cannot pick the right one.
        QTest::newRow("prefix shared with other objects")
            << "import pyvornel\n"
            << "pyvornel.board.accelerometer.get_"
            << "pyvornel.board.accelerometer.get_values";
        // The imported name stands at the start of the line without its module, so the import has
        // to supply the rest of the path.
        QTest::newRow("imported object") << "from pyvornel.board import temperature\n"
                                         << "temperature.get_"
                                         << "temperature.get_celsius";
        QTest::newRow("object of an imported module") << "from pyvornel import board\n"
                                                      << "board.lightsensor.g"
                                                      << "board.lightsensor.get_value";
        QTest::newRow("class member") << "import network\n"
                                      << "network.WLAN.isc"
                                      << "network.WLAN.isconnected";
        // Here "vb" has to be read as pyvornel.board before its members can be found.
        QTest::newRow("module under another name") << "import pyvornel.board as vb\n"
                                                   << "vb.display.o"
                                                   << "vb.display.off";
        // The assignment says nothing about the object's members, so the list falls back to all
        // words that match "isc".
        QTest::newRow("unknown object: every word") << "wlan = None\n"
                                                    << "wlan.isc"
                                                    << "wlan.isconnected";
    }

    void dotted_completion()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(QString, accepted);
        open(text);
        QTest::keyClicks(pane.get(), typed);
        // The list is brought up to date with the last key before Tab takes its first entry.
        settle();
        QTRY_VERIFY(pane->isListActive());
        QTest::keyClick(pane.get(), Qt::Key_Tab);
        QCOMPARE(pane->text(pane->lines() - 1), accepted);
    }

    // A lesson typed key by key: Return and Backspace as the keys, the
    // indentation left to the editor. Typed with no pause, the editor paints
    // nothing and runs no posted work between the keys; typed slowly, it
    // paints and settles after every key. Both save the same file.
    void lesson_saves_the_same_file_at_any_speed()
    {
        // No indentation is typed; "\b" stands for one press of Backspace, which takes away one
        // level. After "while" the editor indents by 4 and after "if" by 8. The Backspace before
        // "else:" goes back to 4, the colon after it leads to 8 again, and the next two go to 4
        // for the sleep and to 0 for the print.
        const QString keys = "from pyvornel import board\n"
                             "import time\n"
                             "\n"
                             "count = 0\n"
                             "while True:  # forever\n"
                             "if board.button_a.was_pressed():\n"
                             "count = count + 1\n"
                             "board.display.scroll(str(count))\n"
                             "\belse:\n"
                             "board.display.show(board.Image.HEART)\n"
                             "\btime.sleep_ms(100)\n"
                             "\bprint('done')\n";
        const QByteArray lesson = "from pyvornel import board\n"
                                  "import time\n"
                                  "\n"
                                  "count = 0\n"
                                  "while True:  # forever\n"
                                  "    if board.button_a.was_pressed():\n"
                                  "        count = count + 1\n"
                                  "        board.display.scroll(str(count))\n"
                                  "    else:\n"
                                  "        board.display.show(board.Image.HEART)\n"
                                  "    time.sleep_ms(100)\n"
                                  "print('done')\n";
        QTemporaryDir folder;
        QByteArray saved[2];
        // The bool also serves as the index into `saved`: 0 for fast, 1 for slow.
        for (const bool slowly : {false, true}) {
            // Each pass starts from a new, empty pane.
            open(QString());
            for (const QChar key : keys) {
                if (key == '\n')
                    QTest::keyClick(pane.get(), Qt::Key_Return);
                else if (key == '\b')
                    QTest::keyClick(pane.get(), Qt::Key_Backspace);
                else
                    QTest::keyClicks(pane.get(), QString(key));
                if (slowly) {
                    settle();
                    // repaint() paints at once, whereas update() would only ask for a later paint.
                    pane->viewport()->repaint();
                }
            }
            settle();
            const QString path = folder.filePath(slowly ? "slow.py" : "fast.py");
            // Saving and reading back compares the bytes on disk, so line ends and encoding are
            // covered along with the text.
            save_and_encode(pane->text(), path, "\n");
            saved[slowly] = read_file_bytes(path);
        }
        // Both are compared with the written-out lesson, not with each other, since two equally
        // wrong files would match.
        QCOMPARE(saved[false], lesson);
        QCOMPARE(saved[true], lesson);
    }

    void no_list_in_comments_or_strings_data()
    {
        // "board" stands in both documents, so "boa" has a word to complete and a missing list is
        // due to the comment or string. In the second row the string opens on an earlier line and
        // is never closed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::newRow("comment") << "board = 1\n"
                                 << "# the boa";
        QTest::newRow("string over lines") << "board = 1\n\"\"\"Notes\n"
                                           << "on the boa";
    }

    void no_list_in_comments_or_strings()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        open(text);
        QTest::keyClicks(pane.get(), typed);
        // The posted work has to run before the check; otherwise the list could be missing only
        // because its turn had not come.
        settle();
        QVERIFY(!pane->isListActive());
        // The same word as code does bring the list.
        QTest::keyClick(pane.get(), Qt::Key_Return);
        QTest::keyClicks(pane.get(), "x = boa");
        if (text.contains("\"\"\""))
            return; // still inside the string
        QTRY_VERIFY(pane->isListActive());
    }

    void enter_data()
    {
        // `line` is the text expected on the typed line, and `new_line` tells whether Enter breaks
        // it or only takes the entry.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("new_line");
        QTest::newRow("whole word typed: a new line") << "score"
                                                      << "score" << true;
        QTest::newRow("module name typed: a new line") << "random"
                                                       << "random" << true;
        QTest::newRow("part typed: the entry is taken") << "scor"
                                                        << "score" << false;
    }

    // Enter after a word that the list offers exactly starts a new line, and
    // the next Backspace removes that line break, not a letter.
    void enter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(bool, new_line);
        open("import random\nscore = 0\n");
        QTest::keyClicks(pane.get(), typed);
        // The list must be open in all rows, or Enter would break the line without any choice to
        // make.
        QTRY_VERIFY(pane->isListActive());
        QTest::keyClick(pane.get(), Qt::Key_Return);
        QVERIFY(!pane->isListActive());
        QCOMPARE(pane->text(2), line + (new_line ? "\n" : ""));
        QCOMPARE(pane->lines(), new_line ? 4 : 3);
        if (new_line) {
            QTest::keyClick(pane.get(), Qt::Key_Backspace);
            QCOMPARE(pane->text(2), line);
        }
    }

    // The list goes on the screen of the caret; off every screen it stays
    // away instead of taking the editor down.
    void no_list_off_the_screens()
    {
        open("import random\n");
        // Moved only now, because open() waits for the pane to be exposed on a screen.
        pane->move(-20000, -20000);
        QTest::keyClicks(pane.get(), "ran");
        settle();
        QVERIFY(!pane->isListActive());
    }

    void call_tips_by_dotted_path_data()
    {
        // `context` is the dotted path split at its dots, with an empty last element for the place
        // after the bracket. `commas` is the number of commas typed in the call so far.
        QTest::addColumn<QStringList>("context");
        QTest::addColumn<int>("commas");
        QTest::addColumn<QStringList>("tips");
        // A tip is the signature, a line break and the description. The full path and the short
        // form both have to lead to this single tip.
        const QStringList display_on{"on()\nTurn on the display."};
        QTest::newRow("full path")
            << QStringList{"pyvornel", "board", "display", "on", ""} << 0 << display_on;
        QTest::newRow("object and method") << QStringList{"display", "on", ""} << 0 << display_on;
        QTest::newRow("display.off")
            << QStringList{"display", "off", ""} << 0
            << QStringList{"off()\nTurn off the display. Use on() to turn it back on."};
        // The whole text is compared, including the space that the table has between the bracket
        // and the line break.
        QTest::newRow("button_a.get_value")
            << QStringList{"button_a", "get_value", ""} << 0
            << QStringList{"get_value() \nReturns the raw input of button A: 0 while it is "
                           "pressed down,\n1 while it is released."};
        QTest::newRow("class of the parts library")
            << QStringList{"parts", "LED", ""} << 0
            << QStringList{"LED(pin) \nCreates an LED of the robot kit. 'pin' is the name of "
                           "the\nconnector it is plugged into."};
    }

    void call_tips_by_dotted_path()
    {
        QFETCH(QStringList, context);
        QFETCH(int, commas);
        QFETCH(QStringList, tips);
        // Declared before `apis`, which is given its address, so that it is destroyed after it.
        PythonLexer lexer;
        CompletionApis apis(&lexer);
        apis.add_entries(board_api());
        QList<int> shifts;
        QCOMPARE(apis.callTips(context, commas, QsciScintilla::CallTipsNoContext, shifts), tips);
        // The lookup also has to supply one shift for each tip it returns.
        QCOMPARE(shifts.size(), tips.size());
    }

    // An object the table cannot know: every "on" in the table's order, and
    // with two arguments typed only the ones that take them.
    void call_tips_of_an_unknown_object()
    {
        PythonLexer lexer;
        CompletionApis apis(&lexer);
        apis.add_entries(board_api());
        QList<int> shifts;
        const QStringList all =
            apis.callTips({"led", "on", ""}, 0, QsciScintilla::CallTipsNoContext, shifts);
        // With no comma typed, all four "on" entries of the table qualify, whatever arguments they
        // take.
        QCOMPARE(all.size(), 4);
        QVERIFY(all[0].startsWith("on()\nTurn on the display."));
        QVERIFY(all[1].startsWith("on(sound, duration=-1) \n"));
        // Two commas need room for three arguments. on(sound, duration=-1) has only two and drops
        // out, so the entry with sound, volume and duration is left.
        const QStringList two_arguments =
            apis.callTips({"led", "on", ""}, 2, QsciScintilla::CallTipsNoContext, shifts);
        QCOMPARE(two_arguments.size(), 1);
        QVERIFY(two_arguments[0].startsWith("on(sound, volume=-1, duration=-1)"));
    }

    // The tip's box takes the theme's colours, not the component's white.
    void call_tip_in_the_theme_colours()
    {
        open("");
        pane->set_theme(NightTheme());
        QTest::keyClicks(pane.get(), "abs(");
        QTRY_VERIFY(pane->isCallTipActive());
        QWidget *tip = call_tip();
        QVERIFY(tip);
        // Grabs the tip as drawn, so the colour is checked in its pixels and not in a setting.
        const QImage image = tip->grab().toImage();
        // A point three pixels from the right edge at half height, where background is expected
        // rather than frame or text.
        QCOMPARE(image.pixelColor(image.width() - 3, image.height() / 2),
                 NightTheme().colours().CallTipBackground);
    }

    void typed_call_shows_its_own_tip()
    {
        open("from pyvornel import board\n");
        QTest::keyClicks(pane.get(), "board.display.on(");
        QTRY_VERIFY(pane->isCallTipActive());
        // The pane's data knows the path: the display's tip alone.
        QList<int> shifts;
        // An object the table does not know gets four tips for "on"; here the path narrows them to
        // one.
        QCOMPARE(pane->api()
                     ->callTips({"board", "display", "on", ""}, 0, QsciScintilla::CallTipsNoContext,
                                shifts)
                     .size(),
                 1);
    }
};

QTEST_MAIN(TestCompletion)
#include "test_completion.moc"
