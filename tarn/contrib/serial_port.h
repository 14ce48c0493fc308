#pragma once

#include "contrib/port.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>

namespace tarn {

constexpr qint32 SERIAL_BAUD_RATE = 115200;

// A board's serial port on QSerialPort. It belongs to the thread that creates
// it and is used only there, by blocking waits (no event loop is needed).
class SerialPort : public Port
{
public:
    // With a `stop_check_ms` above 0, a wait looks that often whether its
    // thread is asked to stop, and then ends at once without data; it still
    // lasts as long as the caller asks otherwise.
    explicit SerialPort(int stop_check_ms = 0);
    ~SerialPort() override;
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Opens the port for reading and writing at 115200 baud, 8N1, without
    // flow control, and asserts DTR and RTS together: a board with an
    // auto-reset circuit keeps running, and a native USB port sends. When DTR
    // does not read back as set, the port is opened once through
    // libserialport with both lines asserted and then reopened. A device
    // without modem lines is used as it is.
    // Throws IOError "Cannot connect to device on port {}", or
    // PortUnavailableError when the account may not use the port or another
    // program has it.
    void open(const QString &path);
    // Releases both lines together, then closes the port.
    void close();
    bool is_open() const { return m_port.isOpen(); }
    // The underlying port, for owners that read on readyRead.
    QSerialPort &device() { return m_port; }

    void write(const QByteArray &data) override;
    void flush() override;
    bool wait_for_ready_read(int msecs) override;
    QByteArray read_all() override;
    bool reconnect(int msecs) override;

private:
    void open_device(const QString &path);
    void set_dtr(const QString &path);
    void ensure_open() const;
    void throw_if_lost();
    bool device_gone() const;

    QSerialPort m_port;
    int m_stop_check_ms;
    QString m_device_node;
    // The USB identity of the board opened, to find it again after a reset.
    quint16 m_vendor = 0;
    quint16 m_product = 0;
    QString m_serial_number;
    // Since when the port reports errors without data between them.
    QElapsedTimer m_failing;
};

} // namespace tarn
