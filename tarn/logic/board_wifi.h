#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarn {

// The board keeps trying to join a network for this long before it gives up;
// joining often takes longer than the usual wait for an answer.
constexpr int JOIN_WAIT_MS = 20000;

// The network names in the printed result of the board's WLAN scan: the text
// before the first comma of each parenthesised access point, as MicroPython
// prints a byte string, without its "b", quotes and backslashes.
QStringList parse_ssids(const QByteArray &printed);

// The commands that join the board (its station object `sta`) to a network.
// The password appears only in the first one, which must never be logged.
// When the board gives up joining, the error it raises names its station
// status.
QStringList connect_commands(const QString &ssid, const QString &password);

// What the user reads about a join that left `error_output`: the reason
// chosen from the station status the board gave up with, or the board's own
// cleaned error when it failed otherwise.
QString join_failure_text(const QByteArray &error_output);

} // namespace tarn
