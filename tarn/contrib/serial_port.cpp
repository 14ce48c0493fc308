#include "contrib/serial_port.h"

#include "contrib/board_error.h"
#include "contrib/port_access.h"
#include "i18n.h"
#include "log.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QThread>
#include <libserialport.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace tarn {

namespace {

QString cannot_connect(const QString &path)
{
    return tarn::_("Cannot connect to device on port {}").replace("{}", path);
}

// The port refused to open for lack of rights or because it is taken: Qt
// reports both as a permission error, and a port held exclusively has no
// lock file to tell.
[[noreturn]] void throw_refused(const QString &path)
{
    PortProblem busy;
    busy.path = path;
    throw PortUnavailableError(port_problem(path).value_or(busy));
}

[[noreturn]] void throw_lost()
{
    throw BoardLostError(tarn::_("The board was disconnected."));
}

// A device that is still there but reports errors without a byte between
// them for this long is gone all the same (a dead handle on a node that came
// back).
constexpr qint64 FAILING_LIMIT_MS = 2000;
// How often a port that waits for its board to come back looks for it.
constexpr unsigned long RECONNECT_POLL_MS = 100;

bool failed(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
           error == QSerialPort::WriteError;
}

// Most ESP32 boards wire DTR and RTS through an auto-reset circuit to the
// chip's IO0 and EN: RTS alone holds the chip in reset, DTR alone makes the
// next reset start the ROM's loader. Both lines therefore change together
// (one request where the system has one), and where they cannot, in the order
// that only ever passes through "DTR alone" while no reset is under way.
enum class Lines
{
    Asserted,
    Released
};

// Sets both lines; false when the device has none (a pseudo-terminal).
bool set_modem_lines(QSerialPort &port, Lines lines)
{
#ifdef Q_OS_UNIX
    const int bits = TIOCM_DTR | TIOCM_RTS;
    const unsigned long request = lines == Lines::Asserted ? TIOCMBIS : TIOCMBIC;
    if (::ioctl(static_cast<int>(port.handle()), request, &bits) == 0)
        return true;
    if (errno == ENOTTY || errno == EINVAL)
        return false;
#endif
    // DTR before RTS on the way up, RTS before DTR on the way down.
    const bool up = lines == Lines::Asserted;
    const bool accepted = up ? port.setDataTerminalReady(true) && port.setRequestToSend(true)
                             : port.setRequestToSend(false) && port.setDataTerminalReady(false);
    if (!accepted && port.error() == QSerialPort::UnsupportedOperationError) {
        port.clearError();
        return false;
    }
    return true;
}

// Some drivers only raise DTR for a port opened through libserialport; once
// raised it stays up for the next open.
void assert_dtr_with_libserialport(const QString &path)
{
    sp_port *found = nullptr;
    if (sp_get_port_by_name(path.toLocal8Bit().constData(), &found) != SP_OK) {
        throw IOError(cannot_connect(path));
    }
    std::unique_ptr<sp_port, decltype(&sp_free_port)> port(found, sp_free_port);
    if (sp_open(port.get(), SP_MODE_READ_WRITE) != SP_OK) {
        const int error = sp_last_error_code();
        LOG_ERROR(QString("libserialport cannot open %1: %2")
                      .arg(path, QString::fromLocal8Bit(sp_last_error_message())));
        if (error == EACCES || error == EBUSY)
            throw_refused(path);
        throw IOError(cannot_connect(path));
    }
    const bool raised = sp_set_baudrate(port.get(), SERIAL_BAUD_RATE) == SP_OK &&
                        sp_set_dtr(port.get(), SP_DTR_ON) == SP_OK &&
                        sp_set_rts(port.get(), SP_RTS_ON) == SP_OK;
    sp_close(port.get());
    if (!raised) {
        LOG_ERROR(QString("libserialport cannot set DTR on %1").arg(path));
        throw IOError(cannot_connect(path));
    }
}

} // namespace

SerialPort::SerialPort(int stop_check_ms) : m_stop_check_ms(stop_check_ms)
{
    m_port.setBaudRate(SERIAL_BAUD_RATE);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
}

SerialPort::~SerialPort()
{
    close();
}

void SerialPort::open(const QString &path)
{
    // Qt takes over the lock files of programs other than Qt ones: a port in
    // use is refused here, before two programs read the board at once.
    if (const std::optional<PortProblem> problem = port_problem(path))
        throw PortUnavailableError(*problem);
    m_device_node = path.startsWith('/') ? path : QStringLiteral("/dev/") + path;
    m_failing.invalidate();
    set_sending(Sending::Unknown);
    open_device(path);
    set_dtr(path);
    const QSerialPortInfo info(m_port);
    m_vendor = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
    m_product = info.hasProductIdentifier() ? info.productIdentifier() : 0;
    m_serial_number = info.serialNumber();
}

bool SerialPort::reconnect(int msecs)
{
    if (m_serial_number.isEmpty())
        return false;
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
    LOG_INFO(QString("Waiting for the board %1 to come back").arg(m_serial_number));
    const QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        if (QThread::currentThread()->isInterruptionRequested())
            throw IOError(tarn::_("The transfer was stopped."));
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
            if (info.vendorIdentifier() != m_vendor || info.productIdentifier() != m_product ||
                info.serialNumber() != m_serial_number)
                continue;
            try {
                open(info.systemLocation());
                LOG_INFO(QString("The board %1 is back on %2")
                             .arg(m_serial_number, info.systemLocation()));
                return true;
            } catch (const IOError &error) {
                // Its node may not be ready yet.
                LOG_DEBUG(error.message());
            }
        }
        QThread::msleep(RECONNECT_POLL_MS);
    }
    LOG_ERROR(QString("The board %1 did not come back").arg(m_serial_number));
    return false;
}

void SerialPort::open_device(const QString &path)
{
    m_port.setPortName(path);
    if (!m_port.open(QIODevice::ReadWrite)) {
        LOG_ERROR(QString("Cannot open %1: %2").arg(path, m_port.errorString()));
        if (m_port.error() == QSerialPort::PermissionError)
            throw_refused(path);
        throw IOError(cannot_connect(path));
    }
}

void SerialPort::set_dtr(const QString &path)
{
    if (!set_modem_lines(m_port, Lines::Asserted)) {
        LOG_DEBUG(QString("%1 has no modem lines").arg(path));
        return;
    }
    if (m_port.isDataTerminalReady()) {
        return;
    }
    LOG_INFO(QString("DTR not set on %1; asserting it through libserialport").arg(path));
    m_port.close();
    assert_dtr_with_libserialport(path);
    open_device(path);
}

void SerialPort::close()
{
    if (m_port.isOpen()) {
        // Released here, together, rather than one after the other by the
        // system as the port closes.
        set_modem_lines(m_port, Lines::Released);
        m_port.close();
    }
}

bool SerialPort::device_gone() const
{
    return !QFileInfo::exists(m_device_node);
}

void SerialPort::throw_if_lost()
{
    if (!failed(m_port.error())) {
        return;
    }
    const QString reason = m_port.errorString();
    if (!m_failing.isValid()) {
        m_failing.start();
    }
    // A read that returns nothing is reported as an error too; only the
    // device's node going away, or errors that never stop, mean the board
    // is gone.
    if (!device_gone() && m_failing.elapsed() < FAILING_LIMIT_MS) {
        LOG_DEBUG(QString("Passing error on %1: %2").arg(m_port.portName(), reason));
        m_port.clearError();
        return;
    }
    LOG_ERROR(QString("Lost the board on %1: %2").arg(m_port.portName(), reason));
    m_port.close();
    throw_lost();
}

void SerialPort::ensure_open() const
{
    if (!m_port.isOpen()) {
        throw_lost();
    }
}

void SerialPort::write(const QByteArray &data)
{
    ensure_open();
    m_port.write(data);
    m_port.flush();
    throw_if_lost();
}

void SerialPort::flush()
{
    ensure_open();
    m_port.flush();
    throw_if_lost();
}

bool SerialPort::wait_for_ready_read(int msecs)
{
    ensure_open();
    // Data that the event loop already fetched counts as arrived.
    if (m_port.bytesAvailable() > 0) {
        m_failing.invalidate();
        return true;
    }
    const QDeadlineTimer deadline(msecs);
    do {
        // remainingTime() is -1 for a wait without end
        const int left = static_cast<int>(deadline.remainingTime());
        const int step = m_stop_check_ms <= 0 ? left
                         : left < 0           ? m_stop_check_ms
                                              : std::min(left, m_stop_check_ms);
        if (m_port.waitForReadyRead(step)) {
            m_failing.invalidate();
            return true;
        }
        throw_if_lost();
        m_port.clearError();
        if (m_port.bytesAvailable() > 0) {
            m_failing.invalidate();
            return true;
        }
    } while (!deadline.hasExpired() && !QThread::currentThread()->isInterruptionRequested());
    return false;
}

QByteArray SerialPort::read_all()
{
    return m_port.readAll();
}

} // namespace tarn
