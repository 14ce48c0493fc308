// The board's printed WLAN scan: any bytes give named networks, each once,
// or a ParseError.

#include "contrib/board_error.h"
#include "logic/board_wifi.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray printed(reinterpret_cast<const char *>(data), int(size));
    try {
        const QVector<tarn::ScannedNetwork> networks = tarn::parse_ssids(printed);
        for (int i = 0; i < networks.size(); ++i) {
            if (networks[i].ssid.isEmpty())
                std::abort();
            for (int j = 0; j < i; ++j) {
                if (networks[j].ssid == networks[i].ssid)
                    std::abort();
            }
        }
    } catch (const tarn::ParseError &) {
    }
    return 0;
}
