#pragma once

// A write-only device that keeps every write and when it came, in place of
// the board's link.

#include <QElapsedTimer>
#include <QIODevice>
#include <QList>

class RecordingDevice : public QIODevice
{
public:
    RecordingDevice()
    {
        open(QIODevice::WriteOnly);
        clock.start();
    }

    QList<QByteArray> writes;
    QList<qint64> times;
    QElapsedTimer clock;

    QByteArray all() const { return writes.isEmpty() ? QByteArray() : writes.join(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        writes << QByteArray(data, int(size));
        times << clock.elapsed();
        return size;
    }
};
