#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tarn {

class Port;

// The board keeps trying to join a network for this long before it gives up;
// joining often takes longer than the usual wait for an answer.
constexpr int JOIN_WAIT_MS = 20000;

// A network of the board's WLAN scan: its name as the board gave it (SSIDs
// are bytes) and as the user reads it (UTF-8, bad bytes replaced).
struct ScannedNetwork
{
    QByteArray ssid;
    QString name;
};

// The named networks in the printed result of the board's WLAN scan, each
// once, in the order of the scan. Throws ParseError when the board printed
// something else.
QVector<ScannedNetwork> parse_ssids(const QByteArray &printed);

// The commands that join the board (its station object `sta`) to the network
// `ssid`; an empty password joins an open network. The password appears only
// in the first command, which must never be logged. When the board gives up
// joining, the error it raises names its station status.
QStringList connect_commands(const QByteArray &ssid, const QString &password);

// The command that makes sure the board has its station object `sta`, active,
// and prints whether it is connected; the station stays as it is.
QString station_command();
bool parse_station_connected(const QByteArray &printed);

// What the user reads about a join that left `error_output`: the reason
// chosen from the station status the board gave up with, or the board's own
// cleaned error when it failed otherwise.
QString join_failure_text(const QByteArray &error_output);

} // namespace tarn
