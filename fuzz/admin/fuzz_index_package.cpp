// A package description of the micropython-lib index: any bytes give files
// whose paths stay below the library folder, or a ParseError.

#include "contrib/board_error.h"
#include "logic/board_libraries.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    try {
        const tarn::IndexPackage package = tarn::parse_index_package(json);
        for (const auto &file : package.files) {
            if (file.first.contains(QLatin1String("..")) && file.first.split('/').contains(".."))
                std::abort();
            if (file.first.startsWith('/') || file.second.contains('/'))
                std::abort();
        }
    } catch (const tarn::ParseError &) {
    }
    return 0;
}
