// The longest stall of the event loop while autosave writes a modified 5 MB
// tab (a copy of the text written, synced and renamed on a worker thread),
// against the longest stall of the same loop left idle for as long, and the
// time that writing the tab on the event loop's own thread takes, which is
// how long the window would stand still if it did so. Medians of seven runs,
// and the worst run. A 1 ms timer stands
// for the user's keystrokes: a stall is the longest gap between its ticks.
//
//     QT_QPA_PLATFORM=offscreen build/bin/bench_autosave

#include "fixture.h"
#include "interface/editor_pane.h"
#include "logic/text_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int RUNS = 7;
constexpr double TARGET_MS = 50;

QByteArray sample_file()
{
    const QByteArray block("def blink(pin, times):\n"
                           "    # blink the LED on the given pin\n"
                           "    for count in range(times):\n"
                           "        pin.on()\n"
                           "        sleep(0.5)\n"
                           "        pin.off()\n\n");
    QByteArray content;
    while (content.size() < 5 * 1000 * 1000)
        content += block;
    return content;
}

// Runs the event loop until `done` holds, with `start` called from it once it
// turns; answers the longest gap between the ticks of a 1 ms timer and how
// long it all took, in milliseconds.
std::pair<double, double> longest_stall(const std::function<void()> &start,
                                        const std::function<bool()> &done)
{
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(1);
    ticks.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        ticks.start();
        start();
    });
    loop.exec();
    return {longest / 1e6, clock.nsecsElapsed() / 1e6};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    tarn::testing::Application app;
    const QString path = app.dir.filePath("big.py");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(sample_file());
    }
    app.editor->direct_load(path);
    tarn::EditorPane *tab = app.window.current_tab();
    // The window's first layout and colouring of the text are not autosave's.
    QElapsedTimer warm_up;
    longest_stall([&warm_up] { warm_up.start(); },
                  [&warm_up] { return warm_up.elapsed() >= 1000; });

    std::vector<double> idle, autosave, in_place;
    double duration = 0;
    for (int run = 0; run < RUNS; ++run) {
        tab->append(QStringLiteral("x = %1\n").arg(run));
        const auto [stall, took] =
            longest_stall([&] { app.editor->autosave(); }, [&] { return !tab->isModified(); });
        autosave.push_back(stall);
        duration = std::max(duration, took);
        if (QFile(path).size() <= 5 * 1000 * 1000) {
            std::fprintf(stderr, "autosave did not write the file\n");
            return 1;
        }
        QElapsedTimer idle_clock;
        const auto idle_run = longest_stall([&idle_clock] { idle_clock.start(); },
                                            [&] { return idle_clock.elapsed() >= took; });
        idle.push_back(idle_run.first);

        tab->append(QStringLiteral("y = %1\n").arg(run));
        QElapsedTimer clock;
        clock.start();
        tarn::save_utf8_document(tab->utf8_bytes(), path, tab->newline);
        in_place.push_back(clock.nsecsElapsed() / 1e6);
        tab->mark_saved();
        tab->disk_stamp = tarn::stat_file(path);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        tab->disk_stamp->hash = tarn::content_hash(file.readAll());
    }
    std::printf("autosave of a modified 5 MB tab, longest event-loop stall: median %.1f ms, worst "
                "%.1f ms of %d (target <= %.0f ms)\n",
                median(autosave), worst(autosave), RUNS, TARGET_MS);
    std::printf("  floor, the same loop idle as long (%.0f ms): median %.1f ms, worst %.1f ms\n",
                duration, median(idle), worst(idle));
    std::printf("  writing the tab on the loop's thread instead: median %.1f ms\n",
                median(in_place));
    return median(autosave) <= TARGET_MS ? 0 : 2;
}
