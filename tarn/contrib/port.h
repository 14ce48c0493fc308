#pragma once

#include <QByteArray>

namespace tarn {

// The four operations the board protocol needs from a serial line. The real
// implementation is SerialPort; tests drive the protocol with a scripted one.
class Port
{
public:
    virtual ~Port() = default;

    // Hands the bytes to the line; they are on their way when this returns,
    // so that pauses between writes reach the board as pauses.
    virtual void write(const QByteArray &data) = 0;
    virtual void flush() = 0;
    // True when unread data is available within `msecs`. Throws
    // BoardLostError when the device has gone away.
    virtual bool wait_for_ready_read(int msecs) = 0;
    virtual QByteArray read_all() = 0;
};

} // namespace tarn
