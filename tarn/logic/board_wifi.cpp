#include "logic/board_wifi.h"

#include "contrib/board_error.h"
#include "contrib/literal.h"
#include "contrib/port.h"
#include "contrib/vornelfs.h"
#include "i18n.h"
#include "log.h"

#include <QRegularExpression>

#include <algorithm>

namespace tarn {

namespace {

// MicroPython's station states after a failed join (network.STAT_...).
constexpr int STAT_NO_AP_FOUND = 201;
constexpr int STAT_WRONG_PASSWORD = 202;
constexpr int STAT_CONNECTING = 1001;

// How long a failure status must last before the board believes it, and how
// often it looks.
constexpr int JOIN_FAILURE_PERSIST_MS = 2500;
constexpr int JOIN_POLL_MS = 50;

// The board's error when it gives up joining starts so, then comes the
// station status and ")".
constexpr char JOIN_FAILED[] = "Wi-Fi connection failed (status ";

} // namespace

QVector<ScannedNetwork> parse_ssids(const QByteArray &printed)
{
    const Literal scan = parse_literal(printed);
    if (scan.kind != Literal::Kind::List)
        throw ParseError(QStringLiteral("The scan result is not a list."));
    QVector<ScannedNetwork> networks;
    QStringList shown;
    for (const Literal &access_point : scan.items) {
        if (access_point.kind != Literal::Kind::Tuple || access_point.items.isEmpty() ||
            access_point.items.first().kind != Literal::Kind::Bytes)
            throw ParseError(
                QStringLiteral("An access point of the scan is not a tuple of bytes."));
        const QByteArray ssid = access_point.items.first().bytes;
        // A hidden network has no name to pick, and a network with several
        // access points needs only one entry.
        if (ssid.isEmpty() ||
            std::any_of(networks.cbegin(), networks.cend(),
                        [&ssid](const ScannedNetwork &known) { return known.ssid == ssid; }))
            continue;
        networks.append({ssid, QString::fromUtf8(ssid)});
        shown << networks.last().name;
    }
    LOG_INFO("Wi-Fi networks: " + shown.join(" | "));
    return networks;
}

QStringList connect_commands(const QByteArray &ssid, const QString &password)
{
    // MicroPython's isconnected() stays false for good after a wrong password
    // or with no such network, so the board gives up by itself. Its ESP32
    // driver keeps retrying meanwhile and status() reports "no AP found" or
    // "wrong password" between the attempts: only a failure status that lasts
    // JOIN_FAILURE_PERSIST_MS, or the deadline, ends the wait. A station that
    // joined in the meantime (between the two calls of a round, for one) is
    // never disconnected. An empty password, sent as such, joins an open
    // network and clears a password the station may still hold.
    return {"sta.connect(" + QString::fromLatin1(vornelfs::bytes_literal(ssid)) + ", " +
                vornelfs::string_literal(password) + ")",
            QStringLiteral("import network, time\n"
                           "start = time.ticks_ms()\n"
                           "failing = None\n"
                           "while not sta.isconnected():\n"
                           " status = sta.status()\n"
                           " now = time.ticks_ms()\n"
                           " if status in (network.STAT_IDLE, network.STAT_CONNECTING, "
                           "network.STAT_GOT_IP):\n"
                           "  failing = None\n"
                           " elif failing is None:\n"
                           "  failing = now\n"
                           " if (failing is not None and time.ticks_diff(now, failing) > %1) or "
                           "time.ticks_diff(now, start) > %2:\n"
                           "  if sta.isconnected():\n"
                           "   break\n"
                           "  sta.disconnect()\n"
                           "  raise OSError('%3%d)' % status)\n"
                           " time.sleep_ms(%4)")
                .arg(QString::number(JOIN_FAILURE_PERSIST_MS), QString::number(JOIN_WAIT_MS),
                     QLatin1String(JOIN_FAILED), QString::number(JOIN_POLL_MS)),
            QStringLiteral("print(sta.ifconfig())")};
}

QString station_command()
{
    return QStringLiteral("import network\n"
                          "sta = network.WLAN(network.STA_IF)\n"
                          "sta.active(True)\n"
                          "print(sta.isconnected())");
}

bool parse_station_connected(const QByteArray &printed)
{
    return printed.trimmed() == "True";
}

QString join_failure_text(const QByteArray &error_output)
{
    static const QRegularExpression failed(QRegularExpression::escape(QLatin1String(JOIN_FAILED)) +
                                           QStringLiteral("(-?\\d+)\\)"));
    const QRegularExpressionMatch match = failed.match(QString::fromUtf8(error_output));
    if (!match.hasMatch())
        return vornelfs::clean_error(error_output);
    const QString status = match.captured(1);
    switch (status.toInt()) {
    case STAT_NO_AP_FOUND:
        return _("The board cannot find this Wi-Fi network. Check its name and that the board is "
                 "within reach of it.");
    case STAT_WRONG_PASSWORD:
        return _("The password of this Wi-Fi network is wrong.");
    case STAT_CONNECTING:
        return _("The board did not manage to join this Wi-Fi network in time. Try again closer "
                 "to the access point.");
    default:
        // Translators: {} is the number of the board's Wi-Fi station status.
        return format(_("The board could not join this Wi-Fi network (status {})."), {status});
    }
}

} // namespace tarn
