#include "logic/board_wifi.h"

#include "contrib/vornelfs.h"
#include "i18n.h"
#include "log.h"

#include <QRegularExpression>

namespace tarn {

namespace {

// MicroPython's station states after a failed join (network.STAT_...).
constexpr int STAT_NO_AP_FOUND = 201;
constexpr int STAT_WRONG_PASSWORD = 202;

// The board's error when it gives up joining starts so, then comes the
// station status and ")".
constexpr char JOIN_FAILED[] = "Wi-Fi connection failed (status ";

} // namespace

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
                           "  raise OSError('%2%d)' % status)")
                .arg(QString::number(JOIN_WAIT_MS), QLatin1String(JOIN_FAILED)),
            QStringLiteral("print(sta.ifconfig())")};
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
    default:
        // Translators: {} is the number of the board's Wi-Fi station status.
        return format(_("The board could not join this Wi-Fi network (status {})."), {status});
    }
}

} // namespace tarn
