// The virtual board's own costs: plugging it in through umockdev, and a trivial raw-REPL
// command answered through QSerialPort, against the time the line-rate model alone gives
// the same bytes and against the same exchange with the model switched off.
//
// bench_vboard [runs]

#include "vboard/virtual_board.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A byte takes ten bits on the line (start, eight data, stop), so about 0.087 ms at 115200 baud.
constexpr double BYTE_MS = 10.0 / 115200.0 * 1000.0;
const QByteArray COMMAND("print(1)\x04");
// The raw REPL frames its reply as OK, the output, \x04, the error text (empty here), \x04 and the
// next prompt.
const QByteArray ANSWER("OK1\r\n\x04\x04>");

// Needs at least one value. An even count gives the upper middle one: of 50, the 26th smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool read_until(QSerialPort &port, const QByteArray &token)
{
    QByteArray data;
    while (!data.contains(token)) {
        // The 5 s limit starts afresh with each chunk, so it bounds silence, not the whole wait.
        if (!port.waitForReadyRead(5000))
            return false;
        data += port.readAll();
    }
    return true;
}

// Median milliseconds of `runs` command exchanges; negative when the board does not answer.
double command_ms(bool timing, int runs)
{
    tarn::VirtualBoard::Options options;
    options.timing = timing;
    tarn::VirtualBoard board(options);
    if (!board.start())
        return -1;
    QSerialPort port(board.port_path());
    if (!port.open(QIODevice::ReadWrite))
        return -1;
    port.setBaudRate(115200);
    // Ctrl-C stops a running program and Ctrl-A enters the raw REPL; both are repeated until the
    // banner comes, as the board may not be listening yet.
    for (int attempt = 0; attempt < 50; ++attempt) {
        port.write("\x03\x01");
        if (port.waitForReadyRead(200) && read_until(port, "raw REPL; CTRL-B to exit\r\n>"))
            break;
    }
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        port.write(COMMAND);
        if (!read_until(port, ANSWER))
            return -1;
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(samples);
}

double plug_ms(int runs)
{
    tarn::VirtualBoard::Options options;
    options.timing = false;
    // Starts unplugged, so that the first sample times a real plug-in too; unplugging stays
    // outside the timed span.
    options.plugged = false;
    tarn::VirtualBoard board(options);
    if (!board.start())
        return -1;
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!board.plug())
            return -1;
        samples.push_back(timer.nsecsElapsed() / 1e6);
        board.unplug();
    }
    return median(samples);
}

} // namespace

int main(int argc, char *argv[])
{
    tarn::ensure_umockdev_preload(argv);
    QCoreApplication application(argc, argv);
    // Text that is no number reads as 0 and becomes 1, which keeps the medians from an empty list.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    // 9 bytes out and 8 back make 17, about 1.48 ms.
    const double line_ms = (COMMAND.size() + ANSWER.size()) * BYTE_MS;
    const double modelled = command_ms(true, runs);
    const double unmodelled = command_ms(false, runs);
    // A fifth of the runs, but at least five: 50 gives 10.
    const double plugging = plug_ms(std::max(5, runs / 5));
    std::printf("trivial raw-REPL command, median of %d: %.2f ms with the line-rate model "
                "(line time alone %.2f ms, target below %.2f ms); %.2f ms without the model\n",
                runs, modelled, line_ms, 20.0 + line_ms, unmodelled);
    std::printf("plugging the board in, median: %.2f ms (target below 100 ms)\n", plugging);
    return modelled < 0 || unmodelled < 0 || plugging < 0 ? 1 : 0;
}
