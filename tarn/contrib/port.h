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

    // A board on its own USB leaves the bus when it resets and comes back,
    // maybe under another name. Waits up to `msecs` for the same board (by
    // its USB serial number) and reopens it; false when it did not come back,
    // or when this port cannot tell which board it had.
    virtual bool reconnect(int msecs)
    {
        Q_UNUSED(msecs);
        return false;
    }

    // How commands reach the board on this connection: found out by the first
    // command and kept until the port is opened again.
    enum class Sending
    {
        Unknown,
        RawPaste,
        Paced
    };
    Sending sending() const { return m_sending; }
    void set_sending(Sending sending) { m_sending = sending; }

private:
    Sending m_sending = Sending::Unknown;
};

} // namespace tarn
