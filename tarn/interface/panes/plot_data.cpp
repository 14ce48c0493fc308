/*
 * Turns chunks of bytes into lines, lines such as "(1, 2.5)" into tuples of numbers, and tuples
 * into comma-separated rows. PlotterInput::feed keeps an unfinished line between calls;
 * parse_tuple_line then cuts a complete line into parts for parse_plot_number. A PlotValue holds a
 * double and, for whole numbers, also their digits, which capture_row writes unrounded, while
 * other values go through python_float_repr. Apart from PlotterInput, the functions keep no state.
 */
#include "interface/panes/plot_data.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tarn {

namespace {

// Accepts ASCII digits whatever the locale, and is well defined for negative char values, unlike
// std::isdigit.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads digits with single underscores between them from `position`; the
// digits without underscores, or nothing when there are none.
std::optional<QByteArray> read_digits(const QByteArray &text, int &position)
{
    // "1_000" gives "1000". A doubled, leading or trailing underscore stops the reading with
    // position on it, so the caller finds text left over and rejects the number.
    QByteArray digits;
    while (position < text.size()) {
        const char c = text.at(position);
        if (is_digit(c)) {
            digits += c;
            ++position;
        } else if (c == '_' && !digits.isEmpty() && position + 1 < text.size() &&
                   is_digit(text.at(position + 1))) {
            ++position;
        } else {
            break;
        }
    }
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

// The value of an unsigned decimal number: digits, an optional fraction and
// a decimal exponent. Out of the range of doubles it is infinite or zero.
double decimal_value(const QByteArray &whole, const QByteArray &fraction, long long exponent)
{
    // Empty parts become "0", so ".5" is read as "0.5e0". from_chars ignores the locale, and its
    // scientific format requires the exponent.
    const QByteArray text = (whole.isEmpty() ? QByteArray("0") : whole) + '.' +
                            (fraction.isEmpty() ? QByteArray("0") : fraction) + 'e' +
                            QByteArray::number(exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(),
                                              value, std::chars_format::scientific);
    // On a range error from_chars leaves value unset and does not tell too large from too small,
    // so the rest works that out.
    if (error != std::errc::result_out_of_range)
        return value;
    // The position of the first significant digit says which end was passed.
    long long magnitude = exponent;
    // Leading zeros do not count: "1e400" has magnitude 401 and becomes infinite, while
    // "0.001e-400" has -402 and becomes zero.
    int leading = 0;
    while (leading < whole.size() && whole.at(leading) == '0')
        ++leading;
    if (leading < whole.size()) {
        magnitude += whole.size() - leading;
    } else {
        int zeros = 0;
        while (zeros < fraction.size() && fraction.at(zeros) == '0')
            ++zeros;
        magnitude -= zeros;
    }
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// The last digit always stays, so "007" gives "7" and "000" gives "0".
QByteArray without_leading_zeros(const QByteArray &digits)
{
    int first = 0;
    while (first + 1 < digits.size() && digits.at(first) == '0')
        ++first;
    return digits.mid(first);
}

QByteArray trimmed(const QByteArray &text)
{
    int start = 0;
    int end = text.size();
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// NaN differs from itself, so two NaNs are matched explicitly. Comparing the digits keeps 1 apart
// from 1.0, and also tells apart large integers that round to the same double.
bool PlotValue::operator==(const PlotValue &other) const
{
    const bool same_value = value == other.value || (std::isnan(value) && std::isnan(other.value));
    return same_value && integer == other.integer;
}

// Expects text without surrounding blanks. It tries the named values, then a whole number, then a
// fraction with an exponent, and gives nothing unless the entire text is used up.
std::optional<PlotValue> parse_plot_number(const QByteArray &text)
{
    int position = 0;
    bool negative = false;
    if (position < text.size() && (text.at(position) == '+' || text.at(position) == '-')) {
        negative = text.at(position) == '-';
        ++position;
    }
    const double sign = negative ? -1.0 : 1.0;
    const QByteArray rest = text.mid(position).toLower();
    if (rest == "inf" || rest == "infinity")
        return PlotValue{sign * std::numeric_limits<double>::infinity(), {}};
    if (rest == "nan")
        return PlotValue{std::numeric_limits<double>::quiet_NaN(), {}};

    const std::optional<QByteArray> whole = read_digits(text, position);
    if (whole && position == text.size()) {
        // The digits are kept because a double is exact only up to 2^53. "-007" gives -7 with
        // "-7"; "-0" keeps its sign in the double but has the digits "0".
        const QByteArray digits = without_leading_zeros(*whole);
        const bool zero = digits == "0";
        return PlotValue{sign * decimal_value(digits, {}, 0),
                         (negative && !zero ? QByteArray("-") : QByteArray()) + digits};
    }
    std::optional<QByteArray> fraction;
    if (position < text.size() && text.at(position) == '.') {
        ++position;
        fraction = read_digits(text, position);
    }
    // One side of the point is enough, as in "5." or ".5"; a lone "." is refused.
    if (!whole && !fraction)
        return std::nullopt;
    long long exponent = 0;
    if (position < text.size() && (text.at(position) == 'e' || text.at(position) == 'E')) {
        ++position;
        bool negative_exponent = false;
        if (position < text.size() && (text.at(position) == '+' || text.at(position) == '-')) {
            negative_exponent = text.at(position) == '-';
            ++position;
        }
        // "1e" and "1e+" are refused for lack of digits. The cap in the loop below also keeps the
        // multiplication by ten from overflowing, however many digits follow.
        const std::optional<QByteArray> exponent_digits = read_digits(text, position);
        if (!exponent_digits)
            return std::nullopt;
        // Beyond this any non-zero value is infinite or zero as a double.
        for (const char digit : *exponent_digits)
            exponent = std::min<long long>(exponent * 10 + (digit - '0'), 100000000);
        if (negative_exponent)
            exponent = -exponent;
    }
    if (position != text.size())
        return std::nullopt;
    return PlotValue{sign * decimal_value(whole.value_or(QByteArray()),
                                          fraction.value_or(QByteArray()), exponent),
                     {}};
}

// Parts that are not numbers are dropped without refusing the line: "(1, abc, 3)" gives two values
// and "(1,)" gives one. Without a single number, as in "()", there is no tuple.
std::optional<PlotTuple> parse_tuple_line(const QByteArray &line)
{
    if (line.size() < 2 || !line.startsWith('(') || !line.endsWith(')'))
        return std::nullopt;
    PlotTuple tuple;
    for (const QByteArray &part : line.mid(1, line.size() - 2).split(','))
        if (const std::optional<PlotValue> number = parse_plot_number(trimmed(part)))
            tuple.push_back(*number);
    if (tuple.empty())
        return std::nullopt;
    return tuple;
}

QByteArray python_float_repr(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // which fit easily here. The sign is left out and added later from signbit, so negative zero
    // gives "-0.0".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value),
                                      std::chars_format::scientific);
    const QByteArray scientific(buffer, int(result.ptr - buffer));
    const int e_at = scientific.indexOf('e');
    const QByteArray digits = QByteArray(scientific.left(e_at)).replace(".", "");
    const int exponent = scientific.mid(e_at + 1).toInt();
    const QByteArray sign = std::signbit(value) ? "-" : "";
    // 0.0001 has exponent -4 and stays in plain notation, while 0.00001 becomes "1e-05" and 1e16
    // becomes "1e+16", with at least two exponent digits.
    if (exponent < -4 || exponent >= 16) {
        QByteArray mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += '.' + digits.mid(1);
        const QByteArray exponent_digits = QByteArray::number(std::abs(exponent));
        return sign + mantissa + 'e' + (exponent < 0 ? '-' : '+') +
               (exponent_digits.size() < 2 ? "0" + exponent_digits : exponent_digits);
    }
    // The number of digits before the decimal point. 0.0025 has digits "25" and point -2, giving
    // "0." with two zeros and "25"; 1500 has "15" and point 4, giving "1500.0"; 12.5 has "125" and
    // point 2.
    const int point = exponent + 1;
    if (point <= 0)
        return sign + "0." + QByteArray(-point, '0') + digits;
    if (point >= digits.size())
        return sign + digits + QByteArray(point - digits.size(), '0') + ".0";
    return sign + digits.left(point) + '.' + digits.mid(point);
}

QByteArray capture_row(const PlotTuple &tuple)
{
    QByteArray row;
    for (const PlotValue &number : tuple) {
        if (!row.isEmpty())
            row += ',';
        row += number.integer.isEmpty() ? python_float_repr(number.value) : number.integer;
    }
    return row + "\r\n";
}

QList<QByteArray> PlotterInput::feed(const QByteArray &chunk)
{
    input_buffer += chunk;
    // Done on the joined buffer, so a "\r" that ends one chunk still pairs with the "\n" that
    // starts the next.
    input_buffer.replace("\r\n", "\n");
    QList<QByteArray> lines = input_buffer.split('\n');
    // The last piece has no line end yet and waits for the next chunk; it is empty when the data
    // ended in a newline. After "(1)\n(2" the line "(1)" is returned and "(2" is kept.
    input_buffer = lines.takeLast();
    // The first line completed after an overflow is only the tail of the discarded one. This comes
    // before the length check, because the same chunk may end that line and begin another that is
    // too long.
    if (m_dropping_line && !lines.isEmpty()) {
        lines.removeFirst();
        m_dropping_line = false;
    }
    if (input_buffer.size() > MAX_LINE_LENGTH) {
        input_buffer.clear();
        m_dropping_line = true;
    }
    return lines;
}

} // namespace tarn
