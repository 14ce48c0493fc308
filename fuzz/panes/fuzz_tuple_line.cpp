// Reads anything as plotter input: lines cut from arbitrary reads, the tuple grammar, and the
// capture form of every number, which must read back as the same number.
#include "interface/panes/plot_data.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int chunk = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<int>(size - 1));
    tarn::PlotterInput input;
    for (int offset = 0; offset < bytes.size(); offset += chunk) {
        for (const QByteArray &line : input.feed(bytes.mid(offset, chunk))) {
            const auto tuple = tarn::parse_tuple_line(line);
            if (!tuple)
                continue;
            const QByteArray row = tarn::capture_row(*tuple);
            const QList<QByteArray> written = row.left(row.size() - 2).split(',');
            if (written.size() != int(tuple->size()))
                std::abort();
            for (std::size_t index = 0; index < tuple->size(); ++index) {
                const auto again = tarn::parse_plot_number(written.at(int(index)));
                if (!again || !(*again == (*tuple)[index]))
                    std::abort();
            }
        }
        if (input.input_buffer.size() > tarn::PlotterInput::MAX_LINE_LENGTH)
            std::abort();
    }
    tarn::parse_plot_number(bytes);
    return 0;
}
