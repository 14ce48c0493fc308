// The administration dialog's board tools need the serial port: the REPL, the
// plotter and the Files pane close before the dialog shows, through their
// toggles, so the buttons and the connection watch follow.
#include "board_rig.h"
#include "interface/dialogs/admin_dialog.h"
#include "interface/panes/repl_pane.h"

#include <QtTest>

#include <functional>

using tarn::testing::BoardRig;

namespace {

// What was open when the administration dialog showed; the dialog is cancelled.
struct OpenAtDialog
{
    bool shown = false;
    bool repl = false;
    bool plotter = false;
    bool files = false;
    bool link = false;
};

OpenAtDialog show_admin(BoardRig &rig)
{
    OpenAtDialog seen;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<tarn::AdminDialog *>(QApplication::activeModalWidget())) {
            watcher.stop();
            tarn::VornelMode &mode = rig.mode();
            seen = {true, mode.repl.value_or(false) || rig.window().repl_pane != nullptr,
                    mode.plotter.value_or(false) || rig.window().plotter_pane != nullptr,
                    mode.fs != nullptr || mode.file_manager_thread != nullptr,
                    mode.serial != nullptr || rig.window().serial != nullptr};
            dialog->reject();
        }
    });
    watcher.start();
    rig.app->editor->show_admin();
    return seen;
}

// The plotter's capture files in the workspace.
QStringList capture_files()
{
    return QDir(QDir(tarn::get_default_workspace()).filePath("data_capture"))
        .entryList(QDir::Files);
}

} // namespace

class TestAdminBoard : public QObject
{
    Q_OBJECT

private slots:
    void repl_and_plotter_close_first()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.mode().toggle_repl();
        QVERIFY(rig.mode().repl.value_or(false));
#ifdef TARN_CHARTS
        rig.mode().toggle_plotter();
        QVERIFY(rig.mode().plotter.value_or(false));
#endif
        const OpenAtDialog seen = show_admin(rig);
        QVERIFY(seen.shown);
        QVERIFY(!seen.repl);
        QVERIFY(!seen.plotter);
        QVERIFY(!seen.link);
        QVERIFY(!rig.mode().timer.isActive());
        for (const char *button : {"run", "repl", "plotter", "files_vornel", "flash_vornel"})
            QVERIFY2(rig.button_enabled(button), button);
#ifdef TARN_CHARTS
        QCOMPARE(capture_files().size(), 1);
#endif
    }

    void files_close_first()
    {
        BoardRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.board.error()));
        rig.mode().toggle_files();
        QVERIFY(rig.mode().fs);
        const OpenAtDialog seen = show_admin(rig);
        QVERIFY(seen.shown);
        QVERIFY(!seen.files);
        // the port is free for the dialog's board tools
        QVERIFY(!seen.link);
        for (const char *button : {"run", "repl", "plotter", "files_vornel", "flash_vornel"})
            QVERIFY2(rig.button_enabled(button), button);
        // the plotter was closed: nothing to capture
        QVERIFY(capture_files().isEmpty());
    }
};

TARN_VBOARD_TEST_MAIN(TestAdminBoard)
#include "test_admin_board.moc"
