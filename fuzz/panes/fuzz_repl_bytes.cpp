// Draws anything the board could send in the REPL pane, cut into reads of a size taken from
// the first byte, then the rest of the input once more in one read.
#include "../offscreen_application.h"
#include "interface/panes/repl_pane.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::offscreen_application();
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
