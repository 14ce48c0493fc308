// Every command that opens the board's port, pressed while another program holds the port and
// while this account may not open it: each says which of the two it is, in English and in
// German, and starts nothing (no slot dialog, no pane, no flashing tool).
#include "board_rig.h"
#include "i18n.h"
#include "interface/dialogs/admin_dialog.h"
#include "interface/dialogs/esp32_packages_widget.h"
#include "interface/dialogs/vornel_firmware_flasher_widget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <linux/capability.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using tarn::testing::BoardRig;
using tarn::testing::ModalAnswerer;

namespace {

// Root opens any file: without these two capabilities it obeys the file's mode like any user.
bool give_up_overriding_file_modes()
{
    // An ordinary user is already bound by file modes, so there is nothing to give up and the
    // answer is success.
    if (geteuid() != 0)
        return true;
    // A process id of 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads each capability set over two 32-bit words, so the kernel
    // reads and writes two of these structures.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // The word is the number divided by 32 and the bit is the remainder: CAP_DAC_OVERRIDE is 1
        // and CAP_DAC_READ_SEARCH is 2, so bits 1 and 2 of data[0] are cleared.
        data[capability / 32].effective &= ~(1u << (capability % 32));
        // Dropped from the permitted set too, the capability cannot be raised again: the change
        // lasts for the rest of the run.
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// English is the untranslated text, so an empty catalogue is installed for it. That also undoes
// the German one a previous row may have left.
void use_language(const QString &language)
{
    if (language == QLatin1String("de"))
        tarn::install_translation(TARN_BINARY_DIR "/share/locale", "de_DE");
    else
        tarn::install_catalogue(tarn::Catalogue());
}

} // namespace

// One rig and one window serve all rows, so each press has to leave the window ready for the next.
// Qt Test runs the slots in the order they are declared, and the test that takes away access to
// the port must stay last, because it does not give the access back.
class TestPortAccess : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardRig> rig;
    // A real running process, whose name and number the refusal has to quote.
    QProcess holder;

    // Presses the command as the user does; returns once it has ended.
    void press(const QString &command)
    {
        tarn::VornelMode &mode = rig->mode();
        if (command == "Run") {
            // Run and Flash get a tab so that a missing program cannot be the reason they stop;
            // the port has to be.
            rig->add_tab(QStringLiteral("print(1)"));
            mode.run();
            QVERIFY(rig->board_work_ended());
        } else if (command == "Flash") {
            rig->add_tab(QStringLiteral("print(1)"));
            mode.toggle_flash();
            QVERIFY(rig->board_work_ended());
        } else if (command == "Files") {
            mode.toggle_files();
        } else if (command == "REPL") {
            mode.toggle_repl();
#ifdef TARN_CHARTS
        } else if (command == "Plotter") {
            mode.toggle_plotter();
#endif
        } else if (command == "Flasher") {
            // The tool's file is empty and only has to exist, because the refusal must come before
            // any process is started.
            QFile tool(QDir(tarn::data_locations().module_dir).filePath("esptool.py"));
            QVERIFY(QDir().mkpath(tarn::data_locations().module_dir));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.close();
            QFile image(rig->app->dir.filePath("firmware.bin"));
            QVERIFY(image.open(QIODevice::WriteOnly));
            // 1 + 4095 bytes make an image of 4096 bytes.
            image.write(QByteArray(1, char(0xE9)) + QByteArray(4095, '\0'));
            image.close();
            tarn::AdminDialog dialog(&rig->window());
            dialog.setup(QString(), tarn::AdminSettings(), QString(), mode);
            dialog.flasher_widget->txtFolder->setText(image.fileName());
            dialog.flasher_widget->update_firmware();
            QVERIFY(!dialog.flasher_widget->process);
        } else {
            // The remaining names share this widget. "Start" has no test of its own and reaches
            // install() through the last branch, as would any name added to the table without a
            // branch here.
            tarn::ESP32PackagesWidget tools;
            tools.setup(mode, rig->window());
            if (command == "Wi-Fi Scan") {
                tools.scan();
            } else if (command == "Connect") {
                tools.list_ssid->setEditText(QStringLiteral("HomeNet"));
                tools.line_pwd->setText(QStringLiteral("correct horse"));
                tools.button_conn->click();
                // The button is checkable, so a refused connection must not leave it pressed in.
                QVERIFY(!tools.button_conn->isChecked());
            } else {
                tools.install();
            }
        }
    }

    // Both tests use this table: eight commands in two languages make 16 rows, or 18 with the
    // plotter. Rows are named like "Run de".
    static void commands_and_languages()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("language");
        QStringList commands{"Run",        "Flash",   "Files", "REPL",
                             "Wi-Fi Scan", "Connect", "Start", "Flasher"};
#ifdef TARN_CHARTS
        // Needs the same condition as the plotter branch in press(); without that branch the name
        // would fall through to install().
        commands << "Plotter";
#endif
        for (const QString &command : commands)
            for (const char *language : {"en", "de"})
                QTest::addRow("%s %s", qPrintable(command), language) << command << language;
    }

    // The one box the command showed, and nothing started.
    void check_refusal(const ModalAnswerer &answerer, const QString &text,
                       const QStringList &advice_parts)
    {
        QCOMPARE(answerer.slot_dialogs, 0);
        // Checked before front() is used, which is undefined on an empty list.
        QCOMPARE(int(answerer.boxes.size()), 1);
        QCOMPARE(answerer.boxes.front().text, text);
        const QString advice = answerer.boxes.front().informative;
        for (const QString &part : advice_parts)
            QVERIFY2(advice.contains(part), qPrintable(advice));
        // Pressing reset cures neither a busy port nor a missing permission, so the advice must
        // not mention it.
        QVERIFY2(!advice.contains("reset") && !advice.contains("Reset"), qPrintable(advice));
        tarn::VornelMode &mode = rig->mode();
        // repl and plotter may hold no value at all; value_or(false) counts that as closed.
        QVERIFY(!mode.fs && !mode.repl.value_or(false) && !mode.plotter.value_or(false));
        QVERIFY(!rig->window().serial);
        for (const char *button : {"run", "repl", "files_vornel", "flash_vornel"})
            QVERIFY2(rig->button_enabled(button), button);
    }

private slots:
    void initTestCase()
    {
        rig = std::make_unique<BoardRig>();
        QVERIFY2(rig->start(), qPrintable(rig->board.error()));
        // The ten minutes have to outlast all rows, since the lock file must name a living
        // process.
        holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(holder.waitForStarted());
    }

    void cleanupTestCase()
    {
        // Translations are global to the process, so the last row's language is taken back here.
        tarn::install_catalogue(tarn::Catalogue());
        holder.kill();
        holder.waitForFinished();
    }

    void another_program_holds_the_port_data()
    {
        commands_and_languages();
    }
    void another_program_holds_the_port()
    {
        QFETCH(QString, command);
        QFETCH(QString, language);
        use_language(language);
        // A lock file as the UUCP programs (minicom, screen) write it: the process number alone.
        QFile lock("/var/lock/LCK.." + rig->board.port_name());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The number is padded on the left to ten characters: process 1234 becomes six blanks,
        // 1234 and a line end.
        lock.write(QString("%1\n").arg(holder.processId(), 10).toLatin1());
        lock.close();
        ModalAnswerer answerer;
        press(command);
        // Removed before the checks, because a failing check leaves the test at once and the lock
        // would then spoil the rows that follow.
        lock.remove();
        const QString pid = QString::number(holder.processId());
        const QString port = rig->board.port_path();
        if (language == "en")
            check_refusal(answerer,
                          "The program \"sleep\" (process " + pid + ") is using the board's port " +
                              port + ".",
                          {"Only one program at a time can talk to the board. Close the other "
                           "program"});
        else
            check_refusal(answerer,
                          "Das Programm \"sleep\" (Prozess " + pid +
                              ") benutzt den Anschluss der Platine " + port + ".",
                          {"Nur ein Programm auf einmal kann mit der Platine sprechen."});
    }

    void this_account_may_not_open_the_port_data()
    {
        commands_and_languages();
    }
    void this_account_may_not_open_the_port()
    {
        QFETCH(QString, command);
        QFETCH(QString, language);
        // A static initialiser runs once, in the first row; later rows reuse its result and find
        // the port still closed to them. For root, mode 0 alone would change nothing, so both
        // halves must succeed.
        static const bool refused =
            chmod(qPrintable(rig->board.port_path()), 0) == 0 && give_up_overriding_file_modes();
        QVERIFY(refused);
        use_language(language);
        ModalAnswerer answerer;
        press(command);
        const QString port = rig->board.port_path();
        // The administrator runs the command for the student's account, not for their own.
        const QString account = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
        // The group is matched as any word, since its name depends on the system; the line has to
        // stand alone and end with this account, as in "sudo usermod -aG dialout ann".
        const QRegularExpression command_line("\n    sudo usermod -aG (\\S+) " + account + "\n");
        if (language == "en")
            check_refusal(answerer, "Your user account may not use the board's port " + port + ".",
                          {"Ask your teacher or the computer's administrator",
                           "Then log out and log in again."});
        else
            check_refusal(answerer,
                          "Dein Benutzerkonto darf den Anschluss der Platine " + port +
                              " nicht benutzen.",
                          {"Bitte deine Lehrkraft"});
        QVERIFY2(command_line.match(answerer.boxes.front().informative).hasMatch(),
                 qPrintable(answerer.boxes.front().informative));
    }
};

TARN_VBOARD_TEST_MAIN(TestPortAccess)
#include "test_port_access.moc"
