#include "logic/board_wifi.h"

#include "contrib/vornelfs.h"
#include "log.h"

#include <QRegularExpression>

namespace tarn {

QStringList parse_ssids(const QByteArray &printed)
{
    static const QRegularExpression access_point(QStringLiteral("\\(([^)]*)\\)"));
    QStringList stretches;
    QStringList names;
    auto matches = access_point.globalMatch(QString::fromUtf8(printed));
    while (matches.hasNext()) {
        const QString stretch = matches.next().captured(1);
        stretches << stretch;
        names << stretch.section(',', 0, 0).mid(1).remove('\'').remove('\\');
    }
    LOG_INFO("Access points: " + stretches.join(" | "));
    return names;
}

QStringList connect_commands(const QString &ssid, const QString &password)
{
    // The board reports a failed join as an error within JOIN_WAIT_MS instead
    // of waiting for good: a wrong password or a missing network leaves
    // MicroPython's isconnected() false forever.
    return {"sta.connect(" + vornelfs::string_literal(ssid) + ", " +
                vornelfs::string_literal(password) + ")",
            QStringLiteral("import network, time\n"
                           "start = time.ticks_ms()\n"
                           "while not sta.isconnected():\n"
                           " status = sta.status()\n"
                           " if status != network.STAT_CONNECTING or "
                           "time.ticks_diff(time.ticks_ms(), start) > %1:\n"
                           "  sta.disconnect()\n"
                           "  raise OSError('Wi-Fi connection failed (status %d)' % status)")
                .arg(JOIN_WAIT_MS),
            QStringLiteral("print(sta.ifconfig())")};
}

} // namespace tarn
