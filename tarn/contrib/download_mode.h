#pragma once

#include <QByteArray>
#include <QString>

namespace tarn {

class Port;

// An ESP32 whose IO0 was low as a reset ended (its BOOT button held, or a
// firmware write that failed) runs the ROM's serial loader instead of
// MicroPython: it printed its notice once and now answers only SLIP frames.
namespace download_mode {

// Whether the board's output holds the loader's notice.
bool shown_in(const QByteArray &received);
// Sends the loader's SYNC request and tells whether the loader answers; for a
// board that stayed silent. A MicroPython board takes the bytes as typing,
// which the next Ctrl-C drops.
bool answers_sync(Port &port);
// "The board is in its firmware download mode: press its reset button"
QString message();
// What else helps: the reset button, or new firmware.
QString advice();

} // namespace download_mode
} // namespace tarn
