// The GUI thread's cost of one device poll, on the real window and controller,
// with the serial ports this machine has; run it under ten_ports.py for ten.
// (Start-up with a session of 20 files is measured by bench_startup, from exec
// to a started editor.)

#include "interface/main_window.h"
#include "logic/admin_files.h"
#include "logic/editor.h"
#include "modes/port_scanner.h"
#include "modes/vornel_mode.h"
#include "paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    tarn::DataLocations locations;
    locations.home_directory = dir.filePath("home");
    locations.data_dir = dir.filePath("data");
    locations.module_dir = dir.filePath("data/site-packages");
    locations.log_dir = dir.filePath("log");
    locations.log_file = dir.filePath("log/tarn.log");
    tarn::set_data_locations(locations);
    tarn::Window window;
    tarn::Editor editor(window);
    tarn::ModeTable modes;
    modes.emplace("vornel", std::make_unique<tarn::VornelMode>(editor, window));
    editor.setup(std::move(modes));
    window.setup([](int, int, Qt::KeyboardModifiers) {}, editor.theme);
    editor.change_mode("vornel");
    QElapsedTimer timer;
    timer.start();
    const int ports = tarn::list_ports().size();
    const double listing_ms = timer.nsecsElapsed() / 1e6;
    editor.check_usb(); // starts the port scanner and takes its first list
    timer.restart();
    constexpr int polls = 200;
    for (int i = 0; i < polls; ++i)
        editor.check_usb();
    std::printf("device poll, %2d ports       %7.4f ms per tick on the GUI thread (target < 1 ms);"
                " listing them takes %.1f ms on the scanner's thread\n",
                ports, timer.nsecsElapsed() / 1e6 / polls, listing_ms);
    return 0;
}
