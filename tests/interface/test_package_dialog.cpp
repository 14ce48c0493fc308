// The package dialog with Debian's real pip: a small wheel built by the test
// from a local folder, installed with no index (pip's own environment
// settings point it at a local folder), then removed again.
#include "files.h"
#include "fixture.h"
#include "interface/dialogs/package_dialog.h"
#include "logic/admin.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace tarn;
using testing::write_file;

namespace {

// An upper limit and not a delay: waits end as soon as their condition holds. It covers building
// one wheel as well as one whole run of the dialog.
constexpr int PIP_TIMEOUT_MS = 120000;

} // namespace

// The wheels and the environment are set up once for all tests, while the Application is new for
// each. The dialog works through the event loop and enables its OK button when it has finished, so
// the tests wait for that button before they read the report or look at the folders.
class TestPackageDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir tools;
    // PATH as it was before initTestCase() put the tools folder in front; cleanupTestCase() puts
    // it back.
    QByteArray saved_path;
    std::unique_ptr<testing::Application> app;

    // Asks data_locations() on each call, so the answer is not kept from one test to the next.
    QDir modules() const { return QDir(data_locations().module_dir); }

    static bool ok_enabled(PackageDialog &dialog)
    {
        return dialog.button_box->button(QDialogButtonBox::Ok)->isEnabled();
    }
    static QString report(PackageDialog &dialog) { return dialog.text_area->toPlainText(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists("/usr/bin/python3"), "Debian's python3 is needed");
        // Debian's interpreter, with its python3-pip, is the one found first.
        QVERIFY(QDir().mkpath(tools.filePath("bin")));
        // The folder holds nothing but this link, so putting it in front of PATH changes which
        // python3 is found and no other command.
        QVERIFY(QFile::link("/usr/bin/python3", tools.filePath("bin/python3")));
        saved_path = qgetenv("PATH");
        qputenv("PATH", tools.filePath("bin").toUtf8() + ":" + saved_path);

        write_file(tools.filePath("src/tarn_demo.py"), "def main():\n    print('demo')\n");
        // The console_scripts entry makes pip create a command in a "bin" folder beside the
        // module, which the tests on scripts and removal rely on.
        write_file(tools.filePath("src/setup.py"),
                   "from setuptools import setup\n"
                   "setup(name='tarn-demo', version='1.0', py_modules=['tarn_demo'],\n"
                   "      entry_points={'console_scripts': ['tarn-demo=tarn_demo:main']})\n");
        // A second package with a command script of its own.
        write_file(tools.filePath("src2/tarn_other.py"), "def main():\n    print('other')\n");
        write_file(tools.filePath("src2/setup.py"),
                   "from setuptools import setup\n"
                   "setup(name='tarn-other', version='1.0', py_modules=['tarn_other'],\n"
                   "      entry_points={'console_scripts': ['tarn-other=tarn_other:main']})\n");
        for (const QString &source : {QString("src"), QString("src2")}) {
            QProcess build;
            build.setWorkingDirectory(tools.filePath(source));
            // With both channels merged, the message of a failed build below includes what pip
            // wrote to its error output.
            build.setProcessChannelMode(QProcess::MergedChannels);
            // Without build isolation pip uses the setuptools already installed. Isolation would
            // try to fetch it, and --no-index forbids that.
            build.start("/usr/bin/python3",
                        {"-m", "pip", "wheel", "--no-deps", "--no-index", "--no-build-isolation",
                         "--no-cache-dir", "-w", tools.filePath("wheels"), "."});
            QVERIFY(build.waitForFinished(PIP_TIMEOUT_MS));
            QVERIFY2(build.exitCode() == 0, build.readAll().constData());
        }

        // pip reads PIP_ variables as its options, and processes started from here inherit them.
        // So the dialog's own pip call finds the local wheels without any change to its arguments.
        qputenv("PIP_NO_INDEX", "1");
        qputenv("PIP_FIND_LINKS", tools.filePath("wheels").toUtf8());
        qputenv("PIP_DISABLE_PIP_VERSION_CHECK", "1");
        qputenv("PIP_NO_CACHE_DIR", "1");
    }
    void cleanupTestCase() { qputenv("PATH", saved_path); }
    void init() { app = std::make_unique<testing::Application>(); }
    void cleanup() { app.reset(); }

    void install_beside_a_removal_then_remove_it()
    {
        const QDir data(data_locations().data_dir);
        write_file(data.filePath("mine/bin/tool"), "the user's own");
        write_file(modules().filePath("old_pkg/__init__.py"), "");
        // The folder says "Old_Pkg" and the request below "old-pkg": case and the kind of dash
        // must not matter. The record also names a file outside the module directory, which has to
        // survive the removal.
        write_file(modules().filePath("Old_Pkg-0.1.dist-info/RECORD"),
                   "old_pkg/__init__.py,,\n../mine/bin/tool,,\nOld_Pkg-0.1.dist-info/RECORD,,\n");
        // Folders without any file in them are cleared away by the run, whereas loose.txt, which
        // belongs to no package, stays.
        QVERIFY(modules().mkpath("leftover/empty"));
        write_file(modules().filePath("loose.txt"), "stays");

        {
            PackageDialog dialog;
            // The arguments are the packages to remove, the packages to install and the module
            // directory.
            dialog.setup({"old-pkg"}, {"tarn-demo"}, modules().path());
            // setup() returns while the work is still going on, so the button must be disabled at
            // this point.
            QVERIFY(!ok_enabled(dialog));
            QTRY_VERIFY_WITH_TIMEOUT(ok_enabled(dialog), PIP_TIMEOUT_MS);
            const QString text = report(dialog);
            QVERIFY2(text.contains("Removed old-pkg\n"), qPrintable(text));
            QVERIFY2(text.contains("Successfully installed tarn-demo-1.0"), qPrintable(text));
            QVERIFY(text.endsWith("\nFINISHED"));
            // Removal and installation are two stages of one run, and the closing line may come
            // only after both.
            QCOMPARE(text.count("FINISHED"), 1);
        }
        QVERIFY(!modules().exists("old_pkg"));
        QVERIFY(!modules().exists("Old_Pkg-0.1.dist-info"));
        QVERIFY(!modules().exists("leftover"));
        QVERIFY(modules().exists("loose.txt"));
        QVERIFY(QFile::exists(data.filePath("mine/bin/tool")));
        QVERIFY(modules().exists("tarn_demo.py"));
        QCOMPARE(installed_packages(), QStringList{"tarn-demo"});

        PackageDialog removal;
        removal.setup({"tarn-demo"}, {}, modules().path());
        QTRY_VERIFY(ok_enabled(removal));
        QCOMPARE(report(removal), QString("Removed tarn-demo\n\nFINISHED"));
        QVERIFY(!modules().exists("tarn_demo.py"));
        QVERIFY(!modules().exists("tarn_demo-1.0.dist-info"));
        // tarn-demo's script was the only file in "bin", so the folder goes together with it.
        QVERIFY(!modules().exists("bin"));
        QVERIFY(installed_packages().isEmpty());
    }

    // pip installs one package after another into the module directory: a
    // folder "bin" there already must not cost a later package its scripts.
    void every_package_keeps_its_scripts()
    {
        // With a target folder, pip warns that an entry "already exists" and skips it instead of
        // merging. This file creates that situation before the first install; tarn-other then
        // meets it again after tarn-demo.
        write_file(modules().filePath("bin/earlier"), "an earlier package's script");
        PackageDialog dialog;
        dialog.setup({}, {"tarn-demo", "tarn-other"}, modules().path());
        QTRY_VERIFY_WITH_TIMEOUT(ok_enabled(dialog), PIP_TIMEOUT_MS);
        QVERIFY2(!report(dialog).contains("already exists"), qPrintable(report(dialog)));
        QCOMPARE(modules().entryList({"tarn_*.py"}, QDir::Files),
                 (QStringList{"tarn_demo.py", "tarn_other.py"}));
        // The three scripts together show that "bin" was merged: the earlier file is kept and both
        // packages added theirs.
        QCOMPARE(QDir(modules().filePath("bin")).entryList(QDir::Files),
                 (QStringList{"earlier", "tarn-demo", "tarn-other"}));
        // The name starts with a dot, so QDir::Hidden is needed for a leftover working folder to
        // be seen at all.
        QCOMPARE(QDir(data_locations().data_dir)
                     .entryList({".tarn-pip-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // Without the network pip's index cannot be reached: pip's own output
    // comes whole, and the line that explains it ends the report and stands
    // under it, where the eye lands.
    void offline_pip_says_so()
    {
        // The local wheel settings have to go for this test, or pip would not try the index at
        // all.
        qunsetenv("PIP_NO_INDEX");
        const QByteArray links = qgetenv("PIP_FIND_LINKS");
        qunsetenv("PIP_FIND_LINKS");
        // A port on the local machine is refused at once if nothing listens there, so the result
        // does not depend on the real network. The single retry keeps the wait short.
        qputenv("PIP_INDEX_URL", "http://127.0.0.1:1/simple");
        qputenv("PIP_RETRIES", "1");
        PackageDialog dialog;
        dialog.setup({}, {"tarn-missing"}, modules().path());
        QTRY_VERIFY_WITH_TIMEOUT(ok_enabled(dialog), PIP_TIMEOUT_MS);
        // The settings go back before the checks, because a failed check leaves the slot at once
        // and later tests need the local wheels.
        qputenv("PIP_NO_INDEX", "1");
        qputenv("PIP_FIND_LINKS", links);
        qunsetenv("PIP_INDEX_URL");
        qunsetenv("PIP_RETRIES");
        const QString text = report(dialog);
        const QString offline =
            "This computer seems to be offline: pip could not reach the package index.";
        QVERIFY2(text.endsWith("\n" + offline + "\n\nFINISHED"), qPrintable(text));
        QCOMPARE(text.count("seems to be offline"), 1);
        QCOMPARE(dialog.status_label->text(), offline);
        // isHidden() asks whether the label itself was hidden, so the check does not depend on the
        // dialog being on screen.
        QVERIFY(!dialog.status_label->isHidden());
        QVERIFY2(text.contains("No matching distribution found for tarn-missing"),
                 qPrintable(text));
        QCOMPARE(dialog.text_area->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void unremovable_and_unknown_packages()
    {
        // An egg-info folder with no list of files in it: the package counts as installed, but
        // nothing says which files belong to it. It is reported and left in place, while the
        // unknown name gets no line at all.
        QVERIFY(modules().mkpath("eggy-1.0.egg-info"));
        write_file(modules().filePath("eggy/__init__.py"), "");
        PackageDialog dialog;
        dialog.setup({"eggy", "not-installed"}, {}, modules().path());
        QTRY_VERIFY(ok_enabled(dialog));
        QCOMPARE(report(dialog), QString("UNABLE TO REMOVE PACKAGE: eggy (check the logs for more "
                                         "information.)\n\nFINISHED"));
        QVERIFY(modules().exists("eggy/__init__.py"));

        PackageDialog nothing;
        nothing.setup({"not-installed"}, {}, modules().path());
        // Checked without waiting: when nothing is left to remove or install, the dialog has
        // finished by the time setup() returns.
        QVERIFY(ok_enabled(nothing));
        QCOMPARE(report(nothing), QString("\nFINISHED"));
    }

    void interpreter_that_does_not_start_still_finishes()
    {
        const QByteArray path = qgetenv("PATH");
        // The only folder in PATH does not exist, so python3 cannot be found.
        qputenv("PATH", tools.filePath("nothing-here").toUtf8());
        PackageDialog dialog;
        dialog.setup({}, {"first", "second"}, modules().path());
        QTRY_VERIFY(ok_enabled(dialog));
        // PATH is restored only once the dialog has finished, since the second start may come from
        // the event loop after setup() has returned.
        qputenv("PATH", path);
        const QString text = report(dialog);
        // Two packages give two messages, so the first failure does not stop the run.
        QVERIFY2(text.count("Unable to start python3") == 2, qPrintable(text));
        QVERIFY(text.endsWith("\nFINISHED"));
    }
};

QTEST_MAIN(TestPackageDialog)
#include "test_package_dialog.moc"
