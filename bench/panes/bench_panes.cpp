// The device panes under load, with the figures the board's line sets:
// - the REPL pane draws 1 MB of recorded board output (text, line editing with
//   escape sequences, characters of two to four bytes) in 64-byte reads after
//   10 MB of earlier output, at least 10 times as fast as 115200 baud delivers
//   it, against plain QPlainTextEdit appends of the same text as the floor;
// - the plotter takes 1000 tuples of three values a second for 10 seconds
//   while the event loop stays within 50 ms of its timers.
// Both panes are shown (offscreen by default), so painting counts too.

#include "interface/panes/plotter_pane.h"
#include "interface/panes/repl_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarn;

namespace {

constexpr double LINE_RATE = 115200.0 / 10; // bytes per second at 8N1
constexpr int CHUNK = 64;

// A REPL session as the board sends it: echo, answers, line editing with
// back-spaces and escape sequences, and text outside ASCII.
QByteArray recorded_session()
{
    return QByteArray(">>> for i in range(3):\r\n...     print(i, 'caf\xc3\xa9')\r\n...     \r\n"
                      "0 caf\xc3\xa9\r\n1 caf\xc3\xa9\r\n2 caf\xc3\xa9\r\n"
                      ">>> x = 'abc'\x08\x08\x08\x1b[Kdef'\r\n"
                      ">>> print('\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80')\r\n"
                      "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\r\n"
                      ">>> impo\x1b[2Drt\x1b[1C math\r\n"
                      ">>> math.pi\r\n3.141593\r\n"
                      ">>> \x1b[1;32mgreen\x1b[0m\r\n");
}

QByteArray repeated_to(const QByteArray &unit, int size)
{
    QByteArray data;
    data.reserve(size + unit.size());
    while (data.size() < size)
        data += unit;
    return data.left(size);
}

void feed(const std::function<void(const QByteArray &)> &draw, const QByteArray &data, int chunk)
{
    for (int offset = 0; offset < data.size(); offset += chunk) {
        draw(data.mid(offset, chunk));
        QCoreApplication::processEvents();
    }
}

void bench_repl()
{
    const QByteArray earlier =
        repeated_to("1234567890 earlier output of the board\r\n", 10'000'000);
    const QByteArray recorded = repeated_to(recorded_session(), 1'000'000);

    VornelREPLPane pane(nullptr);
    pane.resize(800, 400);
    pane.show();
    feed([&](const QByteArray &chunk) { pane.process_bytes(chunk); }, earlier, 4096);
    QElapsedTimer timer;
    timer.start();
    feed([&](const QByteArray &chunk) { pane.process_bytes(chunk); }, recorded, CHUNK);
    const double seconds = timer.nsecsElapsed() / 1e9;

    QPlainTextEdit plain;
    plain.setUndoRedoEnabled(false);
    plain.document()->setMaximumBlockCount(REPL_MAX_LINES);
    plain.resize(800, 400);
    plain.show();
    const auto append = [&](const QByteArray &chunk) {
        plain.moveCursor(QTextCursor::End);
        plain.insertPlainText(QString::fromUtf8(chunk));
    };
    feed(append, earlier, 4096);
    timer.restart();
    feed(append, recorded, CHUNK);
    const double floor = timer.nsecsElapsed() / 1e9;

    const double rate = recorded.size() / seconds;
    std::printf("REPL pane: 1 MB in %d-byte reads after 10 MB: %.2f s, %.0f bytes/s = %.1f x the "
                "line rate (target >= 10)\n",
                CHUNK, seconds, rate, rate / LINE_RATE);
    std::printf("  floor, plain QPlainTextEdit appends: %.2f s; ratio %.2f; %d lines kept\n", floor,
                seconds / floor, pane.document()->blockCount());
}

#ifdef TARN_CHARTS
void bench_plotter()
{
    PlotterPane pane;
    pane.resize(800, 400);
    pane.show();

    // The board's tuples, ten per 10 ms read; a probe timer measures how late
    // the event loop serves it.
    constexpr int SECONDS = 10;
    constexpr int TICK_MS = 10;
    int sent = 0;
    QTimer board;
    board.setTimerType(Qt::PreciseTimer);
    QObject::connect(&board, &QTimer::timeout, [&] {
        QByteArray chunk;
        for (int line = 0; line < 1000 * TICK_MS / 1000; ++line, ++sent)
            chunk += "(" + QByteArray::number(sent % 200) + ", " +
                     QByteArray::number(-(sent % 77) * 1.5) + ", " +
                     QByteArray::number(sent % 3000) + ")\r\n";
        pane.process_bytes(chunk);
    });

    std::vector<double> latencies;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    double expected = TICK_MS;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        latencies.push_back(std::max(0.0, now - expected));
        expected = now + TICK_MS;
    });

    QEventLoop loop;
    QTimer::singleShot(SECONDS * 1000, &loop, &QEventLoop::quit);
    clock.start();
    board.start(TICK_MS);
    probe.start(TICK_MS);
    loop.exec();
    board.stop();
    probe.stop();

    std::sort(latencies.begin(), latencies.end());
    const double worst = latencies.empty() ? 0 : latencies.back();
    const double p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    std::printf("Plotter: %d tuples of 3 values in %d s (%zu recorded); event-loop latency "
                "99th percentile %.1f ms, worst %.1f ms (target < 50)\n",
                sent, SECONDS, pane.raw_data.size(), p99, worst);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench_repl();
#ifdef TARN_CHARTS
    bench_plotter();
#endif
    return 0;
}
