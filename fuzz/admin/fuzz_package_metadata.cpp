// Package metadata files written by pip (or by anyone): the RECORD table and
// the name line must be read without crashing, whatever the bytes.

#include "error.h"
#include "logic/package_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    for (const QString &path : tarn::record_paths(content)) {
        if (path.isEmpty())
            std::abort();
    }
    try {
        const QString name = tarn::metadata_name(content);
        if (name.contains('\n'))
            std::abort();
    } catch (const tarn::Error &) {
    }
    return 0;
}
