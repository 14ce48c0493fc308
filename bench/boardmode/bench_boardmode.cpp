// Flash of a 4 KB program, and a Files copy of 32 KB to the board and back, against the
// virtual board with its line-rate model, each as host time divided by the protocol's floor
// for the same exchange: the pauses the protocol mandates, the board's turnaround, soft
// reboots and resets, and the bytes on the 115200-baud line that the host must wait for,
// tallied from the exchange as it happens. The simulator's own share beyond its model is
// measured with QSerialPort alone before each round and added to the floor, as in
// bench_protocol. The ratio to the model alone is printed beside it.
//
// Flash runs the steps of the board mode's Flash on one link (the slot dialog left out);
// the copies run through the file pane's worker on its thread, request to answer.
//
// bench_boardmode [runs]   (the median of `runs` rounds; 3 by default)

#include "board_floor.h"
#include "contrib/vornelfs.h"
#include "logic/text_file.h"
#include "modes/file_manager.h"
#include "modes/vornel_mode.h"
#include "vboard/virtual_board.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

QByteArray program(int size)
{
    QByteArray text;
    for (int line = 0; text.size() < size; ++line)
        text += "pixel(" + QByteArray::number(line % 16) + ", 'it''s', \"red\")  # step " +
                QByteArray::number(line) + "\n";
    return text.left(size - 1) + "\n";
}

// One measurement: host time, the model's floor and the floor with the harness added.
struct Figure
{
    double host_ms = -1;
    double model_ms = 0;
    double floor_ms = 0;
};

Figure figure(double host_ms, const bench::FloorMeter &meter, const bench::BoardTiming &timing,
              const bench::Harness &harness, int executes)
{
    return {host_ms, meter.floor_ms(timing, executes), harness.floor_ms(meter, timing, executes)};
}

Figure flash(tarn::SerialPort &serial, const QString &folder, const bench::BoardTiming &timing)
{
    // The board may be running the program of an earlier round.
    tarn::VornelMode::interrupt_to_prompt(serial);
    bench::drain(serial);
    const bench::Harness harness = bench::measure_harness(serial, timing);
    bench::drain(serial);

    bench::FloorMeter link(serial);
    const QString text = QString::fromUtf8(program(4096));
    const QString copy = folder + "/usr5.py";
    const QStringList select_slot{"import machine", "machine.nvs_setint(\"lastSelected\", 5)"};
    QElapsedTimer timer;
    timer.start();
    tarn::save_and_encode(text, copy, "\n");
    tarn::VornelMode::reboot_and_prompt(link);
    tarn::vornelfs::put(copy, "usr/usr5.py", link);
    tarn::vornelfs::execute(select_slot, link);
    tarn::VornelMode::reboot(link);
    return figure(timer.nsecsElapsed() / 1e6, link, timing, harness, 2);
}

// Runs `request` on the worker and waits for `answer`; the host time, or -1 on a failure.
template <typename Signal>
double worker_ms(tarn::FileManager *manager, Signal answer, const std::function<void()> &request)
{
    QEventLoop loop;
    QObject::connect(manager, answer, &loop, &QEventLoop::quit);
    QObject::connect(manager, &tarn::FileManager::on_put_fail, &loop, [&loop] { loop.exit(1); });
    QObject::connect(manager, &tarn::FileManager::on_get_fail, &loop, [&loop] { loop.exit(1); });
    QElapsedTimer timer;
    timer.start();
    request();
    const int failed = loop.exec();
    return failed ? -1 : timer.nsecsElapsed() / 1e6;
}

std::pair<Figure, Figure> files_copies(tarn::VirtualBoard &board, const QString &folder,
                                       const bench::BoardTiming &timing,
                                       const bench::Harness &harness)
{
    const QByteArray content = program(32 * 1024);
    const QString local = folder + "/copy.py";
    QFile file(local);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();

    bench::FloorMeter *meter = nullptr;
    auto opener = [&meter](const QString &path) -> std::unique_ptr<tarn::Port> {
        auto port = std::make_unique<bench::FloorMeter>(tarn::open_worker_port(path));
        meter = port.get();
        return port;
    };
    auto owned = std::make_unique<tarn::VornelFileManager>(board.port_path(), opener);
    tarn::VornelFileManager *manager = owned.get();
    tarn::FileManagerThread thread(std::move(owned));
    QEventLoop listed;
    QObject::connect(manager, &tarn::FileManager::on_list_files, &listed, &QEventLoop::quit);
    QObject::connect(manager, &tarn::FileManager::on_list_fail, &listed,
                     [&listed] { listed.exit(1); });
    thread.start();
    if (listed.exec() != 0)
        return {};

    // The worker is idle between requests: the tally is reset and read while it waits.
    meter->restart();
    const double put_ms = worker_ms(manager, &tarn::FileManager::on_put_file, [&] {
        QMetaObject::invokeMethod(manager, [=] { manager->put(local, QString()); });
    });
    const Figure to_board = figure(put_ms, *meter, timing, harness, 1);

    const QString fetched = folder + "/fetched.py";
    meter->restart();
    const double get_ms = worker_ms(manager, &tarn::FileManager::on_get_file, [&] {
        QMetaObject::invokeMethod(manager, [=] { manager->get("/copy.py", fetched); });
    });
    const Figure from_board = figure(get_ms, *meter, timing, harness, 1);
    QFile back(fetched);
    back.open(QIODevice::ReadOnly);
    if (back.readAll() != content) {
        std::printf("the fetched copy differs from the original\n");
        return {};
    }
    return {to_board, from_board};
}

} // namespace

int main(int argc, char *argv[])
{
    tarn::ensure_umockdev_preload(argv);
    QCoreApplication application(argc, argv);
    const int runs = bench::rounds(argc, argv);
    QTemporaryDir folder;
    tarn::VirtualBoard board;
    const auto timing = bench::start_board(board);
    if (!timing)
        return 1;

    const char *names[] = {"Flash of a 4 KB program", "Files copy of 32 KB to the board",
                           "Files copy of 32 KB from the board"};
    std::vector<Figure> figures[3];
    for (int run = 0; run < runs; ++run) {
        bench::Harness harness;
        {
            tarn::SerialPort serial;
            serial.open(board.port_path());
            figures[0].push_back(flash(serial, folder.path(), *timing));
            // the file pane's worker stops the board's program itself
            tarn::VornelMode::interrupt_to_prompt(serial);
            bench::drain(serial);
            harness = bench::measure_harness(serial, *timing);
            bench::drain(serial);
        }
        const auto [to_board, from_board] = files_copies(board, folder.path(), *timing, harness);
        if (to_board.host_ms < 0 || from_board.host_ms < 0) {
            std::fprintf(stderr, "a Files copy failed\n");
            return 1;
        }
        figures[1].push_back(to_board);
        figures[2].push_back(from_board);
    }

    std::printf("median of %d; ratio: host / (model floor + harness), target at most 1.05;\n"
                "model ratio: host / model floor\n",
                runs);
    std::printf("%-36s %10s %10s %10s %7s %11s\n", "operation", "host ms", "model ms", "floor ms",
                "ratio", "model ratio");
    for (int which = 0; which < 3; ++which) {
        std::vector<double> hosts, models, floors, ratios, model_ratios;
        for (const Figure &figure : figures[which]) {
            hosts.push_back(figure.host_ms);
            models.push_back(figure.model_ms);
            floors.push_back(figure.floor_ms);
            ratios.push_back(figure.host_ms / figure.floor_ms);
            model_ratios.push_back(figure.host_ms / figure.model_ms);
        }
        std::printf("%-36s %10.1f %10.1f %10.1f %7.3f %11.3f\n", names[which], bench::median(hosts),
                    bench::median(models), bench::median(floors), bench::median(ratios),
                    bench::median(model_ratios));
    }
    return 0;
}
