// Shortens any error output into one line of printable text.
#include "contrib/devicefs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray error_output(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString text = tarn::devicefs::clean_error(error_output);
    if (text.isEmpty() || text.size() > 200 || text.contains('\n') || text.contains('\r')) {
        __builtin_trap();
    }
    return 0;
}
