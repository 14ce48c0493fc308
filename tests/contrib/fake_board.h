#pragma once

#include "contrib/port.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>

// A scripted Vornel behind the port interface. It answers as MicroPython's
// REPL and raw REPL do, byte for byte, and runs the commands of the file
// protocol against an in-memory file system. Each write's answer becomes
// readable as one read (Whole), as two reads split in its middle (Halves) or
// one byte per read (ByteByByte).
class FakeBoard : public tarn::Port
{
public:
    enum class Delivery
    {
        Whole,
        Halves,
        ByteByByte
    };

    explicit FakeBoard(Delivery delivery = Delivery::Whole);

    void write(const QByteArray &data) override;
    void flush() override { ++flushes; }
    bool wait_for_ready_read(int msecs) override;
    QByteArray read_all() override;

    // Everything the host wrote, and each write on its own with its time.
    QByteArray sent() const;
    QVector<QByteArray> written;
    QVector<double> written_at_ms;
    int flushes = 0;

    // Files by path below the working folder ("boot.py", "lib/x.py"), and
    // folders that hold no file.
    QMap<QString, QByteArray> files;
    QSet<QString> empty_folders;
    // Commands that get these answers (output, error output) instead.
    QMap<QString, std::pair<QByteArray, QByteArray>> scripted;
    // The commands the board ran, in order.
    QStringList commands;
    // Sent right after the raw-mode banner that follows a soft reboot.
    QByteArray after_reboot_banner;
    // A silent board answers nothing.
    bool silent = false;
    // A chatty board prints a dot whenever it has nothing else to say,
    // like a program that prints forever.
    bool chatty = false;
    int chatter_sent() const { return m_chatter.loadAcquire(); }
    bool raw_mode = false;
    // Whether the board offers hashlib to compare a file before a copy.
    bool hashlib = true;
    // Partial copies the host asked to remove.
    int cleanups = 0;

private:
    QByteArray take(char byte);
    QByteArray run(const QString &command);
    QByteArray listing(const QString &folder) const;
    QByteArray frame(const QByteArray &output, const QByteArray &error = {}) const;
    QStringList children(const QString &folder) const;
    bool is_folder(const QString &path) const;

    Delivery m_delivery;
    QElapsedTimer m_clock;
    QByteArray m_line;
    QVector<QByteArray> m_pending;
    QString m_writing;
    QByteArray m_written_content;
    QAtomicInt m_chatter;
};
