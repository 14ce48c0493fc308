// The REPL on a board that prints without line ends at the line rate, through the window's
// link and the REPL pane as the editor docks them, against the virtual board on USB:
//   while True: print('0123456789', end='')
// for SECONDS (default 60). Measured: the window's worst event-loop delay (a 10 ms probe
// timer), the process's resident memory from the end of the first tenth of the run to its end,
// and the time from Ctrl-C to the prompt drawn in the pane. The floor is the same board
// program read by a bare QSerialPort that only discards the bytes, in the same run: its
// worst probe delay and its Ctrl-C to prompt time.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_repl_stream [SECONDS]

#include "board/usb_board.h"
#include "contrib/serial_port.h"
#include "interface/main_window.h"
#include "interface/panes/repl_pane.h"
#include "interface/style_sheets.h"
#include "vboard/virtual_board.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

const QByteArray PROGRAM = "while True: print('0123456789', end='')\r\r";
constexpr int PROBE_MS = 10;

double resident_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Figures
{
    double worst_delay_ms = 0;
    double worst_at_s = 0;
    int delays_over_50_ms = 0;
    double prompt_ms = -1;
    double cpu_share = 0; // of one core, while the board prints
    double memory_start_mb = 0;
    double memory_end_mb = 0;
    double memory_low_mb = 1e9;
    double memory_high_mb = 0;
};

// Runs the event loop for `seconds` while the board prints, probing the loop's delays and
// sampling the memory each second after the first tenth; then sends Ctrl-C through `write`
// and waits up to 10 s for `prompt_shown`.
Figures run(int seconds, const std::function<void(const QByteArray &)> &write,
            const std::function<bool()> &prompt_shown)
{
    Figures figures;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    double expected = PROBE_MS;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        if (now - expected > figures.worst_delay_ms) {
            figures.worst_delay_ms = now - expected;
            figures.worst_at_s = now / 1000;
        }
        if (now - expected > 50)
            ++figures.delays_over_50_ms;
        expected = now + PROBE_MS;
    });
    QTimer sampler;
    int second = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++second;
        if (second * 10 < seconds)
            return;
        const double memory = resident_mb();
        if (figures.memory_start_mb == 0)
            figures.memory_start_mb = memory;
        figures.memory_end_mb = memory;
        figures.memory_low_mb = std::min(figures.memory_low_mb, memory);
        figures.memory_high_mb = std::max(figures.memory_high_mb, memory);
    });
    write(PROGRAM);
    const double cpu_start = cpu_seconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    clock.start();
    probe.start(PROBE_MS);
    sampler.start(1000);
    loop.exec();
    figures.cpu_share = (cpu_seconds() - cpu_start) / seconds;
    probe.stop();
    sampler.stop();

    QElapsedTimer prompt;
    prompt.start();
    write("\x03");
    while (!prompt_shown() && prompt.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (prompt_shown())
        figures.prompt_ms = prompt.nsecsElapsed() / 1e6;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    tarn::ensure_umockdev_preload(argv);
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    tarn::VirtualBoard board;
    if (!board.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(board.error()));
        return 1;
    }
    {
        tarn::SerialPort port;
        port.open(board.port_path());
        if (!tarn::wait_for_prompt(port)) {
            std::fprintf(stderr, "the board shows no prompt\n");
            return 1;
        }
    }

    // The floor: the same output read and thrown away.
    Figures floor;
    {
        tarn::SerialPort port;
        port.open(board.port_path());
        QByteArray tail;
        QObject::connect(&port.device(), &QSerialPort::readyRead,
                         [&] { tail = (tail + port.device().readAll()).right(16); });
        const int floor_seconds = std::max(1, seconds / 6);
        floor = run(
            floor_seconds, [&](const QByteArray &bytes) { port.device().write(bytes); },
            [&] { return tail.endsWith(">>> "); });
    }

    // Styled as the editor styles it: the pane's background comes from the style sheet.
    const tarn::StyleSheets style_sheets = tarn::StyleSheets::load();
    application.setStyleSheet(style_sheets.for_theme(QStringLiteral("day")));
    tarn::Window window;
    window.resize(1366, 768);
    window.show();
    window.add_vornel_repl(board.port_path(), QStringLiteral("Vornel"), false);
    tarn::MicroPythonREPLPane *pane = window.repl_pane;
    // The window's first layout and painting are not part of the stream.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const Figures repl = run(
        seconds, [&](const QByteArray &bytes) { window.serial->device().write(bytes); },
        [&] { return pane->document()->lastBlock().text() == QLatin1String(">>> "); });

    std::printf("REPL under %d s of output without line ends at the line rate\n", seconds);
    std::printf("  worst window delay: %.1f ms at %.1f s, %d delays over 50 ms (floor, bare "
                "reader: %.1f ms; target < 100 ms)\n",
                repl.worst_delay_ms, repl.worst_at_s, repl.delays_over_50_ms, floor.worst_delay_ms);
    std::printf("  processor time: %.1f %% of a core (floor, bare reader: %.1f %%)\n",
                repl.cpu_share * 100, floor.cpu_share * 100);
    std::printf("  memory from %d s on: %.1f -> %.1f MB, range %.1f MB (target within 2 MB)\n",
                seconds / 10, repl.memory_start_mb, repl.memory_end_mb,
                repl.memory_high_mb - repl.memory_low_mb);
    std::printf("  Ctrl-C to prompt in the pane: %.0f ms (floor, bare reader: %.0f ms; target "
                "< 1000 ms)\n",
                repl.prompt_ms, floor.prompt_ms);
    std::printf("  pane: %d lines, longest allowed %d characters\n", pane->document()->blockCount(),
                tarn::REPL_MAX_LINE_LENGTH);
    return 0;
}
