/*
 * Puts a lower bound on the time of an exchange with the virtual board. A FloorMeter stands
 * between the host code and a port: write() sorts each write into awaited, paused or free, and
 * read_all() tallies what arrives while the last write awaits an answer. floor_ms() prices those
 * counts with the BoardTiming read from the simulator. measure_harness() times exchanges on the
 * bare device, and Harness adds that cost per answer and per pause. A meter used for a second
 * exchange needs restart() first, or the tallies add up.
 */
#include "board_floor.h"

#include "contrib/vornelfs.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

namespace {

constexpr double SLICE_PAUSE_MS = 10;
constexpr int SLICE_SIZE = 32;
constexpr double EXECUTE_PAUSES_MS = 2 * 100;

const QByteArray SOFT_REBOOT_NOTICE = QByteArrayLiteral("soft reboot\r\n");
// The ROM's first lines after a reset name its cause.
const QByteArray RESET_NOTICE = QByteArrayLiteral("\r\nrst:");

// The writes after which the host waits for the board's answer.
bool awaits_answer(const QByteArray &data)
{
    // Whole writes are compared, so a control byte inside a longer write does not match, and
    // "\r\x01" is awaited while a bare "\x01" is not.
    return data == "\x04" || data == "\r\x01" || data == "\x03";
}

// Ctrl-B and a bare Ctrl-A go out with no pause after them.
bool is_paused(const QByteArray &data)
{
    return data != "\x02" && data != "\x01";
}

// The cost of an exchange of `slices` command slices beyond its floor.
double bare_overhead_ms(QSerialPort &device, const BoardTiming &timing, int slices)
{
    // The length is 32 * (slices - 1) + 3 bytes, so the last slice is a short one: 3 bytes for one
    // slice, 67 for three (32 + 32 + 3).
    const QByteArray command = "x=" + QByteArray((slices - 1) * SLICE_SIZE + 1, '1');
    const QByteArray answer("OK\x04\x04>");
    const double floor =
        slices * SLICE_PAUSE_MS + timing.turnaround_ms + (1 + answer.size()) * timing.byte_ms;
    std::vector<double> overheads;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int start = 0; start < command.size(); start += SLICE_SIZE) {
            // The deadline is taken before the write, so the time spent writing is part of the 10
            // ms and not added to it.
            const auto resume =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(int(SLICE_PAUSE_MS));
            device.write(command.mid(start, SLICE_SIZE));
            device.flush();
            std::this_thread::sleep_until(resume);
        }
        device.write("\x04");
        device.flush();
        QByteArray received;
        while (!received.contains("\x04>") && device.waitForReadyRead(5000))
            received += device.readAll();
        overheads.push_back(elapsed.nsecsElapsed() / 1e6 - floor);
    }
    return median(overheads);
}

} // namespace

std::optional<BoardTiming> BoardTiming::from_simulator()
{
    QProcess python;
    python.setWorkingDirectory(TARN_SOURCE_DIR "/tests/vboard");
    python.start("/usr/bin/python3",
                 {"-c", "from vornelsim.timing import Timing; t = Timing.realistic(); "
                        "print(t.byte_s, t.turnaround_s, t.soft_reboot_s, "
                        "t.reset_rom_s + t.reset_boot_s)"});
    if (!python.waitForFinished(10000) || python.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> values = python.readAllStandardOutput().trimmed().split(' ');
    if (values.size() != 4)
        return std::nullopt;
    return BoardTiming{values[0].toDouble() * 1000, values[1].toDouble() * 1000,
                       values[2].toDouble() * 1000, values[3].toDouble() * 1000};
}

FloorMeter::FloorMeter(tarn::Port &inner) : m_inner(inner) {}

// m_owned is declared before m_inner and so is initialised first; with the order swapped, m_inner
// would be bound through a null pointer.
FloorMeter::FloorMeter(std::unique_ptr<tarn::Port> inner)
    : m_owned(std::move(inner)), m_inner(*m_owned)
{
}

void FloorMeter::restart()
{
    // m_earlier is kept, as its bytes still have to reach the reader; m_answer is cleared by the
    // next awaited write.
    pauses = answers = soft_reboots = resets = 0;
    waited_bytes = 0;
    m_waiting = false;
}

void FloorMeter::write(const QByteArray &data)
{
    m_waiting = awaits_answer(data);
    if (m_waiting) {
        // bytes that came during the pause before are not waited for
        while (m_inner.wait_for_ready_read(0))
            m_earlier += m_inner.read_all();
        waited_bytes += data.size();
        // Only Ctrl-D is charged a turnaround; the other awaited writes cost just their bytes and
        // those of the answer.
        answers += data == "\x04" ? 1 : 0;
        m_answer.clear();
    } else if (is_paused(data)) {
        pauses += 1;
    }
    m_inner.write(data);
}

void FloorMeter::flush()
{
    m_inner.flush();
}

bool FloorMeter::wait_for_ready_read(int msecs)
{
    // Bytes set aside by write() have already left the inner port, so waiting there for them could
    // run into the timeout.
    return !m_earlier.isEmpty() || m_inner.wait_for_ready_read(msecs);
}

QByteArray FloorMeter::read_all()
{
    const QByteArray data = m_inner.read_all();
    if (m_waiting)
        tally_answer(data);
    // The earlier bytes go first to keep the order of arrival, and stay out of the tally.
    return std::exchange(m_earlier, {}) + data;
}

void FloorMeter::tally_answer(const QByteArray &data)
{
    waited_bytes += data.size();
    // Looking before and after the append counts a notice split over two reads, such as "soft re"
    // and "boot\r\n", once. An answer adds at most one soft reboot and one reset.
    const bool rebooting = m_answer.contains(SOFT_REBOOT_NOTICE);
    const bool resetting = m_answer.contains(RESET_NOTICE);
    m_answer += data;
    soft_reboots += !rebooting && m_answer.contains(SOFT_REBOOT_NOTICE) ? 1 : 0;
    resets += !resetting && m_answer.contains(RESET_NOTICE) ? 1 : 0;
}

double FloorMeter::floor_ms(const BoardTiming &timing, int executes) const
{
    return pauses * SLICE_PAUSE_MS + executes * EXECUTE_PAUSES_MS + answers * timing.turnaround_ms +
           soft_reboots * timing.soft_reboot_ms + resets * timing.reset_ms +
           waited_bytes * timing.byte_ms;
}

double Harness::floor_ms(const FloorMeter &meter, const BoardTiming &timing, int executes) const
{
    return meter.floor_ms(timing, executes) + meter.answers * per_exchange_ms +
           meter.pauses * per_slice_ms;
}

Harness measure_harness(tarn::SerialPort &port, const BoardTiming &timing)
{
    // The timed commands end on raw mode's "\x04>", so the board must be in raw mode first.
    tarn::vornelfs::raw_on(port);
    const double one = bare_overhead_ms(port.device(), timing, 1);
    const double three = bare_overhead_ms(port.device(), timing, 3);
    tarn::vornelfs::raw_off(port);
    // One slice costs e + s and three cost e + 3s: with 5 ms and 9 ms, s is 2 and e is 3. Noise
    // can push either below zero, hence the clamps.
    const double per_slice = std::max(0.0, (three - one) / 2);
    return {std::max(0.0, one - per_slice), per_slice};
}

std::optional<BoardTiming> start_board(tarn::VirtualBoard &board, int files)
{
    const auto timing = BoardTiming::from_simulator();
    if (!timing) {
        std::fprintf(stderr, "cannot read the simulator's timing constants\n");
        return std::nullopt;
    }
    if (!board.start()) {
        std::fprintf(stderr, "the virtual board did not start: %s\n", qPrintable(board.error()));
        return std::nullopt;
    }
    for (int number = 0; number < files - 1; ++number)
        board.write_board_file(QString("d%1/f%2.py").arg(number / 10).arg(number), "x = 1\n");
    return timing;
}

QByteArray program_text(int size)
{
    QByteArray text;
    for (int line = 0; text.size() < size; ++line) {
        text += QByteArray("value_") + QByteArray::number(line) + " = " +
                QByteArray::number(line * 7919 % 1000) + "  # it's \"line\" " +
                QByteArray::number(line) + "\n";
    }
    // The cut gives the exact size and may fall in the middle of a line.
    return text.left(size);
}

void drain(tarn::Port &port)
{
    // Returns only after 300 ms without a byte, so a program that keeps printing at shorter
    // intervals holds it here.
    while (port.wait_for_ready_read(300))
        port.read_all();
}

int rounds(int argc, char *argv[])
{
    // atoi gives 0 for text that is not a number, which becomes one round.
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
}

double median(std::vector<double> values)
{
    // `values` is a copy, so the caller's order is kept. It must not be empty; an even count gives
    // the upper middle value, the 11th smallest of 20.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
