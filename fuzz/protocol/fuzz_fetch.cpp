// Decodes anything as a fetched file's escaped stream, and checks that the
// escaping of any content decodes back to it.
#include "contrib/board_error.h"
#include "contrib/transfer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        tarn::transfer::decode_fetch(bytes);
    } catch (const tarn::ParseError &) {
    }
    const QByteArray sent =
        QByteArray::number(bytes.size()) + "\r\n" + tarn::transfer::escape(bytes);
    if (tarn::transfer::decode_fetch(sent) != bytes) {
        __builtin_trap();
    }
    return 0;
}
