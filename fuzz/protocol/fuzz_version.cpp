// Reads anything as the board's printed os.uname().
#include "contrib/board_error.h"
#include "contrib/literal.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray printed(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // The parsed value is dropped. ParseError counts as a proper refusal, while an exception of
    // another type escapes and stops the fuzzer.
    try {
        tarn::parse_named_tuple(printed);
    } catch (const tarn::ParseError &) {
    }
    return 0;
}
