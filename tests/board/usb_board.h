#pragma once

// The virtual board on umockdev's USB, booted and ready for the board link's own port.
// See tests/vboard/README.md for the harness and its commands.

#include "contrib/port.h"
#include "vboard/virtual_board.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tarn {

// Waits until the board has booted and sits at its prompt: what the host sends while the
// board boots is lost. False when no prompt came within about ten seconds.
inline bool wait_for_prompt(Port &port)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        port.write(QByteArrayLiteral("\x03"));
        QByteArray seen;
        while (!seen.contains(">>> ") && port.wait_for_ready_read(200)) {
            seen += port.read_all();
        }
        if (seen.contains(">>> ")) {
            return true;
        }
    }
    return false;
}

// Starts the board's record of what the host sends.
inline bool start_trace(VirtualBoard &board)
{
    return board.command(QStringLiteral("trace on")) == QLatin1String("ok");
}

// Ends the record: the bursts the host sent, each a run of bytes without a pause of 4 ms.
inline QList<QByteArray> stop_trace(VirtualBoard &board)
{
    QList<QByteArray> bursts;
    const QStringList words = board.command(QStringLiteral("trace off")).split(QLatin1Char(' '));
    for (const QString &word : words.mid(1)) {
        bursts.append(QByteArray::fromHex(word.toLatin1()));
    }
    return bursts;
}

// The pieces between the 0x04 bytes of everything the host sent: the commands of an exchange.
inline QList<QByteArray> pieces_sent(const QList<QByteArray> &bursts)
{
    QByteArray sent;
    for (const QByteArray &burst : bursts) {
        sent += burst;
    }
    return sent.split('\x04');
}

} // namespace tarn
