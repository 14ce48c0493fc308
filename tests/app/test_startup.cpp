// Start-up and unhandled errors, run against the real program as a child.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built editor as a child process and judges it from outside, by its log, the files it
// leaves, its exit status and its standard error. The tests pass environment() to the child, so
// its home, data and cache lie in a temporary folder that init() makes anew for each test. A
// failed check returns from the test at once; the destructor of the local QProcess then kills a
// child that still runs.
class TestStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> temporary;
    // Refers to the folder by path only. The folder itself lives as long as the object in
    // temporary.
    QDir dir;

    // Starts from the system environment so that the child keeps PATH and the like, then replaces
    // what would tie it to the user's own files, display or language. The offscreen platform needs
    // no display, and the fixed locale is what makes the expected language code en_US.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("LANG", "en_US.UTF-8");
        env.insert("LC_ALL", "en_US.UTF-8");
        return env;
    }

    // Lies below the XDG_CACHE_HOME that environment() sets, so the two must change together.
    QString log_path() const { return dir.filePath("cache/tarn/log/tarn.log"); }

    // Gives an empty string while the file cannot be opened. The polling checks depend on this,
    // since they start to read before the child has created its log.
    static QString read(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // A copy of the built installation that a test may damage.
    QString copy_installation()
    {
        const QString prefix = dir.filePath("install");
        QDir().mkpath(prefix + "/bin");
        QFile::copy(TARN_BINARY_DIR "/bin/tarn", prefix + "/bin/tarn");
        QFile(prefix + "/bin/tarn").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        // The target share does not exist yet, so cp creates it as the copy itself and not as a
        // folder inside it. The call blocks until cp has ended, so a test can remove files right
        // after it.
        QProcess::execute("cp", {"-r", TARN_BINARY_DIR "/share", prefix + "/share"});
        return prefix;
    }

private slots:
    void init()
    {
        // Assigning the new object destroys the previous one, and with it the previous test's
        // folder and files.
        temporary = std::make_unique<QTemporaryDir>();
        QVERIFY(temporary->isValid());
        dir = QDir(temporary->path());
    }

    void first_start_writes_log_and_creates_folders()
    {
        QProcess tarn;
        tarn.setProcessEnvironment(environment());
        tarn.start(TARN_BINARY_DIR "/bin/tarn", QStringList());
        QVERIFY(tarn.waitForStarted());
        // That the process has started says nothing about how far it has got, so the test polls
        // for a line the editor logs once it is up, for at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(read(log_path()).contains("Starting with blank file."), 20000);
        tarn.terminate();
        // The session file is written on the way out, so it may only be read after the process has
        // ended.
        tarn.waitForFinished();

        const QStringList lines = read(log_path()).split('\n');
        QRegularExpression prefix(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - app:\d+\(run\) INFO: $)");
        QVERIFY2(prefix.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[2], QString("-----------------"));
        QCOMPARE(lines[3], QString());
        QCOMPARE(lines[4], QString("Starting Tarn 1.1.0.alpha.2"));
        QVERIFY(lines[5].contains("INFO: uname_result(system="));
        QVERIFY(lines[6].contains("INFO: Python path: ['" +
                                  dir.filePath("data/tarn/site-packages") + "']"));
        QVERIFY(lines[7].endsWith("INFO: Language code: en_US"));

        QCOMPARE(read(dir.filePath("data/tarn/settings.json")), QString("{}"));
        // SIGTERM, like a logout, writes the session before the editor ends.
        QVERIFY(read(dir.filePath("data/tarn/session.json")).contains("\"mode\": \"vornel\""));
        const QDir workspace(dir.filePath("home/tarn_code"));
        for (const char *folder :
             {"images", "fonts", "sounds", "music", "templates", "static", "vornel"})
            QVERIFY2(workspace.exists(folder), folder);
        QCOMPARE(QDir(workspace.filePath("images")).entryList(QDir::Files).size(), 7);
        QCOMPARE(QDir(workspace.filePath("sounds")).entryList(QDir::Files).size(), 6);
    }

    // Between the two runs one image and the whole sounds folder are removed. The second start
    // must leave the existing images folder as it is, without cat1.png, and fill the missing
    // sounds folder again with its 6 files.
    void second_start_keeps_existing_workspace_folders()
    {
        for (int run = 0; run < 2; ++run) {
            QProcess tarn;
            tarn.setProcessEnvironment(environment());
            tarn.start(TARN_BINARY_DIR "/bin/tarn", QStringList());
            // The second run appends to the log of the first, so the line is awaited once in run 0
            // and twice in run 1. A plain contains() would be true at once in run 1.
            QTRY_VERIFY_WITH_TIMEOUT(read(log_path()).count("Starting with blank file.") == run + 1,
                                     20000);
            tarn.terminate();
            tarn.waitForFinished();
            const QDir workspace(dir.filePath("home/tarn_code"));
            if (run == 0) {
                QFile::remove(workspace.filePath("images/cat1.png"));
                QDir(workspace.filePath("sounds")).removeRecursively();
            } else {
                QVERIFY(!QFile::exists(workspace.filePath("images/cat1.png")));
                QCOMPARE(QDir(workspace.filePath("sounds")).entryList(QDir::Files).size(), 6);
            }
        }
    }

    void unhandled_error_exits_with_status_1()
    {
        // Without its fonts the editor cannot build its first tab.
        const QString prefix = copy_installation();
        // Only the copy is damaged; the built installation stays whole for the other tests.
        QDir(prefix + "/share/tarn/resources/fonts").removeRecursively();
        QProcess tarn;
        tarn.setProcessEnvironment(environment());
        tarn.start(prefix + "/bin/tarn", QStringList());
        // Nothing asks this child to end: it must stop by itself within the time.
        QVERIFY(tarn.waitForFinished(20000));
        // Tells a regular exit from an end by a signal, for which the exit code means nothing.
        QCOMPARE(tarn.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tarn.exitCode(), 1);
        QVERIFY(tarn.readAllStandardError().contains("Unrecoverable error"));
        QVERIFY(read(log_path()).contains("ERROR: Unrecoverable error\n"));
        QVERIFY(read(log_path()).contains("SourceCodePro-Bold.otf"));
        // The file exists but holds an empty object, without the mode that an orderly end saves.
        QCOMPARE(read(dir.filePath("data/tarn/session.json")), QString("{}"));
    }

    // The failure comes so early that no log file exists yet, so standard error is the only place
    // that can name the missing file.
    void missing_style_sheet_stops_before_the_log()
    {
        const QString prefix = copy_installation();
        QFile::remove(prefix + "/share/tarn/resources/css/night.css");
        QProcess tarn;
        tarn.setProcessEnvironment(environment());
        tarn.start(prefix + "/bin/tarn", QStringList());
        QVERIFY(tarn.waitForFinished(20000));
        QVERIFY(tarn.exitCode() != 0);
        QVERIFY(tarn.readAllStandardError().contains("night.css"));
        QVERIFY(!QFile::exists(log_path()));
    }

    // One editor per user: a second start hands its files over and ends; a
    // socket left by a crashed editor does not stop the next one.
    void second_start_hands_its_files_to_the_first()
    {
        QProcessEnvironment env = environment();
        QVERIFY(QDir().mkpath(dir.filePath("run")));
        QFile(dir.filePath("run"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The three processes share this environment. The folder belongs to this test alone, so an
        // editor the user has open is not met there.
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        const QString file = dir.filePath("handed.py");
        QFile script(file);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("print('handed over')\n");
        script.close();

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(TARN_BINARY_DIR "/bin/tarn", QStringList());
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(read(log_path()).contains("Starting with blank file."), 20000);

        QProcess second;
        second.setProcessEnvironment(env);
        // The file is given by a relative name that is valid in this folder. The log must show its
        // full path, so the name has to be resolved against the folder of the second process, not
        // that of the first.
        second.setWorkingDirectory(dir.path());
        second.start(TARN_BINARY_DIR "/bin/tarn", {"handed.py"});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second process may end before the first has loaded the file, so the line is polled
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(read(log_path()).contains("Loading script from: " + file), 20000);
        // Still one start in the log: the second process never became an editor of its own.
        QCOMPARE(read(log_path()).count("Starting with blank file."), 1);

        // SIGKILL gives the editor no chance to tidy up, which is how the socket stays behind for
        // the third start.
        first.kill();
        QVERIFY(first.waitForFinished());
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(TARN_BINARY_DIR "/bin/tarn", QStringList());
        QVERIFY(third.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(read(log_path()).count("Starting with blank file."), 2, 20000);
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        third.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
