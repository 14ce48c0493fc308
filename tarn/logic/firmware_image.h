#pragma once

#include <QByteArray>
#include <QString>

namespace tarn {

// What a firmware file holds, judged by its first bytes.
enum class FirmwareImage
{
    // An application image: the ESP32 image magic at its start and no
    // partition table inside; it belongs at the board's application slot.
    Application,
    // A full-flash image: bootloader, partition table and application, meant
    // for the start of the flash.
    FullFlash,
    // Not an ESP32 image at all.
    Foreign
};

// How many leading bytes firmware_image_kind() needs at most.
constexpr int FIRMWARE_HEAD_SIZE = 0x8002;

// Judges an image by its first FIRMWARE_HEAD_SIZE bytes (or all of a
// shorter file).
FirmwareImage firmware_image_kind(const QByteArray &head);

} // namespace tarn
