// The board's printed WLAN scan: any bytes give a list of names, one per
// parenthesised stretch, none holding a quote or a backslash.

#include "logic/board_wifi.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray printed(reinterpret_cast<const char *>(data), int(size));
    const QStringList names = tarn::parse_ssids(printed);
    if (names.size() > QString::fromUtf8(printed).count('('))
        std::abort();
    for (const QString &name : names) {
        if (name.contains('\'') || name.contains('\\'))
            std::abort();
    }
    return 0;
}
