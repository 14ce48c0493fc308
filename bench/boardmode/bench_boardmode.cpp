// Flash of a 4 KB program, and a Files copy of 32 KB to the board and back, against the
// virtual board with its line-rate model, each beside the protocol's floor for the same
// exchange: the pauses the protocol mandates, every byte that crossed the line at 115200
// baud (8N1), and the board's own turnaround, soft-reboot and reset times.
//
// Flash runs the steps of the board mode's Flash on one link (the slot dialog left out);
// the copies run through the file pane's worker on its thread, request to answer.
//
// bench_boardmode

#include "contrib/port.h"
#include "contrib/serial_port.h"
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
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The virtual board's realistic timing model (tests/vboard/vornelsim/timing.py).
constexpr double BYTE_MS = 10.0 / 115200.0 * 1000.0;
constexpr double TURNAROUND_MS = 2;
constexpr double SOFT_REBOOT_MS = 60;
constexpr double RESET_MS = 50 + 900;

// The protocol's pauses: 10 ms after each slice of at most 32 bytes of a command; 10 ms after
// each of raw mode's three interrupts; 100 ms after entering raw mode and before leaving it.
constexpr double SLICE_PAUSE_MS = 10;
constexpr int SLICE_SIZE = 32;
constexpr double RAW_MODE_PAUSES_MS = 3 * 10 + 100 + 100;
// The reset: 10 ms after each of its two command lines.
constexpr double RESET_PAUSES_MS = 2 * 10;

// Counts the bytes each way of the port it wraps, and when the last one came in.
class CountingPort : public tarn::Port
{
public:
    explicit CountingPort(std::unique_ptr<tarn::Port> inner) : m_inner(std::move(inner)) {}

    std::atomic<qint64> sent{0};
    std::atomic<qint64> received{0};
    // Nanoseconds on `clock` of the last read that brought bytes.
    std::atomic<qint64> last_read_ns{0};
    QElapsedTimer clock;

    void restart()
    {
        sent = 0;
        received = 0;
        clock.start();
    }

    void write(const QByteArray &data) override
    {
        sent += data.size();
        m_inner->write(data);
    }
    void flush() override { m_inner->flush(); }
    bool wait_for_ready_read(int msecs) override { return m_inner->wait_for_ready_read(msecs); }
    QByteArray read_all() override
    {
        QByteArray data = m_inner->read_all();
        received += data.size();
        if (!data.isEmpty())
            last_read_ns = clock.nsecsElapsed();
        return data;
    }

private:
    std::unique_ptr<tarn::Port> m_inner;
};

// The pauses of one execute of `commands`, as the protocol spaces them.
double execute_pauses_ms(const QStringList &commands)
{
    double pauses = RAW_MODE_PAUSES_MS;
    for (const QString &command : commands)
        pauses += std::ceil(command.toUtf8().size() / double(SLICE_SIZE)) * SLICE_PAUSE_MS;
    return pauses;
}

// The board's waits of one execute: the soft reboot of raw mode and a turnaround per command.
double execute_board_ms(const QStringList &commands)
{
    return SOFT_REBOOT_MS + commands.size() * TURNAROUND_MS;
}

// The commands that writing `content` to `target` sends, as the protocol builds them.
QStringList put_commands(const QByteArray &content, const QString &target)
{
    QStringList commands{"fd = open(" + tarn::vornelfs::string_literal(target) + ", 'wb')",
                         "f = fd.write"};
    for (int start = 0; start < content.size(); start += 64)
        commands << "f(" +
                        QString::fromLatin1(tarn::vornelfs::bytes_literal(content.mid(start, 64))) +
                        ")";
    commands << "fd.close()";
    return commands;
}

// The fetch's commands; only their sizes matter here (its two commands of several lines
// are 243 and 60 bytes long).
QStringList get_commands(const QString &path)
{
    return {QString(243, 'x'), "f = open(" + tarn::vornelfs::string_literal(path) + ", 'rb')",
            "r = f.read",      "result = True",
            QString(60, 'x'),  "f.close()"};
}

QByteArray program(int size)
{
    QByteArray text;
    for (int line = 0; text.size() < size; ++line)
        text += "pixel(" + QByteArray::number(line % 16) + ", 'it''s', \"red\")  # step " +
                QByteArray::number(line) + "\n";
    return text.left(size - 1) + "\n";
}

struct Figure
{
    double host_ms;
    double floor_ms;
    qint64 bytes;
    // From the board's last byte to the end of the operation: the host's own share at the end.
    double after_last_byte_ms;
};

Figure figure(double host_ms, double floor_ms, const CountingPort &port)
{
    return {host_ms, floor_ms, port.sent + port.received, host_ms - port.last_read_ns / 1e6};
}

void report(const char *what, const Figure &figure)
{
    std::printf("%-34s host %8.1f ms, floor %8.1f ms (%lld bytes on the line): %.3f x floor "
                "(target at most 1.05); done %.1f ms after the board's last byte\n",
                what, figure.host_ms, figure.floor_ms, static_cast<long long>(figure.bytes),
                figure.host_ms / figure.floor_ms, figure.after_last_byte_ms);
}

Figure flash(tarn::VirtualBoard &board, const QString &folder)
{
    auto serial = std::make_unique<tarn::SerialPort>();
    serial->open(board.port_path());
    CountingPort link(std::move(serial));
    // The board is still booting after the plug: wait for its prompt first.
    tarn::VornelMode::interrupt_to_prompt(link);

    const QString text = QString::fromUtf8(program(4096));
    const QString copy = folder + "/usr5.py";
    const QStringList select_slot{"import machine", "machine.nvs_setint(\"lastSelected\", 5)"};
    QElapsedTimer timer;
    timer.start();
    link.restart();
    tarn::save_and_encode(text, copy, "\n");
    tarn::VornelMode::reboot_and_prompt(link);
    tarn::vornelfs::put(copy, "usr/usr5.py", link);
    tarn::vornelfs::execute(select_slot, link);
    tarn::VornelMode::reboot(link);
    const double host_ms = timer.nsecsElapsed() / 1e6;

    QFile saved(copy);
    saved.open(QIODevice::ReadOnly);
    const QStringList upload = put_commands(saved.readAll(), "usr/usr5.py");
    const double pauses =
        2 * RESET_PAUSES_MS + execute_pauses_ms(upload) + execute_pauses_ms(select_slot);
    const double board_ms =
        2 * RESET_MS + 2 * TURNAROUND_MS + execute_board_ms(upload) + execute_board_ms(select_slot);
    return figure(host_ms, pauses + board_ms + (link.sent + link.received) * BYTE_MS, link);
}

// Runs `request` on the worker and waits for `answer`.
template <typename Signal>
double worker_ms(tarn::FileManager *manager, CountingPort &port, Signal answer,
                 const std::function<void()> &request)
{
    QEventLoop loop;
    QObject::connect(manager, answer, &loop, &QEventLoop::quit);
    QObject::connect(manager, &tarn::FileManager::on_put_fail, &loop, [&loop] { loop.exit(1); });
    QObject::connect(manager, &tarn::FileManager::on_get_fail, &loop, [&loop] { loop.exit(1); });
    QObject::connect(manager, &tarn::FileManager::on_list_fail, &loop, [&loop] { loop.exit(1); });
    QElapsedTimer timer;
    timer.start();
    port.restart();
    request();
    const int failed = loop.exec();
    return failed ? -1 : timer.nsecsElapsed() / 1e6;
}

std::pair<Figure, Figure> files_copies(tarn::VirtualBoard &board, const QString &folder)
{
    const QByteArray content = program(32 * 1024);
    const QString local = folder + "/copy.py";
    QFile file(local);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();

    CountingPort *counting = nullptr;
    auto opener = [&counting](const QString &path) -> std::unique_ptr<tarn::Port> {
        auto port = std::make_unique<CountingPort>(tarn::open_worker_port(path));
        counting = port.get();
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

    const double put_ms = worker_ms(manager, *counting, &tarn::FileManager::on_put_file, [&] {
        QMetaObject::invokeMethod(manager, [=] { manager->put(local, QString()); });
    });
    const QStringList upload = put_commands(content, "/copy.py");
    const Figure to_board = figure(put_ms,
                                   execute_pauses_ms(upload) + execute_board_ms(upload) +
                                       (counting->sent + counting->received) * BYTE_MS,
                                   *counting);

    const QString fetched = folder + "/fetched.py";
    const double get_ms = worker_ms(manager, *counting, &tarn::FileManager::on_get_file, [&] {
        QMetaObject::invokeMethod(manager, [=] { manager->get("/copy.py", fetched); });
    });
    const QStringList fetch = get_commands("/copy.py");
    const Figure from_board = figure(get_ms,
                                     execute_pauses_ms(fetch) + execute_board_ms(fetch) +
                                         (counting->sent + counting->received) * BYTE_MS,
                                     *counting);
    QFile back(fetched);
    back.open(QIODevice::ReadOnly);
    if (back.readAll() != content)
        std::printf("the fetched copy differs from the original\n");
    return {to_board, from_board};
}

} // namespace

int main(int argc, char *argv[])
{
    tarn::ensure_umockdev_preload(argv);
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    tarn::VirtualBoard board;
    if (!board.start()) {
        std::printf("the virtual board did not start: %s\n", qPrintable(board.error()));
        return 1;
    }
    const Figure flashed = flash(board, folder.path());
    report("Flash of a 4 KB program", flashed);
    const auto [to_board, from_board] = files_copies(board, folder.path());
    if (to_board.host_ms <= 0 || from_board.host_ms <= 0) {
        std::printf("a Files copy failed\n");
        return 1;
    }
    report("Files copy of 32 KB to the board", to_board);
    report("Files copy of 32 KB from the board", from_board);
    return 0;
}
