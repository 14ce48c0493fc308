// The command line: options answered on the terminal without a window or a data folder, and
// the files and Qt's own options that go on to the editor.

#include "command_line.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using tarn::CommandLine;

// Lets the enum travel through the test table's columns, which hold their values as QVariant.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parses_options_and_files_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("wrong_option");
        using A = CommandLine::Action;
        // The arguments come without the program's name. "./-b.py" starts with a dot, so the dash
        // after it makes no option.
        QTest::newRow("files") << QStringList{"a.py", "./-b.py"} << A::Start
                               << QStringList{"a.py", "./-b.py"} << QString();
        // "offscreen" is the value of -platform and must not end up among the files; -reverse
        // takes no value, so a.py stays a file.
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-reverse", "a.py"}
                                      << A::Start << QStringList{"a.py"} << QString();
        QTest::newRow("Qt's options with two dashes")
            << QStringList{"--platform", "offscreen", "--style", "Fusion", "--reverse", "a.py"}
            << A::Start << QStringList{"a.py"} << QString();
        // Files are still collected when the action is not a start.
        QTest::newRow("version") << QStringList{"a.py", "--version"} << A::Version
                                 << QStringList{"a.py"} << QString();
        // -V comes first here, so rank decides and not order.
        QTest::newRow("help wins over version")
            << QStringList{"-V", "-h"} << A::Help << QStringList() << QString();
        // The wrong option stands between two requests for help, so neither an earlier nor a later
        // one may hide it.
        QTest::newRow("a wrong option wins")
            << QStringList{"--help", "--verbose", "-h"} << A::Wrong << QStringList() << "--verbose";
        QTest::newRow("a lone dash") << QStringList{"-"} << A::Wrong << QStringList() << "-";
        // Only the first "--" is dropped. The second is a file name like the rest, and so is
        // "--help": five arguments give four files.
        QTest::newRow("every argument after -- is a file")
            << QStringList{"a.py", "--", "-dash.py", "--", "--help"} << A::Start
            << QStringList{"a.py", "-dash.py", "--", "--help"} << QString();
    }

    void parses_options_and_files()
    {
        // The names and types fetched here must match the columns of the data function.
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        QFETCH(QString, wrong_option);
        const CommandLine parsed = tarn::parse_command_line(arguments);
        QCOMPARE(parsed.action, action);
        QCOMPARE(parsed.files, files);
        QCOMPARE(parsed.wrong_option, wrong_option);
    }

    // The out and err columns are regular expressions, and "^$" demands that nothing was printed.
    void the_program_answers_and_exits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << "^tarn \\d+\\.\\d+\\.\\d+\\n$"
            << "^$";
        // Left open at the end, so the help text may grow; ".*" crosses line ends on the way to
        // --version.
        QTest::newRow("--help")
            << QStringList{"--help"} << 0
            << "^Usage: tarn \\[OPTION\\]\\.\\.\\. \\[FILE\\]\\.\\.\\.\\n.*--version"
            << "^$";
        // Closed at both ends: the complaint and one usage line are all that may appear, and the
        // file argument changes nothing.
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "a.py"} << 2 << "^$"
                                        << "^tarn: unknown option --frobnicate\\nUsage: tarn "
                                           "\\[OPTION\\]\\.\\.\\. \\[FILE\\]\\.\\.\\.\\n$";
    }

    // The answer to --version or --help that cannot be written fails the program.
    void a_full_output_fails_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--version") << "--version";
        QTest::newRow("--help") << "--help";
    }
    void a_full_output_fails()
    {
        QFETCH(QString, option);
        // On Linux, each write to this device fails as if the disk were full.
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full here");
        QProcess tarn;
        tarn.setStandardOutputFile("/dev/full");
        tarn.start(TARN_BINARY_DIR "/bin/tarn", {option});
        // Also false when the program could not be started, so a missing binary fails here.
        QVERIFY(tarn.waitForFinished(60000));
        // Status 1 sets a failed write apart from a wrong option, which gives 2.
        QCOMPARE(tarn.exitCode(), 1);
        QVERIFY2(tarn.readAllStandardError().startsWith("tarn: cannot write the answer: "),
                 "the failed write is not told");
    }

    // No display at all: a window would fail the program; no data folder appears.
    void the_program_answers_and_exits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Home and the XDG folders all lie in here, so whatever the program creates in them shows
        // up in the listing at the end.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // Set outright, because an inherited "offscreen" would let a window open without a
        // display.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        // The patterns expect the English messages, whatever the language of the machine running
        // the test.
        env.insert("LANG", "C.UTF-8");
        env.insert("LC_ALL", "C.UTF-8");
        QProcess tarn;
        tarn.setProcessEnvironment(env);
        tarn.start(TARN_BINARY_DIR "/bin/tarn", arguments);
        QVERIFY(tarn.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(tarn.exitStatus(), QProcess::NormalExit);
        const QString printed = QString::fromUtf8(tarn.readAllStandardOutput());
        const QString complained = QString::fromUtf8(tarn.readAllStandardError());
        QCOMPARE(tarn.exitCode(), status);
        // A match may begin anywhere in the text, so the patterns carry their own anchors.
        const auto matches = [](const QString &pattern, const QString &text) {
            return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)
                .match(text)
                .hasMatch();
        };
        QVERIFY2(matches(out, printed), qPrintable(printed));
        QVERIFY2(matches(err, complained), qPrintable(complained));
        // Hidden entries count as well, since a folder such as .local would otherwise go unseen.
        QCOMPARE(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
};

// Runs without a GUI application, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
