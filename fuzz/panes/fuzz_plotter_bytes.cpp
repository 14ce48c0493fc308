// Feeds anything the board could send to the plotter pane, in reads of a size taken from the
// first byte: lines, tuples, ranges and redraws.
#include "../offscreen_application.h"
#include "interface/panes/plotter_pane.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::offscreen_application();
    if (size == 0)
        return 0;
    const int chunk = 1 + data[0] * 5;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<int>(size - 1));
    tarn::PlotterPane pane;
    for (int offset = 0; offset < bytes.size(); offset += chunk)
        pane.process_bytes(bytes.mid(offset, chunk));
    if (!std::isfinite(pane.max_y) || pane.max_y < 1)
        std::abort();
    if (!pane.raw_data.empty() && pane.series.size() != pane.raw_data.back().size())
        std::abort();
    return 0;
}
