// Parses anything as a printed MicroPython value, and as the typed shapes
// the file operations read.
#include "contrib/board_error.h"
#include "contrib/literal.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray printed(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        tarn::parse_literal(printed);
    } catch (const tarn::ParseError &) {
    }
    try {
        tarn::parse_string_list(printed);
    } catch (const tarn::ParseError &) {
    }
    try {
        tarn::parse_int_tuple(printed);
    } catch (const tarn::ParseError &) {
    }
    return 0;
}
