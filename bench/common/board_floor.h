#pragma once

// The floor of an exchange with the virtual board: how long the protocol itself makes it last
// on the simulator's 115200-baud line, whatever the host does. Shared by the benchmarks of the
// board protocol and of the board mode.

#include "contrib/port.h"
#include "contrib/serial_port.h"
#include "vboard/virtual_board.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace bench {

// The simulator's line and board timing, read from its own model.
struct BoardTiming
{
    double byte_ms = 0;
    double turnaround_ms = 0;
    double soft_reboot_ms = 0;
    // machine.reset() until MicroPython starts again
    double reset_ms = 0;

    static std::optional<BoardTiming> from_simulator();
};

// Passes everything on to the port it wraps and tallies what sets the exchange's floor:
// - the pauses: 10 ms after each slice of a command, each of raw mode's Ctrl-C and each line
//   of a reset, and 200 ms for each execute (given to floor_ms);
// - the board's turnaround before it answers a Ctrl-D, and its soft reboots and resets;
// - the bytes the host must wait for: the Ctrl-D, Ctrl-A or Ctrl-C it sends last and every
//   byte that answers it. The bytes of a slice travel during its pause and add nothing.
class FloorMeter : public tarn::Port
{
public:
    explicit FloorMeter(tarn::Port &inner);
    explicit FloorMeter(std::unique_ptr<tarn::Port> inner);

    void write(const QByteArray &data) override;
    void flush() override;
    bool wait_for_ready_read(int msecs) override;
    QByteArray read_all() override;

    // Starts a new tally.
    void restart();
    double floor_ms(const BoardTiming &timing, int executes) const;

    int pauses = 0;
    int answers = 0;
    int soft_reboots = 0;
    int resets = 0;
    qint64 waited_bytes = 0;

private:
    void tally_answer(const QByteArray &data);

    std::unique_ptr<tarn::Port> m_owned;
    tarn::Port &m_inner;
    bool m_waiting = false;
    // Bytes that came before the host began to wait, handed on with the next read.
    QByteArray m_earlier;
    QByteArray m_answer;
};

// What the simulator, umockdev, Qt and the machine's load add to an exchange beyond its
// floor, without any of the code under test: commands of one and of three slices, each slice
// and its pause written and the answer read with nothing but QSerialPort, in raw mode. An
// exchange costs `per_exchange_ms` plus `per_slice_ms` for each slice.
struct Harness
{
    double per_exchange_ms = 0;
    double per_slice_ms = 0;

    // The floor of what `meter` tallied with the harness's share added.
    double floor_ms(const FloorMeter &meter, const BoardTiming &timing, int executes) const;
};

// Measures the harness on `port`, whose board waits at its prompt.
Harness measure_harness(tarn::SerialPort &port, const BoardTiming &timing);

// Reads the simulator's timing and starts `board` with `files` files: its boot.py and the rest
// in folders of ten. Says why on standard error when either fails.
std::optional<BoardTiming> start_board(tarn::VirtualBoard &board, int files = 1);

// Program text of `size` bytes, as the editor mostly writes.
QByteArray program_text(int size);

// Reads until the line has been quiet for a while: the end of an answer or a program's output.
void drain(tarn::Port &port);

// The number of rounds from the command line: 3 by default.
int rounds(int argc, char *argv[]);

double median(std::vector<double> values);

} // namespace bench
