// Feeds anything the board could send to the plotter pane, in reads of a size taken from the
// first byte: lines, tuples, ranges and redraws.
#include "interface/panes/plotter_pane.h"

#include <QApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_plotter_bytes";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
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
