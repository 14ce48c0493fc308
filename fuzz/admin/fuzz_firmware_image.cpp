// The head of a chosen firmware file: any bytes get a verdict, and only an
// image that starts with the ESP32 magic byte passes as an application.

#include "logic/firmware_image.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char *>(data), int(size));
    if (tarn::firmware_image_kind(head) == tarn::FirmwareImage::Application &&
        static_cast<unsigned char>(head.at(0)) != 0xE9)
        std::abort();
    return 0;
}
