// Check and Tidy on a 300-line and a 3000-line file, from the button to the
// annotations (or the replaced text), against the floor: the same checks and
// formatting called inside an already-running, warmed-up Python (floor.py),
// measured in the same run. Each editor gets a fresh floor process beside its
// fresh helper. Prints the first press after start-up (the median over fresh
// editors, each against its floor's first request) and the fastest of the
// later presses against the fastest floor run.
//
// bench_checker [runs [starts]]   (10 and 5 by default; a python3 or python on PATH must have
// pyflakes, pycodestyle and black; one that comes first without them shows what finding the right
// Python costs)

#include "fixture.h"
#include "interface/button_bar.h"
#include "interface/editor_pane.h"
#include "logic/code_checks.h"
#include "logic/python_interpreter.h"
#include "logic/python_tools.h"
#include "resources.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace tarn;

namespace {

// Beginner's MicroPython with a few findings of each kind: an unused import,
// style slips, long lines and an undefined name.
QString sample_code(int line_count)
{
    const QStringList block = {
        QStringLiteral("def blink_%1(times, delay=100):"),
        QStringLiteral("    \"\"\"Blink the display %1 times.\"\"\""),
        QStringLiteral("    count=0"),
        QStringLiteral("    for step in range(times):"),
        QStringLiteral("        display.show(Image.HEART if step % 2 else Image.SMALL_HEART)"),
        QStringLiteral("        sleep(delay)"),
        QStringLiteral("        count += 1"),
        QStringLiteral("    readings = [accelerometer.get_x(),accelerometer.get_y()]"),
        QStringLiteral("    if count > 10 and readings[0] > 200 and readings[1] < -200 and "
                       "button_a.is_pressed():"),
        QStringLiteral("        print('tilted', readings, count, times, delay, step)"),
        QStringLiteral("    return count + unknown_%1"),
        QString(),
        QString(),
    };
    QStringList lines = {QStringLiteral("from microbit import *"), QStringLiteral("import os"),
                         QString(), QString()};
    for (int index = 0; lines.size() < line_count; ++index)
        for (const QString &line : block)
            lines << (line.contains(QLatin1String("%1")) ? line.arg(index) : line);
    while (lines.size() > line_count)
        lines.removeLast();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr char NO_TOOLS[] = "Are pyflakes, pycodestyle and black installed for a python3 on "
                            "PATH? (Debian's are for /usr/bin/python3.)";

double milliseconds_of(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// floor.py, kept running for one case: the same work inside one Python
// process, in the Python with the tools.
class Floor
{
public:
    Floor()
    {
        const QString python = python_interpreter(checker_modules());
        m_python.start(python,
                       {QStringLiteral(BENCH_FLOOR_SCRIPT),
                        tarn::path(QStringLiteral("tarn_tools.py"), QStringLiteral("python/")),
                        STYLE_IGNORES.join(QLatin1Char(','))});
        if (!m_python.waitForStarted())
            qFatal("cannot start %s for the floor", qPrintable(python));
        if (read_line() != "ready")
            qFatal("floor.py did not start");
    }
    ~Floor()
    {
        m_python.closeWriteChannel();
        m_python.waitForFinished();
    }

    double milliseconds(const QString &button, const QString &path)
    {
        m_python.write((button + QLatin1Char(' ') + path + QLatin1Char('\n')).toUtf8());
        const QByteArray answer = read_line();
        bool number = false;
        const double time = answer.toDouble(&number);
        if (!number)
            qFatal("floor.py: %s\n%s", answer.constData(), NO_TOOLS);
        return time;
    }

private:
    QByteArray read_line()
    {
        while (!m_python.canReadLine())
            if (!m_python.waitForReadyRead(600000))
                qFatal("floor.py stopped: %s\n%s", m_python.readAllStandardError().constData(),
                       NO_TOOLS);
        return m_python.readLine().trimmed();
    }

    QProcess m_python;
};

struct Figures
{
    double first_ratio = 0;
    double floor = 1e300;
    double later = 1e300;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One editor as at start-up: the helper starts in the background once the
// window is up, and the user presses the button once the splash screen has
// gone, 2 seconds later. Its floor is the first request to a floor process
// started and warmed up alongside it. The first press is a single sample, so
// it is taken from `starts` fresh editors, each against its own floor, and
// the median ratio counts. Later presses alternate with floor runs in the
// last editor, so that load from other programs affects both alike; the
// fastest of each counts.
Figures press(const QString &button, const QString &path, const QString &code, int starts, int runs)
{
    Figures figures;
    std::vector<double> first_ratios;
    for (int start = 0; start < starts; ++start) {
        Floor floor;
        testing::Application app;
        app.editor->python_tools().start();
        wait(2000);
        EditorPane *tab = app.window.add_tab(path, code, {}, QStringLiteral("\n"));
        QAction *action = app.window.button_bar->slot_map.value(button);
        const bool last = start == starts - 1;
        for (int run = 0; run <= (last ? runs : 0); ++run) {
            const double floor_time = floor.milliseconds(button, path);
            // Every press starts from the same text with no findings shown.
            tab->has_annotations = false;
            if (tab->text() != code)
                tab->setText(code);
            const double time = milliseconds_of([action] { action->trigger(); });
            if (button == QLatin1String("check") && !tab->has_annotations)
                qFatal("the check found nothing\n%s", NO_TOOLS);
            if (run == 0) {
                first_ratios.push_back(time / floor_time);
            } else {
                figures.floor = std::min(figures.floor, floor_time);
                figures.later = std::min(figures.later, time);
            }
        }
    }
    figures.first_ratio = median(first_ratios);
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int starts = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir dir;
    QStringList files;
    std::map<QString, QString> codes;
    for (int line_count : {300, 3000}) {
        const QString path = dir.filePath(QStringLiteral("sample_%1.py").arg(line_count));
        QFile file(path);
        const QString code = sample_code(line_count);
        if (!file.open(QIODevice::WriteOnly) || file.write(code.toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(path));
        files << path;
        codes[path] = code;
    }

    std::printf("PATH=%s\n", qPrintable(qEnvironmentVariable("PATH")));
    std::printf("first: the median over %d fresh editors of the first press / its floor's first "
                "request;\nlater: the fastest of %d later presses / the fastest floor run\n",
                starts, runs);
    std::printf("%-7s %-6s %11s %10s %10s %7s\n", "lines", "button", "first ratio", "floor ms",
                "later ms", "ratio");
    for (const QString &path : files) {
        for (const QString &button : {QStringLiteral("check"), QStringLiteral("tidy")}) {
            const Figures figures = press(button, path, codes[path], starts, runs);
            std::printf("%-7d %-6s %11.2f %10.1f %10.1f %7.2f\n",
                        int(codes[path].count(QLatin1Char('\n'))), qPrintable(button),
                        figures.first_ratio, figures.floor, figures.later,
                        figures.later / figures.floor);
            std::fflush(stdout);
        }
    }
    std::printf("targets: first press at most 1.5 x the floor, later presses at most 1.2 x\n");
    return 0;
}
