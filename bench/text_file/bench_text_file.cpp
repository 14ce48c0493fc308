// Times reading and decoding 10 MB files, and saving a text (encoding it
// included), each against a floor measured in the same run, and prints the
// ratios. Floor and measured runs
// alternate and the fastest of each counts, so that load from other programs
// affects both alike.

#include "logic/text_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

constexpr int RUNS = 15;
constexpr int TARGET_SIZE = 10 * 1000 * 1000;

// Python-like lines with a few characters outside ASCII and, as in every file
// that the editor has saved once, no trailing blanks.
QString sample_text()
{
    const QStringList lines = {
        QStringLiteral("def greet(name):"),
        QStringLiteral("    # Grüße an alle, café crème"),
        QStringLiteral("    message = 'Hello, ' + name + '!'"),
        QStringLiteral("    for index in range(10):"),
        QStringLiteral("        print(index, message)"),
        QStringLiteral("    return message"),
        QString(),
    };
    QString text;
    text.reserve(TARGET_SIZE + 100);
    for (int i = 0; text.size() < TARGET_SIZE; ++i)
        text += lines[i % lines.size()] + '\n';
    return text;
}

void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

struct Timing
{
    double floor = 1e300;
    double measured = 1e300;
};

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The fastest of RUNS alternating runs of each.
Timing compare(const std::function<void()> &floor, const std::function<void()> &measured)
{
    Timing timing;
    for (int run = 0; run < RUNS; ++run) {
        timing.floor = std::min(timing.floor, milliseconds(floor));
        timing.measured = std::min(timing.measured, milliseconds(measured));
    }
    return timing;
}

void plain_read(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    if (text.isEmpty())
        qFatal("empty read");
}

void plain_write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    file.flush();
    fsync(file.handle());
}

void report(const char *what, const Timing &timing, const QByteArray &goal)
{
    std::printf("%-36s %8.2f ms  floor %8.2f ms  ratio %5.2f  (%s)\n", what, timing.measured,
                timing.floor, timing.measured / timing.floor, goal.constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString text = sample_text();

    const QString utf8_path = dir.filePath("utf8.py");
    write_file(utf8_path, text.toUtf8());
    const QString latin1_path = dir.filePath("latin1.py");
    write_file(latin1_path, "# -*- coding: latin-1 -*-\n" + text.toLatin1());
    const QString utf16_path = dir.filePath("utf16.py");
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    write_file(utf16_path, utf16);

    std::printf("Text files of %d characters\n", text.size());
    for (const auto &[label, path] :
         {std::pair{"read utf-8", utf8_path}, std::pair{"read latin-1 by declaration", latin1_path},
          std::pair{"read utf-16 by mark", utf16_path}}) {
        report(label, compare([&] { plain_read(path); }, [&] { tarn::read_and_decode(path); }),
               "target <= 2.0");
    }

    // A save replaces a file that is on the disk, and so does the floor from
    // its first run on: a run with nothing to free would set either minimum.
    const QString saved_path = dir.filePath("saved.py");
    const QString floor_path = dir.filePath("floor.py");
    plain_write(saved_path, text.toUtf8());
    plain_write(floor_path, text.toUtf8());
    for (const auto &[label, newline] :
         {std::pair{"save utf-8", QStringLiteral("\n")},
          std::pair{"save utf-8, LF to CR LF", QStringLiteral("\r\n")}}) {
        const QByteArray encoded = tarn::encode_for_saving(text, newline);
        report(label,
               compare([&] { plain_write(floor_path, encoded); },
                       [&] { tarn::save_and_encode(text, saved_path, newline); }),
               // The editor saves a tab from its UTF-8 bytes (bench_editor);
               // this is the path from a text, encoding it included.
               "for information");
    }
    return 0;
}
