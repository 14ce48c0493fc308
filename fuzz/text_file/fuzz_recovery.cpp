// The recovery copies' files, read at start-up: any bytes either parse or
// are refused, and a parsed copy is written and read back unchanged.

#include "logic/recovery.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const std::optional<tarn::RecoveryCopy> copy = tarn::parse_recovery_file(bytes);
    if (!copy)
        return 0;
    const std::optional<tarn::RecoveryCopy> again =
        tarn::parse_recovery_file(tarn::recovery_file(*copy));
    if (!again || again->path != copy->path || again->newline != copy->newline ||
        again->line != copy->line || again->index != copy->index ||
        again->position != copy->position || again->document != copy->document)
        abort();
    return 0;
}
