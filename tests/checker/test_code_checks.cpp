// The checkers' findings as check feedback, with the real pyflakes and
// pycodestyle behind the helper process.

#include "i18n.h"
#include "logic/code_checks.h"
#include "logic/python_tools.h"
#include "logic/text_file.h"

#include <QtTest>

#include <memory>

using namespace tarn;

namespace {

// Holds the three fields the tests compare. Lines and columns count from 0 here, so the first
// character of a text is 0:0.
struct Finding
{
    int line_no;
    int column;
    QString message;
};

// Flattens the per-line feedback into one list. Lines come in the order the feedback iterates them
// and records keep their order within a line, so expected texts depend on both.
std::vector<Finding> findings(const CheckFeedback &feedback)
{
    std::vector<Finding> found;
    for (const auto &[line_no, records] : feedback)
        for (const CheckRecord &record : records) {
            // The position that is compared comes from the record, not from the key it is filed
            // under. A difference between the two therefore shows as a warning in the test log.
            if (record.line_no != line_no)
                qWarning("record of line %d filed under %d", record.line_no, line_no);
            found.push_back({record.line_no, record.column, record.message});
        }
    return found;
}

// Turns the list into one text, such as "0:0 a | 2:6 b", so that a failed comparison prints all
// findings at once. No findings give an empty text, which is how a row expects silence.
QString describe(const std::vector<Finding> &found)
{
    QStringList parts;
    for (const Finding &finding : found)
        parts << QStringLiteral("%1:%2 %3")
                     .arg(finding.line_no)
                     .arg(finding.column)
                     .arg(finding.message);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestCodeChecks : public QObject
{
    Q_OBJECT

    std::unique_ptr<PythonTools> tools;

private slots:
    // Qt Test calls this before the first test and cleanupTestCase() after the last, so the tests
    // share one set of tools. A test that needs another environment must create its own, as the
    // one on the user's configuration does.
    void initTestCase() { tools = std::make_unique<PythonTools>(); }
    void cleanupTestCase() { tools.reset(); }

    // Qt Test pairs this table with source_findings() by the _data suffix and runs that test once
    // per row. QFETCH looks the columns up by name and type, so both places must change together.
    void source_findings_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("builtins");
        QTest::addColumn<QString>("expected");

        // Nine filler lines put print(y) on the tenth line, which is index 9. A two-digit line
        // number also shows that the whole number is read, not just one digit.
        QTest::newRow("warning on line 10 is line 9, column 0")
            << "hello.py" << QString("x = 1\n").repeated(9) + "print(y)\n"
            << QStringList() << "9:0 undefined name 'y'";
        QTest::newRow("colons in the file name stay out of the line number")
            << "C:\\work\\12:34:odd.py"
            << "import os\n"
            << QStringList() << "0:0 'os' imported but unused";
        // In "print(x y)" the x is the seventh character, hence column 6, and the third line is
        // index 2.
        QTest::newRow("syntax error at line 3, column 7")
            << "hello.py"
            << "x = 1\ny = 2\nprint(x y)\n"
            << QStringList()
            << "2:6 Syntax error. Python cannot understand this line. Check for missing "
               "characters!";
        // 3000 minus signs nest too deeply for the parser. That failure has no position, so it is
        // filed under 0:0 although the expression stands on the second line.
        QTest::newRow("text the checker cannot process shows on line 0")
            << "hello.py"
            << "x = 1\ny = " + QString(3000, '-') + "1\n"
            << QStringList() << "0:0 problem decoding source";
        QTest::newRow("micro:bit star import: only the other unused import")
            << "hello.py"
            << "from microbit import *\nimport os\n"
            << QStringList() << "1:0 'os' imported but unused";
        QTest::newRow("micro:bit names used after the star import")
            << "hello.py"
            << "from microbit import *\ndisplay.scroll(temperature())\n"
            << QStringList() << "";
        // Extra built-ins count as whole names: foo is accepted, but foobar, which starts with it,
        // is still undefined. The entry baz does not occur in the code and has no effect.
        QTest::newRow("built-ins of the mode are not undefined")
            << "hello.py"
            << "print(foo, bar, foobar)\n"
            << QStringList{"foo", "baz"}
            << "0:0 undefined name 'bar' | 0:0 undefined name 'foobar'";
        // Both findings sit at 0:0, so their position cannot decide which comes first.
        QTest::newRow("findings keep the checker's order within a line")
            << "hello.py"
            << "import os, sys\n"
            << QStringList() << "0:0 'os' imported but unused | 0:0 'sys' imported but unused";
    }

    void source_findings()
    {
        QFETCH(QString, filename);
        QFETCH(QString, code);
        QFETCH(QStringList, builtins);
        QFETCH(QString, expected);
        QCOMPARE(describe(findings(check_source(*tools, filename, code, builtins))), expected);
    }

    // Checks record fields that describe() leaves out, for a syntax error, a text that cannot be
    // processed and a failure inside the checker.
    void record_fields_of_each_report_kind()
    {
        const CheckFeedback syntax = check_source(*tools, "a.py", "x = 1\ny = 2\nprint(x y)\n", {});
        // The source field holds the complete offending line including its line break. The record
        // is found under key 2 because the error is on the third line.
        QCOMPARE(syntax.at(2).front().source, QString("print(x y)\n"));

        const CheckFeedback unexpected =
            check_source(*tools, "untitled", "x = " + QString(3000, '-') + "1\n", {});
        QCOMPARE(unexpected.at(0).front().filename, QString("untitled"));
        QCOMPARE(unexpected.at(0).front().column, 0);

        // Parsed, but pyflakes fails while walking the tree.
        const CheckFeedback failed =
            check_source(*tools, "deep.py", "y = 1\nx = " + QString(600, '-') + "1\n", {});
        QCOMPARE(int(failed.size()), 1);
        QCOMPARE(int(failed.at(0).size()), 1);
        // Just the start is compared, because the rest of the message is Python's own wording.
        QVERIFY2(failed.at(0).front().message.startsWith("RecursionError"),
                 qPrintable(failed.at(0).front().message));
        QCOMPARE(failed.at(0).front().filename, QString("deep.py"));
    }

    void reporter_without_a_line_number_keeps_the_whole_text()
    {
        // Feeds the reporter by hand, without the Python helper, to reach texts that a real run
        // would hardly produce.
        TarnFlakeCodeReporter reporter;
        reporter.flake("no line number here");
        reporter.flake("a:b.py:7:3: greedy takes the last number");
        QCOMPARE(reporter.log.at(0).line_no, 0);
        QCOMPARE(reporter.log.at(0).message, QString("no line number here"));
        QCOMPARE(reporter.log.at(1).line_no, 2);
        QCOMPARE(reporter.log.at(1).message, QString("greedy takes the last number"));
    }

    void style_findings_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");

        // The = of "abcd=1" is the fifth character of the tenth line. Row and column both drop by
        // one, giving 9:4.
        QTest::newRow("row 10, column 5 is line 9, column 4")
            << QString("x = 1\n").repeated(9) + "abcd=1\n"
            << "9:4 Missing whitespace around operator";
        // The finding is placed on "y = 2", the line after the three blank ones, so the message
        // has to point upwards.
        QTest::newRow("E303 says where the blank lines are")
            << "x = 1\n\n\n\ny = 2\n"
            << "4:0 Too many blank lines (3) above this line";
        // The capital N of None must survive whatever is done to the case of the checker's
        // message. Column 5 is where == starts.
        QTest::newRow("Python names keep their case")
            << "x = 1\nif x == None:\n    pass\n"
            << "1:5 Comparison to None should be 'if cond is None:'";
        QTest::newRow("trailing blanks and blank lines at the end: silent")
            << "x = 1   \n  \ny = 2\t\n\n\n\n"
            << "";
        QTest::newRow("no final newline: silent") << "x = 1\ny = 2"
                                                  << "";
        // The function has no blank lines before it (E302) or after it (E305), and 2*3 has no
        // spaces around its operator (E226). Dropping one code from the ignored list makes this
        // row fail.
        QTest::newRow("ignored: E302, E305, E226")
            << "import os\ndef f():\n    return 2*3\nos.sep\n"
            << "";
        // The frame "x = ''" adds 6 characters, so 73 letters make a line of exactly 79, which
        // passes, and 74 make 80. The finding points at column 79, the first character beyond the
        // limit.
        QTest::newRow("the default maximum line length, 79")
            << "x = '" + QString(73, 'a') + "'\ny = '" + QString(74, 'a') + "'\n"
            << "1:79 Line too long (80 > 79 characters)";
    }

    void style_findings()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const CheckFeedback feedback = check_style(*tools, code);
        QCOMPARE(describe(findings(feedback)), expected);
        // The code must be a letter and digits and nothing else, so that no part of the message or
        // position has slipped into it.
        for (const auto &[line_no, records] : feedback)
            for (const CheckRecord &record : records)
                QVERIFY2(QRegularExpression("^[EWC]\\d+$").match(record.code).hasMatch(),
                         qPrintable(record.code));
    }

    // A note is never English with a translated ending.
    void translated_note_is_translated_whole()
    {
        Catalogue german;
        QVERIFY(german.load(TARN_BINARY_DIR "/share/locale/de/LC_MESSAGES/tarn.mo"));
        install_catalogue(std::move(german));
        const CheckFeedback feedback = check_style(*tools, "x = 1\n\n\n\ny = 2\n");
        // The empty catalogue goes back in before the comparison. QCOMPARE leaves the function
        // when it fails, and German would then stay installed for the tests that follow.
        install_catalogue(Catalogue());
        QCOMPARE(describe(findings(feedback)),
                 QString("4:0 Zu viele Leerzeilen (3) über dieser Zeile"));
    }

    void style_check_sees_the_text_in_its_declared_encoding()
    {
        // 79 characters, but 80 bytes in UTF-8: only a checker that decodes
        // with the declared encoding counts right.
        const QString line = "x = '" + QString(72, 'a') + QChar(0xe9) + "'\n";
        QCOMPARE(describe(findings(check_style(*tools, "# coding: latin-1\n" + line))), QString());
        // The euro sign does not exist in Latin-1, so the text cannot be written in the encoding
        // it declares. That must surface as EncodingError.
        QVERIFY_EXCEPTION_THROWN(
            check_style(*tools, "# coding: latin-1\nx = '" + QString(QChar(0x20ac)) + "'\n"),
            EncodingError);
    }

    void style_check_ignores_the_users_configuration()
    {
        // Written as a user's own settings would be: obeying them would raise the limit to 120 and
        // silence E225, so both expected findings would vanish.
        QTemporaryDir config;
        QFile file(config.filePath("pycodestyle"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[pycodestyle]\nmax-line-length = 120\nignore = E225\n");
        file.close();
        // Set before the second PythonTools is created and kept until its check returns, so a
        // helper process started at either moment inherits it. The shared tools are not used here,
        // since their helper may already be running with the old environment.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        PythonTools configured;
        const CheckFeedback feedback =
            check_style(configured, "x=1\ny = '" + QString(94, 'a') + "'\n");
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave the variable set for later tests.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(describe(findings(feedback)),
                 QString("0:1 Missing whitespace around operator | 1:79 Line too long (100 > 79 "
                         "characters)"));
    }

    void style_check_leaves_no_temporary_file()
    {
        // Comparing with an earlier listing, not with an empty one, keeps leftovers of other runs
        // from failing the test.
        const QStringList before = QDir::temp().entryList({"tarn_check_*"});
        check_style(*tools, "x = 1\n");
        QCOMPARE(QDir::temp().entryList({"tarn_check_*"}), before);
    }

    void format_code_uses_black_with_lines_of_88()
    {
        // Builds a statement of exactly the given length, not counting the line break. The head
        // has 18 characters, so for 88 there are 69 letters and the closing parenthesis.
        const auto call = [](int length) {
            const QString head = "result = function(";
            return head + QString(length - head.size() - 1, 'a') + ")\n";
        };
        QCOMPARE(format_code(*tools, call(88)), call(88));
        // One character more no longer fits, and the call is split into head, indented argument
        // and closing parenthesis: three line breaks.
        QCOMPARE(format_code(*tools, call(89)).count('\n'), 3);
        QCOMPARE(format_code(*tools, "x=[1,2,  3]\n"), QString("x = [1, 2, 3]\n"));
        // The parenthesis is left open, so black cannot parse the text and the call must throw
        // instead of returning something.
        QVERIFY_EXCEPTION_THROWN(format_code(*tools, "x = (1,\n"), ToolFailed);
    }

    void texts_outside_ascii_survive_the_round_trip()
    {
        // Covers a range of widths: ü takes two bytes in UTF-8, and the emoji takes four, as well
        // as two QChars. A wrong encoding in either direction would change the text.
        const QString code = QString("s = \"Grüße 😀\"\nprint(ü)\n");
        QCOMPARE(format_code(*tools, code), code);
        // Here the file name and the name inside the finding are outside ASCII too, so the report
        // is tested on its way back as well.
        QCOMPARE(describe(findings(check_source(*tools, "ä.py", code, {}))),
                 QString("1:0 undefined name 'ü'"));
    }
};

QTEST_GUILESS_MAIN(TestCodeChecks)
#include "test_code_checks.moc"
