#pragma once

// The virtual board on umockdev's USB, booted and ready for the board link's own port.
// See tests/vboard/README.md for the harness and its commands.

#include "contrib/board_error.h"
#include "contrib/port.h"
#include "contrib/serial_port.h"
#include "vboard/virtual_board.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>

namespace tarn {

// Waits until the board sits at an empty prompt with nothing more to read. Boot text, prompts
// owed to earlier keys and keys lost while the board booted all come before the answer to a sum
// only this call typed, as the board answers in order. False when none came within a minute.
inline bool wait_for_prompt(Port &port)
{
    static int nonce = 4269000;
    QList<QByteArray> answers;
    QByteArray seen;
    const auto answered = [&] {
        return std::any_of(answers.cbegin(), answers.cend(),
                           [&](const QByteArray &answer) { return seen.contains(answer); });
    };
    QElapsedTimer elapsed;
    elapsed.start();
    while (!answered() && elapsed.elapsed() < 60000) {
        nonce += 10;
        port.write("\x03" + QByteArray::number(nonce) + "+1\r");
        answers.append("\r\n" + QByteArray::number(nonce + 1) + "\r\n>>> ");
        // keys typed while the board boots are lost: type again after a second without an answer
        while (!answered() && port.wait_for_ready_read(1000))
            seen += port.read_all();
    }
    // every later sum is answered too, in turn: the last answer ends what the board owes
    while (!answers.isEmpty() && !seen.contains(answers.last()) && elapsed.elapsed() < 60000) {
        if (port.wait_for_ready_read(1000))
            seen += port.read_all();
    }
    return !answers.isEmpty() && seen.endsWith(answers.last());
}

// Waits until the board has booted, through a port of its own that is closed again: for tests
// whose editor opens the port itself later.
inline bool wait_until_booted(VirtualBoard &board)
{
    SerialPort port;
    try {
        port.open(board.port_path());
    } catch (const IOError &) {
        return false;
    }
    return wait_for_prompt(port);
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
