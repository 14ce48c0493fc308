// Start-up benchmark: time from exec to the main window being mapped, and
// peak memory at that moment, for the editor and for a minimal Qt +
// QScintilla window, run alternately in one X session (run it under Xvfb);
// then the editor's start-up with a session of 20 open files against an
// empty session, also alternately, each until the window is mapped and the
// editor has finished starting; and a second start while an editor runs,
// which hands its file over and ends.
//
// bench_startup <runs> <tarn> <floor>

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *STARTED = "Starting the Python tools helper";

struct Sample
{
    double milliseconds;
    long peak_kib;
};

long peak_memory_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

bool title_starts_with(Display *display, Window window, const char *prefix)
{
    char *name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name) {
        match = std::strncmp(name, prefix, std::strlen(prefix)) == 0;
        XFree(name);
    }
    return match;
}

// Counts the occurrences of `text` in the file at `path`.
int occurrences(const std::string &path, const std::string &text)
{
    std::ifstream file(path);
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    int count = 0;
    for (auto at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
        ++count;
    return count;
}

// Time from exec until a window titled `title` is mapped and, when `done_line`
// is given, until the log also holds one more line with that text: the
// editor logs starting its Python helper on the first turn of its event loop,
// once the session is restored and the window shown.
Sample measure(Display *display, const char *program, const char *title, const std::string &home,
               const char *done_line = nullptr)
{
    const std::string log = home + "/cache/tarn/log/tarn.log";
    const int done_before = done_line ? occurrences(log, done_line) : 0;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    Sample sample{0, 0};
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && title_starts_with(display, event.xmap.window, title))
            break;
    }
    while (done_line && occurrences(log, done_line) == done_before)
        usleep(200);
    sample.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    usleep(300000); // let the first paint and any deferred work settle
    sample.peak_kib = peak_memory_kib(child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return sample;
}

// With an editor running on `home`, the time from exec of a second start
// that names `file` until it has handed the file over and ended (status 0).
double measure_second_start(Display *display, const char *program, const std::string &home,
                            const std::string &file)
{
    const std::string log = home + "/cache/tarn/log/tarn.log";
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const int started_before = occurrences(log, STARTED);
    const pid_t first = fork();
    if (first == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    while (occurrences(log, STARTED) == started_before)
        usleep(200);
    const auto start = Clock::now();
    const pid_t second = fork();
    if (second == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        execl(program, program, file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(second, &status, 0);
    const double milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the second start did not end with status 0\n");
        std::exit(1);
    }
    return milliseconds;
}

Sample median(std::vector<Sample> samples)
{
    const auto middle = samples.size() / 2;
    std::nth_element(
        samples.begin(), samples.begin() + middle, samples.end(),
        [](const Sample &a, const Sample &b) { return a.milliseconds < b.milliseconds; });
    const double time = samples[middle].milliseconds;
    std::nth_element(samples.begin(), samples.begin() + middle, samples.end(),
                     [](const Sample &a, const Sample &b) { return a.peak_kib < b.peak_kib; });
    return {time, samples[middle].peak_kib};
}

// A home whose session lists 20 program files of 100 lines each.
std::string home_with_twenty_files()
{
    char home_template[] = "/tmp/tarn-bench-XXXXXX";
    const std::string home = mkdtemp(home_template);
    std::system(("mkdir -p " + home + "/data/tarn " + home + "/programs").c_str());
    std::string paths;
    for (int number = 0; number < 20; ++number) {
        const std::string path = home + "/programs/program" + std::to_string(number) + ".py";
        std::ofstream program(path);
        for (int line = 0; line < 25; ++line)
            program << "from pyvornel import board\n\nfor n in range(10):\n    print(n)\n";
        paths += (number ? ", \"" : "\"") + path + "\"";
    }
    std::ofstream(home + "/data/tarn/session.json") << "{\"paths\": [" << paths << "]}";
    return home;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <runs> <tarn> <floor>\n", argv[0]);
        return 2;
    }
    const int runs = std::max(5, std::atoi(argv[1]));
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "No X display; run under xvfb-run.\n");
        return 2;
    }
    char home_template[] = "/tmp/tarn-bench-XXXXXX";
    const std::string home = mkdtemp(home_template);

    measure(display, argv[2], "Vornel Tarn", home); // first start creates the data folders
    std::vector<Sample> tarn, floor;
    for (int run = 0; run < runs; ++run) {
        tarn.push_back(measure(display, argv[2], "Vornel Tarn", home));
        floor.push_back(measure(display, argv[3], "Floor", home));
    }
    const Sample t = median(tarn);
    const Sample f = median(floor);
    std::printf(
        "start-up (median of %d)  tarn %.0f ms  floor %.0f ms  ratio %.2f (target <= 1.30)\n", runs,
        t.milliseconds, f.milliseconds, t.milliseconds / f.milliseconds);
    std::printf(
        "peak memory              tarn %.1f MiB  floor %.1f MiB  ratio %.2f (target <= 1.30)\n",
        t.peak_kib / 1024.0, f.peak_kib / 1024.0, double(t.peak_kib) / f.peak_kib);

    // One editor per user: a second start hands its file to the running one
    // and ends, which the floor's start-up time bounds as well.
    std::vector<Sample> second;
    const std::string handed = home + "/handed.py";
    std::ofstream(handed) << "print('handed over')\n";
    for (int run = 0; run < runs; ++run)
        second.push_back({measure_second_start(display, argv[2], home, handed), 0});
    const Sample h = median(second);
    std::printf("second start, handing over a file  tarn %.0f ms  floor %.0f ms  ratio %.2f "
                "(target <= 1.30)\n",
                h.milliseconds, f.milliseconds, h.milliseconds / f.milliseconds);

    const std::string session_home = home_with_twenty_files();
    measure(display, argv[2], "Vornel Tarn", session_home);
    std::vector<Sample> empty, twenty;
    for (int run = 0; run < runs; ++run) {
        empty.push_back(measure(display, argv[2], "Vornel Tarn", home, STARTED));
        twenty.push_back(measure(display, argv[2], "Vornel Tarn", session_home, STARTED));
    }
    const Sample e = median(empty);
    const Sample w = median(twenty);
    std::printf("start-up with 20 files   %.0f ms  empty session %.0f ms  ratio %.2f "
                "(target <= 1.25)\n",
                w.milliseconds, e.milliseconds, w.milliseconds / e.milliseconds);
    std::system(("rm -rf " + home + " " + session_home).c_str());
    XCloseDisplay(display);
    return 0;
}
