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
// bench_protocol [runs]   (the median of `runs` rounds; 3 by default)

#include "contrib/port.h"
#include "contrib/serial_port.h"
#include "contrib/vornelfs.h"
#include "log.h"
#include "vboard/virtual_board.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr double SLICE_PAUSE_MS = 10;
constexpr double EXECUTE_PAUSES_MS = 2 * 100;

// The simulator's line and board timing, read from its own model.
struct Timing
{
    double byte_ms = 0;
    double turnaround_ms = 0;
    double soft_reboot_ms = 0;
};

bool read_timing(Timing &timing)
{
    QProcess python;
    python.setWorkingDirectory(TARN_SOURCE_DIR "/tests/vboard");
    python.start("/usr/bin/python3",
                 {"-c", "from vornelsim.timing import Timing; t = Timing.realistic(); "
                        "print(t.byte_s, t.turnaround_s, t.soft_reboot_s)"});
    if (!python.waitForFinished(10000) || python.exitCode() != 0) {
        return false;
    }
    const QList<QByteArray> values = python.readAllStandardOutput().trimmed().split(' ');
    if (values.size() != 3) {
        return false;
    }
    timing = {values[0].toDouble() * 1000, values[1].toDouble() * 1000,
              values[2].toDouble() * 1000};
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Passes everything on to the port and tallies what sets the exchange's floor.
class FloorMeter : public tarn::Port
{
public:
    explicit FloorMeter(tarn::SerialPort &port) : m_port(port) {}

    void write(const QByteArray &data) override
    {
        m_waiting = data == "\x04" || data == "\r\x01";
        if (m_waiting) {
            // bytes that came during the pause before are not waited for
            while (m_port.device().waitForReadyRead(0)) {
            }
            m_arrived_before = m_port.device().bytesAvailable();
            waited_bytes += data.size();
            answers += data == "\x04" ? 1 : 0;
            m_answer.clear();
        } else if (data != "\x02") {
            pauses += 1; // a slice of a command, or one of raw_on's Ctrl-C
        }
        m_port.write(data);
    }
    void flush() override { m_port.flush(); }
    bool wait_for_ready_read(int msecs) override { return m_port.wait_for_ready_read(msecs); }
    QByteArray read_all() override
    {
        const QByteArray data = m_port.read_all();
        if (m_waiting) {
            const qint64 earlier = std::min<qint64>(m_arrived_before, data.size());
            m_arrived_before -= earlier;
            waited_bytes += data.size() - earlier;
            const bool rebooting = m_answer.contains("soft reboot\r\n");
            m_answer += data;
            soft_reboots += !rebooting && m_answer.contains("soft reboot\r\n") ? 1 : 0;
        }
        return data;
    }

    double floor_ms(const Timing &timing, int executes) const
    {
        return pauses * SLICE_PAUSE_MS + executes * EXECUTE_PAUSES_MS +
               answers * timing.turnaround_ms + soft_reboots * timing.soft_reboot_ms +
               waited_bytes * timing.byte_ms;
    }

    int pauses = 0;
    int answers = 0;
    int soft_reboots = 0;
    qint64 waited_bytes = 0;

private:
    tarn::SerialPort &m_port;
    bool m_waiting = false;
    qint64 m_arrived_before = 0;
    QByteArray m_answer;
};

// What the simulator, umockdev, Qt and the machine's load add to an exchange beyond its floor,
// without any of the code under test: commands of one and of three slices, each slice and its
// pause written and the answer read with nothing but QSerialPort. The cost of an exchange is
// `per_exchange_ms` plus `per_slice_ms` for each slice.
struct Bare
{
    double per_exchange_ms = 0;
    double per_slice_ms = 0;
};

double bare_overhead_ms(QSerialPort &device, const Timing &timing, int slices)
{
    const QByteArray command = "x=" + QByteArray((slices - 1) * 32 + 1, '1');
    const QByteArray answer("OK\x04\x04>");
    const double floor =
        slices * SLICE_PAUSE_MS + timing.turnaround_ms + (1 + answer.size()) * timing.byte_ms;
    std::vector<double> overheads;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int start = 0; start < command.size(); start += 32) {
            const auto resume =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(int(SLICE_PAUSE_MS));
            device.write(command.mid(start, 32));
            device.flush();
            std::this_thread::sleep_until(resume);
        }
        device.write("\x04");
        device.flush();
        QByteArray received;
        while (!received.contains("\x04>") && device.waitForReadyRead(5000)) {
            received += device.readAll();
        }
        overheads.push_back(elapsed.nsecsElapsed() / 1e6 - floor);
    }
    return median(overheads);
}

Bare measure_bare(tarn::SerialPort &port, const Timing &timing)
{
    tarn::vornelfs::raw_on(port);
    const double one = bare_overhead_ms(port.device(), timing, 1);
    const double three = bare_overhead_ms(port.device(), timing, 3);
    tarn::vornelfs::raw_off(port);
    const double per_slice = std::max(0.0, (three - one) / 2);
    return {std::max(0.0, one - per_slice), per_slice};
}

// Reads until the line has been quiet for a while: the answer to the last raw_off.
void drain(tarn::Port &port)
{
    while (port.wait_for_ready_read(300)) {
        port.read_all();
    }
}

// Program text, as the editor mostly writes.
QByteArray program_text(int size)
{
    QByteArray text;
    for (int line = 0; text.size() < size; ++line) {
        text += QByteArray("value_") + QByteArray::number(line) + " = " +
                QByteArray::number(line * 7919 % 1000) + "  # it's \"line\" " +
                QByteArray::number(line) + "\n";
    }
    return text.left(size);
}

} // namespace

int main(int argc, char *argv[])
{
    tarn::ensure_umockdev_preload(argv);
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    Timing timing;
    if (!read_timing(timing)) {
        std::fprintf(stderr, "cannot read the simulator's timing constants\n");
        return 1;
    }
    QTemporaryDir dir;
    tarn::log::attach_file(dir.filePath("bench.log"));

    tarn::VirtualBoard board;
    if (!board.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(board.error()));
        return 1;
    }
    // with boot.py, 100 files in ten folders
    for (int number = 0; number < 99; ++number) {
        board.write_board_file(QString("d%1/f%2.py").arg(number / 10).arg(number), "x = 1\n");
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
        const QByteArray content = program_text(kilobytes * 1024);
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
                timing.byte_ms, timing.turnaround_ms, timing.soft_reboot_ms, runs);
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
            drain(port);
            const Bare bare = measure_bare(port, timing);
            drain(port);
            FloorMeter meter(port);
            QElapsedTimer elapsed;
            elapsed.start();
            if (!operation.run(meter)) {
                std::fprintf(stderr, "%s failed\n", qPrintable(operation.name));
                ok = false;
                break;
            }
            const double host = elapsed.nsecsElapsed() / 1e6;
            const double floor = meter.floor_ms(timing, operation.executes);
            hosts.push_back(host);
            floors.push_back(floor);
            bare_exchanges.push_back(bare.per_exchange_ms);
            bare_slices.push_back(bare.per_slice_ms);
            model_ratios.push_back(host / floor);
            ratios.push_back(host / (floor + meter.answers * bare.per_exchange_ms +
                                     meter.pauses * bare.per_slice_ms));
        }
        if (ratios.empty()) {
            continue;
        }
        std::printf("%-18s %10.1f %10.1f %5.2f+%5.2f %7.3f %11.3f\n", qPrintable(operation.name),
                    median(hosts), median(floors), median(bare_exchanges), median(bare_slices),
                    median(ratios), median(model_ratios));
    }
    tarn::log::detach_file();
    return ok ? 0 : 1;
}
