// Parses anything as the board's one-exchange file listing.
#include "contrib/board_error.h"
#include "contrib/transfer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        for (const tarn::transfer::Entry &entry : tarn::transfer::parse_tree_listing(output)) {
            // A listing may be refused with ParseError, but one that parses must hold to this:
            // each path starts with "./" and no size is negative. A listing without entries
            // passes.
            if (!entry.path.startsWith(QLatin1String("./")) || entry.size < 0) {
                __builtin_trap();
            }
        }
    } catch (const tarn::ParseError &) {
    }
    return 0;
}
