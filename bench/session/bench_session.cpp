// Start-up with a session of 20 open files against an empty session, and the
// cost of one device poll, in one run. Both start-ups build the real window
// and controller on temporary folders; the fastest of several runs counts.

#include "interface/main_window.h"
#include "logic/admin_files.h"
#include "logic/editor.h"
#include "modes/vornel_mode.h"
#include "paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int RUNS = 7;

double start_up(const QByteArray &session)
{
    QTemporaryDir dir;
    tarn::DataLocations locations;
    locations.home_directory = dir.filePath("home");
    locations.data_dir = dir.filePath("data");
    locations.module_dir = dir.filePath("data/site-packages");
    locations.log_dir = dir.filePath("log");
    locations.log_file = dir.filePath("log/tarn.log");
    tarn::set_data_locations(locations);
    QDir().mkpath(locations.data_dir);
    QFile file(locations.data_dir + "/session.json");
    file.open(QIODevice::WriteOnly);
    file.write(session);
    file.close();

    QElapsedTimer timer;
    timer.start();
    tarn::Window window;
    tarn::Editor editor(window);
    tarn::ModeTable modes;
    modes.emplace("vornel", std::make_unique<tarn::VornelMode>(editor, window));
    editor.setup(std::move(modes));
    window.setup([](int, int, Qt::KeyboardModifiers) {}, editor.theme);
    editor.restore_session();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir files;
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        const QString path = files.filePath(QString("program%1.py").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("from pyvornel import board\n\nfor n in range(10):\n    print(n)\n")
                       .repeated(25));
        paths << "\"" + path + "\"";
    }
    const QByteArray twenty = "{\"paths\": [" + paths.join(", ").toUtf8() + "]}";

    double empty = 1e300, full = 1e300;
    for (int run = 0; run < RUNS; ++run) {
        empty = std::min(empty, start_up("{}"));
        full = std::min(full, start_up(twenty));
    }
    std::printf("start-up, empty session     %7.1f ms\n", empty);
    std::printf("start-up, 20 files open     %7.1f ms  ratio %.2f (target <= 1.25)\n", full,
                full / empty);

    QTemporaryDir dir;
    tarn::Window window;
    tarn::Editor editor(window);
    tarn::ModeTable modes;
    modes.emplace("vornel", std::make_unique<tarn::VornelMode>(editor, window));
    editor.setup(std::move(modes));
    window.setup([](int, int, Qt::KeyboardModifiers) {}, editor.theme);
    editor.change_mode("vornel");
    QElapsedTimer timer;
    timer.start();
    constexpr int polls = 200;
    for (int i = 0; i < polls; ++i)
        editor.check_usb();
    std::printf("device poll                 %7.3f ms per tick (target < 1 ms)\n",
                timer.nsecsElapsed() / 1e6 / polls);
    return 0;
}
