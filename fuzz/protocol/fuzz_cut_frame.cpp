// Cuts any answer the board could send into output and error output.
#include "contrib/board_error.h"
#include "contrib/vornelfs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        const tarn::vornelfs::Result result = tarn::vornelfs::cut_frame(answer);
        // Both parts come from inside the frame, without the frame's own bytes.
        if (result.first.size() + result.second.size() + 5 > answer.size() ||
            result.first.contains('\x04')) {
            __builtin_trap();
        }
    } catch (const tarn::FormatError &) {
    }
    return 0;
}
