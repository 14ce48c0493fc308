#include "modes/micropython_mode.h"

#include "error.h"
#include "i18n.h"
#include "log.h"

namespace tarn {

std::vector<BoardIdentity> MicroPythonMode::valid_boards() const
{
    return {{0x0D28, 0x0204}, {0x239A, 0x800B}, {0x239A, 0x8016}, {0x239A, 0x8014},
            {0x239A, 0x8019}, {0x239A, 0x8015}, {0x239A, 0x801B}};
}

std::optional<std::pair<QString, QString>> MicroPythonMode::find_device(bool with_logging)
{
    // The quiet once-a-second poll reads the background scanner's list; a
    // user's command lists the ports afresh.
    if (!with_logging && !m_scanner) {
        m_scanner = new PortScanner(500, this);
        m_scanner->start();
    }
    const QList<PortRecord> ports = with_logging ? list_ports() : m_scanner->ports();
    const std::vector<BoardIdentity> boards = valid_boards();
    for (const PortRecord &port : ports) {
        for (const auto &[board_vendor, board_product] : boards) {
            if (port.vendor != board_vendor || (board_product && *board_product != port.product))
                continue;
            if (with_logging) {
                LOG_INFO(format(QStringLiteral("Found device on port: {}"), {port.name}));
                LOG_INFO(format(QStringLiteral("Serial number: {}"), {port.serial_number}));
            }
            return std::make_pair(port_path(port.name), port.serial_number);
        }
    }
    if (with_logging) {
        LOG_WARNING(QStringLiteral("Could not find device."));
        QStringList available;
        for (const PortRecord &port : ports)
            available << QStringLiteral("PID:0x%1 VID:0x%2 PORT:%3")
                             .arg(port.product, 4, 16, QLatin1Char('0'))
                             .arg(port.vendor, 4, 16, QLatin1Char('0'))
                             .arg(port.name);
        LOG_DEBUG(QStringLiteral("Available ports:"));
        LOG_DEBUG(available.join(QLatin1Char('\n')));
    }
    return std::nullopt;
}

QString MicroPythonMode::port_path(const QString &port_name)
{
#if defined(Q_OS_WIN)
    return port_name;
#elif defined(Q_OS_UNIX)
    return QStringLiteral("/dev/") + port_name;
#else
    throw Error(format(QStringLiteral("OS \"{}\" not supported."), {QSysInfo::productType()}));
#endif
}

} // namespace tarn
