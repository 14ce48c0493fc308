// The board protocol's file operations through the real QSerialPort against the virtual board
// on USB with its line-rate model: put and get of 1, 8 and 32 KB and the tree of 100 files,
// each as host time divided by the protocol's floor for the same exchange.
//
// The floor is what the protocol itself makes the exchange last: the mandated pauses (10 ms
// for each slice and each Ctrl-C of raw_on, 100 ms twice in execute), the turnaround before
// each answer to a Ctrl-D, the soft reboot of raw_on, and the bytes on the 115200-baud line
// that the host must wait for: the Ctrl-D or Ctrl-A it sends last and every byte that answers
// it (the bytes of a slice travel during its pause and add nothing). The simulator is a Python
// process behind umockdev, so its real turnaround is longer than its model's; that share is
// measured before each run with QSerialPort alone sending the same shape of exchange, and
// added to the floor. Target: host time at most 1.05 x that floor. The ratio to the model
// alone is printed beside it.
//
// The board refuses raw-paste mode here: these are the figures of the paced fallback.
//
// bench_protocol [runs]   (the median of `runs` rounds; 3 by default)

#include "board_floor.h"
#include "contrib/vornelfs.h"
#include "log.h"
#include "vboard/virtual_board.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char *argv[])
{
    tarn::ensure_umockdev_preload(argv);
    QCoreApplication application(argc, argv);
    const int runs = bench::rounds(argc, argv);
    QTemporaryDir dir;
    tarn::log::attach_file(dir.filePath("bench.log"));

    tarn::VirtualBoard board;
    // with boot.py, 100 files in ten folders
    const auto timing = bench::start_board(board, 100);
    if (!timing)
        return 1;
    // the paced fallback of a board without raw-paste mode
    if (board.command("rawpaste off") != "ok") {
        return 1;
    }
    tarn::SerialPort port;
    port.open(board.port_path());
    for (int attempt = 0; attempt < 50; ++attempt) {
        port.write("\x03");
        if (port.wait_for_ready_read(200)) {
            QByteArray seen = port.read_all();
            while (!seen.contains(">>> ") && port.wait_for_ready_read(200)) {
                seen += port.read_all();
            }
            if (seen.contains(">>> ")) {
                break;
            }
        }
    }

    struct Operation
    {
        QString name;
        int executes;
        std::function<bool(tarn::Port &)> run;
    };
    // the tree first: the files that put writes would be listed too
    std::vector<Operation> operations{
        {"tree of 100 files", 0, [](auto &p) { return tarn::vornelfs::tree(p).size() == 100; }}};
    for (const int kilobytes : {1, 8, 32}) {
        const QString local = dir.filePath(QString("put%1.py").arg(kilobytes));
        const QByteArray content = bench::program_text(kilobytes * 1024);
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return 1;
        }
        file.close();
        const QString board_name = QString("b%1.py").arg(kilobytes);
        operations.push_back({QString("put %1 KB").arg(kilobytes), 1, [=, &board](auto &p) {
                                  return tarn::vornelfs::put(local, board_name, p) &&
                                         board.board_file(board_name) == content;
                              }});
        const QString back = dir.filePath(QString("back%1.py").arg(kilobytes));
        operations.push_back({QString("get %1 KB").arg(kilobytes), 1, [=](auto &p) {
                                  QFile fetched(back);
                                  return tarn::vornelfs::get(board_name, back, p) &&
                                         fetched.open(QIODevice::ReadOnly) &&
                                         fetched.readAll() == content;
                              }});
    }

    std::printf("line %.4f ms a byte, turnaround %.1f ms, soft reboot %.0f ms; median of %d\n"
                "harness: the simulator's and umockdev's own time, measured with QSerialPort\n"
                "alone (ms an exchange + ms a slice); ratio: host / (model floor + harness),\n"
                "target at most 1.05; model ratio: host / model floor.\n",
                timing->byte_ms, timing->turnaround_ms, timing->soft_reboot_ms, runs);
    std::printf("%-18s %10s %10s %11s %7s %11s\n", "operation", "host ms", "model ms", "harness",
                "ratio", "model ratio");
    bool ok = true;
    for (const Operation &operation : operations) {
        std::vector<double> hosts;
        std::vector<double> floors;
        std::vector<double> bare_exchanges;
        std::vector<double> bare_slices;
        std::vector<double> ratios;
        std::vector<double> model_ratios;
        for (int run = 0; run < runs; ++run) {
            bench::drain(port);
            const bench::Harness harness = bench::measure_harness(port, *timing);
            bench::drain(port);
            bench::FloorMeter meter(port);
            // the choice of sending is the connection's: made once, not in every round
            meter.set_sending(port.sending());
            QElapsedTimer elapsed;
            elapsed.start();
            if (!operation.run(meter)) {
                std::fprintf(stderr, "%s failed\n", qPrintable(operation.name));
                ok = false;
                break;
            }
            const double host = elapsed.nsecsElapsed() / 1e6;
            port.set_sending(meter.sending());
            const double floor = meter.floor_ms(*timing, operation.executes);
            hosts.push_back(host);
            floors.push_back(floor);
            bare_exchanges.push_back(harness.per_exchange_ms);
            bare_slices.push_back(harness.per_slice_ms);
            model_ratios.push_back(host / floor);
            ratios.push_back(host / harness.floor_ms(meter, *timing, operation.executes));
        }
        if (ratios.empty()) {
            continue;
        }
        std::printf("%-18s %10.1f %10.1f %5.2f+%5.2f %7.3f %11.3f\n", qPrintable(operation.name),
                    bench::median(hosts), bench::median(floors), bench::median(bare_exchanges),
                    bench::median(bare_slices), bench::median(ratios), bench::median(model_ratios));
    }
    tarn::log::detach_file();
    return ok ? 0 : 1;
}
