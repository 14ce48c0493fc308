#include "logic/firmware_image.h"

namespace tarn {

namespace {

constexpr char IMAGE_MAGIC = char(0xE9);
constexpr char ERASED = char(0xFF);
// Where the original ESP32 keeps its bootloader.
constexpr int BOOTLOADER_OFFSET = 0x1000;
// A partition table's entries start with these two bytes.
constexpr char PARTITION_MAGIC[] = "\xAA\x50";
// Where a full-flash image holds its partition table: at flash 0x8000, so at
// file offset 0x7000 for the original ESP32 (image written at 0x1000) and
// 0x8000 for the later chips (image written at 0).
constexpr int PARTITION_TABLE_OFFSETS[] = {0x7000, 0x8000};

} // namespace

FirmwareImage firmware_image_kind(const QByteArray &head)
{
    // A full-flash image of the original ESP32 merged from flash offset 0
    // starts with erased flash, 0xFF, up to its bootloader at 0x1000.
    const bool padded_bootloader = head.size() > BOOTLOADER_OFFSET &&
                                   head.at(BOOTLOADER_OFFSET) == IMAGE_MAGIC &&
                                   head.left(BOOTLOADER_OFFSET).count(ERASED) == BOOTLOADER_OFFSET;
    if (padded_bootloader)
        return head.mid(PARTITION_TABLE_OFFSETS[1], 2) == QByteArray(PARTITION_MAGIC, 2)
                   ? FirmwareImage::FullFlash
                   : FirmwareImage::Foreign;
    if (head.isEmpty() || head.at(0) != IMAGE_MAGIC)
        return FirmwareImage::Foreign;
    for (const int offset : PARTITION_TABLE_OFFSETS) {
        if (head.mid(offset, 2) == QByteArray(PARTITION_MAGIC, 2))
            return FirmwareImage::FullFlash;
    }
    return FirmwareImage::Application;
}

} // namespace tarn
