// The administration dialog's controller side: environment variables, the
// installed package list, the dialog's round trip and the package removal
// rules that keep deletions inside the module directory.
#include "files.h"
#include "fixture.h"
#include "interface/dialogs/admin_dialog.h"
#include "interface/dialogs/download_sources_widget.h"
#include "interface/dialogs/environment_variables_widget.h"
#include "interface/dialogs/esp32_packages_widget.h"
#include "interface/dialogs/log_widget.h"
#include "interface/dialogs/package_dialog.h"
#include "interface/dialogs/packages_widget.h"
#include "interface/dialogs/vornel_firmware_flasher_widget.h"
#include "log.h"
#include "logic/admin.h"
#include "logic/package_files.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <functional>

using namespace tarn;
using testing::write_file;

using Envars = std::vector<std::pair<QString, QString>>;
// QtTest keeps data columns as metatypes, so addColumn and QFETCH need this. The alias is needed
// too: the comma inside the pair type would split the macro's argument.
Q_DECLARE_METATYPE(Envars)

namespace {

// Runs `act` on the next modal dialog of type Dialog once it shows, unless
// `owner` goes first.
template <typename Dialog> void on_next_dialog(QObject *owner, std::function<void(Dialog *)> act)
{
    // A modal dialog blocks the code that opens it, so this has to be called first. The timer then
    // fires in the dialog's own event loop. As a child of the owner it goes away with it when the
    // dialog never comes.
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast passes over modal dialogs of other types, so waits for two types can be pending
        // at once: one for PackageDialog keeps polling while an AdminDialog is open.
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            // Stopped before acting, since the action may run an event loop in which a further
            // timeout would act a second time. The timer is in the middle of its own signal here,
            // hence deleteLater() and not delete.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// A mode other than the board's, as other editions have them.
class DesktopMode : public BaseMode
{
public:
    using BaseMode::BaseMode;
    QString icon() const override { return "python"; }
    std::vector<Action> actions() override { return {}; }
    QStringList api() const override { return {}; }
};

} // namespace

// Each test runs on its own Application, made in init and destroyed in cleanup, so editor settings
// do not pass from one test to the next. Tests of the dialog first register what to do in it and
// then call show_admin, which comes back when the dialog has been closed. Values needed from a
// dialog are therefore copied out inside the callback, while its widgets are still there.
class TestAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;
    QString module_dir() const { return data_locations().module_dir; }

private slots:
    void initTestCase()
    {
        // A pip started by a package dialog here must not reach for the network.
        qputenv("PIP_NO_INDEX", "1");
    }
    void init() { app = std::make_unique<testing::Application>(); }
    void cleanup() { app.reset(); }

    void envars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Envars>("pairs");
        // "A = 1" loses the blanks around name and value, "B=x=y" splits into B and "x=y", "junk"
        // has no equals sign and is dropped, and "=z" stays as a pair with an empty name.
        QTest::newRow("trimmed, first equals splits, junk and empty name")
            << "A = 1\nB=x=y\njunk\n=z" << Envars{{"A", "1"}, {"B", "x=y"}, {"", "z"}};
        // The result is a list of pairs and not a map, so both values of X survive in the order of
        // the text.
        QTest::newRow("duplicates keep their order")
            << "X=1\nX=2" << Envars{{"X", "1"}, {"X", "2"}};
        QTest::newRow("empty text") << "" << Envars{};
    }
    void envars()
    {
        QFETCH(QString, text);
        QFETCH(Envars, pairs);
        QCOMPARE(extract_envars(text), pairs);
    }

    void installed_packages_data()
    {
        QTest::addColumn<QStringList>("entries"); // "entry|metadata file|content"
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList{} << QStringList{};
        // Code point order puts capitals before small letters, whatever order the folders are
        // found in. The blanks around "beta" are not part of the name.
        QTest::newRow("dist-info and egg-info, code point order")
            << QStringList{"zeta-1.0.dist-info|METADATA|Metadata-Version: 2.1\nName: zeta\n",
                           "Alpha-2.egg-info|PKG-INFO|Metadata-Version: 1.0\nName: Alpha\n",
                           "beta-3.dist-info|METADATA|Metadata-Version: 2.1\nName:  beta \n"}
            << QStringList{"Alpha", "beta", "zeta"};
        // Only "ok" is listed. The others each lack something: a second line, the metadata file,
        // valid UTF-8, a Name line, a name ahead of the blank line, or, for plain.txt, the
        // metadata folder itself.
        QTest::newRow("unreadable entries left out")
            << QStringList{"ok-1.dist-info|METADATA|Metadata-Version: 2.1\nName: ok\n",
                           "short-1.dist-info|METADATA|Name: short",
                           "missing-1.dist-info|RECORD|",
                           QString::fromLatin1(
                               "latin-1.dist-info|METADATA|Metadata-Version: 2.1\nName: caf\xe9\n"),
                           "one-line-1.dist-info|METADATA|Metadata-Version: 2.1\n",
                           "blank-1.dist-info|METADATA|Metadata-Version: 2.1\n\nName: blank\n",
                           "plain.txt|x|not an entry"}
            << QStringList{"ok"};
        // The name has to come out without a trailing carriage return, and a lone CR has to count
        // as a line end, or the second file would be a single line.
        QTest::newRow("CR LF and CR line ends")
            << QStringList{"crlf-1.dist-info|METADATA|Metadata-Version: 2.1\r\nName: crlf\r\n",
                           "cr-1.egg-info|PKG-INFO|Metadata-Version: 1.0\rName: cr\r"}
            << QStringList{"cr", "crlf"};
    }
    void installed_packages()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, names);
        for (const QString &entry : entries) {
            const QStringList parts = entry.split('|');
            // A .txt entry becomes a plain file in the module directory. The others become a
            // folder with the metadata file inside, as pip leaves them.
            const QString path = parts[0].endsWith(".txt")
                                     ? QDir(module_dir()).filePath(parts[0])
                                     : QDir(module_dir()).filePath(parts[0] + "/" + parts[1]);
            // Latin-1 writes one byte per character, so the é of the "caf" row reaches the disk as
            // the single byte E9, which is not valid UTF-8.
            write_file(path, parts[2].toLatin1());
        }
        // The namespace is spelled out because this test has the same name as the function and
        // would hide it.
        QCOMPARE(tarn::installed_packages(), names);
    }

    void ok_without_edits_starts_no_package_work_and_keeps_settings()
    {
        // The name has a capital, while the package dialog works with lower case sets. Accepting
        // the list as shown must still not count as one package removed and another added.
        write_file(QDir(module_dir()).filePath("Esptool-4.7.dist-info/METADATA"),
                   "Metadata-Version: 2.1\nName: Esptool\n");
        app->editor->envars = {{"A", "1"}, {"B", "2"}};
        app->editor->minify = true;
        bool package_dialog_shown = false;
        // This callback is not expected to run. Should a package dialog open after all, it is
        // noted and closed, so the test fails instead of waiting for a user.
        on_next_dialog<PackageDialog>(&app->window, [&](PackageDialog *dialog) {
            package_dialog_shown = true;
            dialog->reject();
        });
        QStringList tabs;
        QString packages_text;
        on_next_dialog<AdminDialog>(&app->window, [&](AdminDialog *dialog) {
            for (int i = 0; i < dialog->tabs->count(); ++i)
                tabs << dialog->tabs->tabText(i);
            packages_text = dialog->package_widget->text_area->toPlainText();
            dialog->accept();
        });
        app->editor->show_admin();
        QCOMPARE(tabs, (QStringList{"Current Log", "Python3 Environment", "Firmware flasher",
                                    "MicroPython Third Party Packages", "Download Sources",
                                    "Third Party Packages"}));
        QCOMPARE(packages_text, QString("Esptool"));
        // Runs the event loop for about ten of the 5 ms polls, so a package dialog opened with a
        // delay would be caught as well.
        QTest::qWait(50);
        QVERIFY(!package_dialog_shown);
        QCOMPARE(app->editor->envars, (Envars{{"A", "1"}, {"B", "2"}}));
        QVERIFY(app->editor->minify);
    }

    // The board tabs get the library index the user set, or mip's own.
    void board_tabs_get_the_package_index()
    {
        for (const QString &set : {QString("http://127.0.0.1:8000/pi/v2"), QString()}) {
            // An empty index stands for no choice of the user's. The second round shows that the
            // dialog is then handed the default address and not an empty one.
            app->editor->package_index = set;
            QString handed;
            on_next_dialog<AdminDialog>(&app->window, [&](AdminDialog *dialog) {
                handed = dialog->esp32_packages_widget->package_index;
                // The address is handed over while the dialog is set up, so cancelling is enough
                // here and leaves no settings to undo.
                dialog->reject();
            });
            app->editor->show_admin();
            QCOMPARE(handed, set.isEmpty() ? QString("https://micropython.org/pi/v2") : set);
        }
        // The language is the part of the locale name before the underscore, "de" for "de_DE". "C"
        // names no language and leads to the English page.
        QCOMPARE(Editor::firmware_address("de_DE"),
                 QString("https://tarn-editor.org/de/firmware/vornel"));
        QCOMPARE(Editor::firmware_address("C"),
                 QString("https://tarn-editor.org/en/firmware/vornel"));
    }

    // The download sources are set in the dialog: each shows its default and
    // has a Reset, an address that is not http(s) keeps OK disabled, the
    // board tabs use a valid one at once, and a default is kept as none.
    void download_sources_are_set_in_the_dialog()
    {
        // The flasher shows its steps once esptool is there.
        write_file(QDir(module_dir()).filePath("esptool.py"), "");
        // One address starts unset and the other set, so the first field has to show the default
        // and the second the user's own.
        app->editor->package_index.clear();
        app->editor->firmware_page = "https://school.example/firmware";
        bool ok_for_invalid = true;
        QString index_used;
        QString steps;
        on_next_dialog<AdminDialog>(&app->window, [&](AdminDialog *dialog) {
            DownloadSourcesWidget *sources = dialog->sources_widget;
            QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            QCOMPARE(sources->package_index->text(), QString("https://micropython.org/pi/v2"));
            QCOMPARE(sources->firmware_page->text(), QString("https://school.example/firmware"));
            QStringList labels;
            for (const QLabel *label : sources->findChildren<QLabel *>())
                labels << label->text();
            QVERIFY(labels.contains("Default: https://micropython.org/pi/v2"));
            QVERIFY(labels.contains("Default: https://tarn-editor.org/en/firmware/vornel"));
            // An address without a scheme, one with another scheme and an empty field. The empty
            // one is refused too: going back to the default is done with Reset.
            for (const QString &invalid :
                 {QString("mirror.local/pi"), QString("ftp://mirror.local/pi"), QString("")}) {
                sources->package_index->setText(invalid);
                // Joined with "and", so a single round with OK enabled leaves the flag false for
                // good. It is checked after the dialog has closed.
                ok_for_invalid = ok_for_invalid && ok->isEnabled();
            }
            // The blanks around the address do no harm: OK is enabled, and the board tab gets the
            // address without them.
            sources->package_index->setText(" http://10.0.0.5:8000/pi/v2 ");
            QVERIFY(ok->isEnabled());
            // Read before OK is pressed, which shows that the tab follows the field as it is
            // edited and does not wait for the dialog to be accepted.
            index_used = dialog->esp32_packages_widget->package_index;
            // Reset puts the default back.
            for (QPushButton *button : sources->findChildren<QPushButton *>())
                if (button->text() == "Reset")
                    button->click();
            // The loop has reset both fields, and only the index is set again. After OK the editor
            // therefore holds this index, while the firmware page, now equal to its default, is
            // stored as an empty string.
            sources->package_index->setText("http://10.0.0.5:8000/pi/v2");
            // The steps are read after the reset, so they have to name the default firmware page
            // and no longer the school's.
            steps = dialog->flasher_widget->findChild<QGroupBox *>()->findChild<QLabel *>()->text();
            // Clicked rather than calling accept(), because a disabled button ignores click(): the
            // dialog closes only by way of the state tested above.
            ok->click();
        });
        app->editor->show_admin();
        QVERIFY(!ok_for_invalid);
        QCOMPARE(index_used, QString("http://10.0.0.5:8000/pi/v2"));
        QCOMPARE(app->editor->package_index, QString("http://10.0.0.5:8000/pi/v2"));
        QCOMPARE(app->editor->firmware_page, QString());
        QVERIFY2(steps.contains("https://tarn-editor.org/en/firmware/vornel"), qPrintable(steps));
    }

    void cancel_changes_nothing_and_log_shows_invalid_bytes_replaced()
    {
        // The bytes FF and FE never occur in UTF-8. Each turns into one replacement character, and
        // the text around them stays readable.
        write_file(data_locations().log_file, "line one\n\xff\xfe broken\n");
        app->editor->envars = {{"KEEP", "me"}};
        QString shown_log;
        on_next_dialog<AdminDialog>(&app->window, [&](AdminDialog *dialog) {
            shown_log = dialog->log_widget->log_text_area->toPlainText();
            dialog->reject();
        });
        app->editor->show_admin();
        QCOMPARE(shown_log, QString("line one\n\ufffd\ufffd broken\n"));
        QCOMPARE(app->editor->envars, (Envars{{"KEEP", "me"}}));
    }

    void package_lines_become_lower_case_sets()
    {
        // "Old" is installed but missing from the text entered below, so it is to be removed,
        // under its lower case name "old".
        write_file(QDir(module_dir()).filePath("old-1.dist-info/METADATA"),
                   "Metadata-Version: 2.1\nName: Old\n");
        QSet<QString> removed;
        QSet<QString> added;
        // Registered ahead of the other wait, because show_admin opens the package dialog itself
        // once the administration dialog is accepted, leaving no chance in between.
        on_next_dialog<PackageDialog>(&app->window, [&](PackageDialog *dialog) {
            removed = dialog->to_remove;
            // The marker puts two facts into one set: "<running>" alone means that nothing is left
            // to add and that a process exists.
            added =
                dialog->to_add + (dialog->process ? QSet<QString>{"<running>"} : QSet<QString>{});
            dialog->reject();
        });
        on_next_dialog<AdminDialog>(&app->window, [&](AdminDialog *dialog) {
            // The lines with only blanks or nothing must not become packages with an empty name.
            // "NewPkg" is the one addition.
            dialog->package_widget->text_area->setPlainText("   \n\nNewPkg\n");
            dialog->accept();
        });
        app->editor->show_admin();
        QCOMPARE(removed, (QSet<QString>{"old"}));
        // The one name to add is already taken out: its pip is running.
        QCOMPARE(added, (QSet<QString>{"<running>"}));
    }

    void missing_runtime_is_cleared_and_reported()
    {
        on_next_dialog<AdminDialog>(&app->window, [&](AdminDialog *dialog) {
            dialog->envar_widget->text_area->setPlainText("PATHLIKE=/x");
            dialog->accept();
        });
        // Put straight into the editor and left alone in the dialog, so the path makes the round
        // trip through the settings before it is found missing.
        app->editor->microbit_runtime = "/no/such/runtime.hex";
        testing::MessageRecorder messages;
        app->editor->show_admin();
        QCOMPARE(messages.texts, QStringList{"Could not find MicroPython runtime."});
        QVERIFY(messages.informative_texts.first().contains("('/no/such/runtime.hex')"));
        QVERIFY(app->editor->microbit_runtime.isEmpty());
        // A missing runtime costs only its own setting: the variables entered in the same dialog
        // are kept.
        QCOMPARE(app->editor->envars, (Envars{{"PATHLIKE", "/x"}}));
    }

    void other_modes_show_micro_bit_settings_instead_of_board_tools()
    {
        // The dialog is never shown here. setup fills the widgets and settings reads them back, so
        // no event loop or callback is needed.
        DesktopMode mode(*app->editor, app->window);
        AdminDialog dialog(&app->window);
        AdminSettings settings;
        settings.envars = "A=1";
        settings.minify = true;
        settings.microbit_runtime = "/r.hex";
        // The mode decides which tabs are built. With one that is not the board's, the flasher,
        // board package and download tabs give way to the micro:bit settings.
        dialog.setup("log", settings, "esptool", mode);
        QStringList tabs;
        for (int i = 0; i < dialog.tabs->count(); ++i)
            tabs << dialog.tabs->tabText(i);
        QCOMPARE(tabs, (QStringList{"Current Log", "Python3 Environment", "BBC micro:bit Settings",
                                    "Third Party Packages"}));
        // Read from the widgets and not from the struct passed in, so each value has to survive
        // being shown.
        const AdminSettings back = dialog.settings();
        QCOMPARE(back.envars, QString("A=1"));
        QVERIFY(back.minify);
        QCOMPARE(back.microbit_runtime, QString("/r.hex"));
        QCOMPARE(back.packages, QString("esptool"));
    }

    void metadata_matching()
    {
        const QStringList entries{"/m/python_dateutil-2.8.1.dist-info", "/m/Six-1.0.dist-info",
                                  "/m/six-1.16.dist-info", "/m/sixty-1.dist-info"};
        // A hyphen in the package name matches the underscore in the folder name.
        QCOMPARE(match_metadata("python-dateutil", entries), entries[0]);
        // The name has to match as a whole: "sixty-1" only begins with it. "Six-1.0" comes earlier
        // in the list and is passed over for the spelling asked for.
        QCOMPARE(match_metadata("six", entries), entries[2]);
        QCOMPARE(match_metadata("nothing", entries), QString());
    }

    void removal_never_leaves_the_module_directory()
    {
        const QDir data(data_locations().data_dir);
        const QDir modules(module_dir());
        write_file(data.filePath("user/bin/tool"), "mine");
        write_file(data.filePath("outside/keep.py"), "mine");
        write_file(modules.filePath("pkg/__init__.py"), "");
        write_file(data.filePath("mine.txt"), "mine");
        write_file(modules.filePath("mine.txt"), "the package's");
        // Of these rows only the first names a file to delete. The second steps out of the
        // directory, the quoted third goes through a link, and the fourth looks like
        // modules/mine.txt when shortened as text but leads outside on disk. Two more are already
        // gone, one inside and one outside, and the last is the record itself.
        write_file(modules.filePath("pkg-1.dist-info/RECORD"), "pkg/__init__.py,sha256=x,0\n"
                                                               "../user/bin/tool,,\n"
                                                               "\"linked/keep.py\",,\n"
                                                               "linked/../mine.txt,,\n"
                                                               "pkg/gone.py,,\n"
                                                               "../user/bin/gone,,\n"
                                                               "pkg-1.dist-info/RECORD,,\n");
        // Checked, because without the link the two "linked" rows would name files that do not
        // exist, and the files outside would survive for the wrong reason.
        QVERIFY(QFile::link(data.filePath("outside"), modules.filePath("linked")));
        const QString log_path = data.filePath("removal.log");
        // Attached just around the removal, so the file holds the messages of this one call. It is
        // detached before it is read below.
        log::attach_file(log_path);
        remove_package_files(module_dir(), "pkg", modules.filePath("pkg-1.dist-info"));
        log::detach_file();
        QVERIFY(!modules.exists("pkg/__init__.py"));
        QVERIFY(!modules.exists("pkg-1.dist-info"));
        QVERIFY(QFile::exists(data.filePath("user/bin/tool")));
        QVERIFY(QFile::exists(data.filePath("outside/keep.py")));
        // "linked/.." leads to the data folder, where the link's target lies.
        QVERIFY(QFile::exists(data.filePath("mine.txt")));
        // A listed file already gone is one that cannot be removed, when it
        // would lie inside.
        QFile log_file(log_path);
        QVERIFY(log_file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(log_file.readAll());
        QVERIFY2(log.contains("Unable to remove: " + modules.filePath("pkg/gone.py") + "\n"),
                 qPrintable(log));
        // The place is judged from the path even when the file does not exist, so a missing file
        // outside is reported as outside and not as one that could not be removed.
        QVERIFY2(log.contains("outside the module directory: " +
                              modules.filePath("../user/bin/gone") + "\n"),
                 qPrintable(log));
        QVERIFY(!log.contains("outside the module directory: " + modules.filePath("pkg/gone.py")));

        // A name taken from metadata must not reach the folders themselves.
        for (const char *name : {".", "..", "../user", "linked"}) {
            // Written anew in each round, since a removal takes the metadata folder with it. The
            // record is empty, so anything deleted could only have been reached through the name.
            write_file(modules.filePath("odd-1.dist-info/RECORD"), "");
            remove_package_files(module_dir(), name, modules.filePath("odd-1.dist-info"));
        }
        // The module directory itself is still there after the name ".", which would resolve to
        // it.
        QVERIFY(modules.exists("."));
        QVERIFY(QFile::exists(data.filePath("user/bin/tool")));
        QVERIFY(QFile::exists(data.filePath("outside/keep.py")));
    }
};

QTEST_MAIN(TestAdmin)
#include "test_admin.moc"
