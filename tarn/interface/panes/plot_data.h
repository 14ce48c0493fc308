#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <vector>

namespace tarn {

// One number of a tuple that the board printed: its value for the chart and,
// for a whole number, all its digits for the capture file (the value may
// have lost some beyond 53 bits).
struct PlotValue
{
    double value = 0;
    QByteArray integer;

    bool operator==(const PlotValue &other) const;
};

using PlotTuple = std::vector<PlotValue>;

// Reads a number as Python's int() and then float() would: decimal digits
// with single underscores between them, an optional sign, a fraction and an
// exponent, or inf, infinity and nan in any case.
std::optional<PlotValue> parse_plot_number(const QByteArray &text);

// The numbers of a line such as "(12, -3, 0.5)"; parts that are not numbers
// are skipped. Nothing when the line is not a tuple or holds no number.
std::optional<PlotTuple> parse_tuple_line(const QByteArray &line);

// A double as Python's repr writes it: the shortest form that reads back the
// same, with a decimal point or an exponent ("2.0", "1e-05", "1.5e+16").
QByteArray python_float_repr(double value);

// One row of the capture file: the values joined by commas, ended by CR LF.
QByteArray capture_row(const PlotTuple &tuple);

// Cuts the board's byte stream into lines; a line is complete once its LF
// has come, and CR LF counts as LF even when split between chunks.
class PlotterInput
{
public:
    // The longest unfinished line kept: a board that never ends its lines
    // must not fill the memory. A longer line is dropped up to its LF.
    static constexpr int MAX_LINE_LENGTH = 4096;

    // The unfinished last line.
    QByteArray input_buffer;

    QList<QByteArray> feed(const QByteArray &chunk);

private:
    bool m_dropping_line = false;
};

} // namespace tarn
