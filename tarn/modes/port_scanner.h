#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

namespace tarn {

// One serial port as the system lists it.
struct PortRecord
{
    QString name;
    quint16 vendor = 0; // 0 when the port reports no USB identity
    quint16 product = 0;
    QString serial_number;
};

// Lists the serial ports now; takes several milliseconds.
QList<PortRecord> list_ports();

// Keeps a recent list of the serial ports, refreshed on a thread of its own,
// so the once-a-second device poll does not enumerate on the GUI thread.
class PortScanner : public QThread
{
    Q_OBJECT

public:
    explicit PortScanner(int interval_ms = 500, QObject *parent = nullptr);
    ~PortScanner() override;

    // The latest list; listed now if no scan has finished yet.
    QList<PortRecord> ports();

protected:
    void run() override;

private:
    const int m_interval_ms;
    QMutex m_mutex;
    QList<PortRecord> m_ports;
    bool m_scanned = false;
};

} // namespace tarn
