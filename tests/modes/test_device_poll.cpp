// The once-a-second device poll against the virtual board on USB.

#include "fixture.h"
#include "interface/status_bar.h"
#include "vboard/virtual_board.h"

#include <QtTest>

using namespace tarn;

class TestDevicePoll : public QObject
{
    Q_OBJECT

private slots:
    void board_is_announced_once_per_plug_in()
    {
        VirtualBoard board(VirtualBoard::Options{false, true, {}, {}});
        QVERIFY2(board.start(), qPrintable(board.error()));
        testing::Application app(true);
        StatusBar &status = *app.window.status_bar;
        const QString announcement = "Detected new Ostrel Vornel MicroPython device.";

        const auto found = app.editor->current_mode().find_device(false);
        QVERIFY(found);
        QCOMPARE(found->first, board.port_path());
        QCOMPARE(found->second, QString("VORNEL0001"));

        app.editor->check_usb();
        QCOMPARE(status.currentMessage(), announcement);
        status.set_message("typing");
        app.editor->check_usb();
        QCOMPARE(status.currentMessage(), QString("typing"));

        // The poll reads a list of ports kept fresh in the background, so a
        // change shows within a poll or two, as the timer would run it.
        const auto poll = [&app] {
            app.editor->check_usb();
            return app.editor->connected_devices.size();
        };
        QVERIFY(board.unplug());
        QTRY_COMPARE_WITH_TIMEOUT(poll(), 0, 15000);
        QVERIFY(!app.editor->current_mode().find_device(true));

        status.set_message("typing");
        QVERIFY(board.plug());
        QTRY_COMPARE_WITH_TIMEOUT(poll(), 1, 15000);
        QCOMPARE(status.currentMessage(), announcement);
        QCOMPARE(app.editor->connected_devices.size(), 1);
    }
};

TARN_VBOARD_TEST_MAIN(TestDevicePoll)
#include "test_device_poll.moc"
