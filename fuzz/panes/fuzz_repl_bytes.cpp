// Draws anything the board could send in the REPL pane, cut into reads of a size taken from
// the first byte, then the rest of the input once more in one read.
#include "interface/panes/repl_pane.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_repl_bytes";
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
    const int chunk = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<int>(size - 1));
    tarn::VornelREPLPane pane(nullptr);
    for (int offset = 0; offset < bytes.size(); offset += chunk)
        pane.process_bytes(bytes.mid(offset, chunk));
    pane.process_bytes(bytes);
    // An unfinished escape sequence is held back only up to its limit.
    if (pane.prev_data.size() > 2 + 256 || pane.utf8data.size() > 3)
        std::abort();
    return 0;
}
