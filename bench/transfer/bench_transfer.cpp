// File transfers through the real QSerialPort against the virtual board on USB with its
// line-rate model and raw-paste mode on, as MicroPython v1.29 has it: put and get of 1, 8 and
// 32 KB and the 4 KB upload of a Flash (a put into usr/), each as host time divided by the
// time of its payload's bytes on the 115200-baud line; and the listing of 150 files in
// seconds. The line time of the payload is the floor: no transfer can be faster.
// Targets: at most 1.3 for put and get of 32 KB, at most 0.5 s for the listing.
//
// bench_transfer [runs]   (the median of `runs` rounds; 3 by default)

#include "board_floor.h"
#include "contrib/vornelfs.h"
#include "log.h"
#include "vboard/virtual_board.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool write_local(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

int main(int argc, char *argv[])
{
    tarn::ensure_umockdev_preload(argv);
    QCoreApplication application(argc, argv);
    const int runs = bench::rounds(argc, argv);
    QTemporaryDir dir;
    tarn::log::attach_file(dir.filePath("bench.log"));

    tarn::VirtualBoard board;
    // with boot.py, 150 files in fifteen folders
    const auto timing = bench::start_board(board, 150);
    if (!timing)
        return 1;
    tarn::SerialPort port;
    port.open(board.port_path());
    bench::drain(port);
    port.write("\x03");
    bench::drain(port);

    struct Operation
    {
        QString name;
        qint64 payload;
        std::function<bool()> run;
    };
    std::vector<Operation> operations{
        {"list 150 files", 0, [&] { return tarn::vornelfs::tree(port).size() == 150; }}};
    for (const int kilobytes : {1, 8, 32}) {
        const QString local = dir.filePath(QString("put%1.py").arg(kilobytes));
        const QByteArray content = bench::program_text(kilobytes * 1024);
        if (!write_local(local, content))
            return 1;
        const QString board_name = QString("b%1.py").arg(kilobytes);
        operations.push_back(
            {QString("put %1 KB").arg(kilobytes), content.size(), [=, &port, &board] {
                 return tarn::vornelfs::put(local, board_name, port) &&
                        board.board_file(board_name) == content;
             }});
        const QString back = dir.filePath(QString("back%1.py").arg(kilobytes));
        operations.push_back({QString("get %1 KB").arg(kilobytes), content.size(), [=, &port] {
                                  QFile fetched(back);
                                  return tarn::vornelfs::get(board_name, back, port) &&
                                         fetched.open(QIODevice::ReadOnly) &&
                                         fetched.readAll() == content;
                              }});
    }
    const QString program = dir.filePath("usr3.py");
    const QByteArray program_content = bench::program_text(4 * 1024);
    if (!write_local(program, program_content))
        return 1;
    operations.push_back({"Flash upload 4 KB", program_content.size(), [&] {
                              return tarn::vornelfs::put(program, "usr/usr3.py", port) &&
                                     board.board_file("usr/usr3.py") == program_content;
                          }});

    std::printf("line %.4f ms a byte; median of %d; ratio: host / payload bytes on the line\n",
                timing->byte_ms, runs);
    std::printf("%-20s %10s %10s %8s\n", "operation", "host ms", "line ms", "ratio");
    bool ok = true;
    for (const Operation &operation : operations) {
        std::vector<double> hosts;
        for (int run = 0; run < runs; ++run) {
            bench::drain(port);
            QElapsedTimer elapsed;
            elapsed.start();
            if (!operation.run()) {
                std::fprintf(stderr, "%s failed\n", qPrintable(operation.name));
                ok = false;
                break;
            }
            hosts.push_back(elapsed.nsecsElapsed() / 1e6);
        }
        if (hosts.empty())
            continue;
        const double host = bench::median(hosts);
        if (operation.payload == 0) {
            std::printf("%-20s %10.1f %10s %8s\n", qPrintable(operation.name), host, "-", "-");
            continue;
        }
        const double line = operation.payload * timing->byte_ms;
        std::printf("%-20s %10.1f %10.1f %8.3f\n", qPrintable(operation.name), host, line,
                    host / line);
    }
    std::printf("sending: %s\n",
                port.sending() == tarn::Port::Sending::RawPaste ? "raw-paste" : "paced");
    return ok ? 0 : 1;
}
