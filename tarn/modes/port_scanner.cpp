/*
 * Lists the system's serial ports, either at once on the calling thread or on a background thread
 * that replaces a shared list under a mutex at each round.
 */
#include "modes/port_scanner.h"

#include <QMutexLocker>
#include <QSerialPortInfo>

namespace tarn {

QList<PortRecord> list_ports()
{
    QList<PortRecord> ports;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        ports.append({port.portName(),
                      port.hasVendorIdentifier() ? port.vendorIdentifier() : quint16(0),
                      port.hasProductIdentifier() ? port.productIdentifier() : quint16(0),
                      port.serialNumber()});
    return ports;
}

PortScanner::PortScanner(int interval_ms, QObject *parent)
    : QThread(parent), m_interval_ms(interval_ms)
{
}

PortScanner::~PortScanner()
{
    requestInterruption();
    wait();
}

QList<PortRecord> PortScanner::ports()
{
    QMutexLocker lock(&m_mutex);
    if (!m_scanned) {
        m_ports = list_ports();
        m_scanned = true;
    }
    return m_ports;
}

void PortScanner::run()
{
    while (!isInterruptionRequested()) {
        // Scanned before the lock is taken, so that ports() does not wait for this enumeration.
        QList<PortRecord> ports = list_ports();
        {
            QMutexLocker lock(&m_mutex);
            m_ports = std::move(ports);
            m_scanned = true;
        }
        // Sleeps in steps of 50 ms, ten of them for an interval of 500, so that a stop request is
        // seen within a step.
        for (int waited = 0; waited < m_interval_ms && !isInterruptionRequested(); waited += 50)
            msleep(50);
    }
}

} // namespace tarn
