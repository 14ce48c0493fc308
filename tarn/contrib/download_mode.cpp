#include "contrib/download_mode.h"

#include "contrib/port.h"
#include "i18n.h"
#include "log.h"

#include <QElapsedTimer>

namespace tarn::download_mode {

namespace {

const QByteArray NOTICE = QByteArrayLiteral("waiting for download");
constexpr char SLIP_END = '\xC0';
// The loader's reply to SYNC (command 0x08) starts with these bytes.
const QByteArray SYNC_REPLY_START = QByteArrayLiteral("\xC0\x01\x08");
// The loader answers SYNC within milliseconds.
constexpr int SYNC_WAIT_MS = 500;

// SYNC as esptool sends it: direction 0, command 0x08, 36 data bytes, no
// checksum; none of its bytes needs SLIP escaping.
QByteArray sync_frame()
{
    QByteArray frame;
    frame += SLIP_END;
    frame += QByteArray("\x00\x08\x24\x00\x00\x00\x00\x00", 8);
    frame += QByteArray("\x07\x07\x12\x20", 4);
    frame += QByteArray(32, '\x55');
    frame += SLIP_END;
    return frame;
}

} // namespace

bool shown_in(const QByteArray &received)
{
    return received.contains(NOTICE);
}

bool answers_sync(Port &port)
{
    port.write(sync_frame());
    QByteArray received;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < SYNC_WAIT_MS) {
        if (!port.wait_for_ready_read(SYNC_WAIT_MS - static_cast<int>(elapsed.elapsed())))
            break;
        received += port.read_all();
        if (received.contains(SYNC_REPLY_START) || shown_in(received)) {
            LOG_WARNING(QStringLiteral("The board answers as the ROM's serial loader."));
            return true;
        }
    }
    return false;
}

QString message()
{
    return _("The board is in its firmware download mode: press its reset button");
}

QString advice()
{
    return _("Its BOOT button may have been held during a reset, or writing new firmware failed. "
             "After pressing the reset button, try again. If the board still does not start, "
             "write new firmware to it with the firmware flasher in the administration dialog.");
}

} // namespace tarn::download_mode
