// Times the editor's work on a 5 MB file against floors measured in the same
// run: opening it into a tab (floor: QScintilla's setText), saving it (floor:
// write and fsync) and highlighting every occurrence of a selected word
// (floor: a plain byte search). Floor and measured runs alternate; the
// fastest of each counts, so load from other programs affects both alike.

#include "interface/editor_pane.h"
#include "logic/text_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

constexpr int RUNS = 7;

QString sample_text()
{
    const QString block = QStringLiteral("def blink(pin, times):\n"
                                         "    # blink the LED on the given pin\n"
                                         "    for count in range(times):\n"
                                         "        pin.on()\n"
                                         "        sleep(0.5)\n"
                                         "        pin.off()\n\n");
    QString text;
    while (text.size() < 5 * 1000 * 1000)
        text += block;
    return text;
}

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *what, double floor, double measured, double target)
{
    std::printf("%-34s %9.1f ms  floor %9.1f ms  ratio %5.2f (target <= %.1f)\n", what, measured,
                floor, measured / floor, target);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.py");
    const QString text = sample_text();
    tarn::save_and_encode(text, path, QStringLiteral("\n"));
    const QByteArray bytes = text.toUtf8();
    // A save replaces a file that is on the disk: the floor's file is there,
    // synced, from its first run too, or that one run, with nothing to free,
    // would be the fastest and set the floor.
    {
        QFile file(dir.filePath("plain.py"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.flush() || fsync(file.handle()) != 0)
            std::abort();
    }

    double open_floor = 1e300, open_measured = 1e300;
    double save_floor = 1e300, save_measured = 1e300;
    double find_floor = 1e300, find_measured = 1e300;
    for (int run = 0; run < RUNS; ++run) {
        open_floor = std::min(open_floor, milliseconds([&] {
                                  QsciScintilla plain;
                                  plain.setUtf8(true);
                                  QFile file(path);
                                  file.open(QIODevice::ReadOnly);
                                  plain.setText(QString::fromUtf8(file.readAll()));
                              }));
        std::unique_ptr<tarn::EditorPane> pane;
        open_measured = std::min(open_measured, milliseconds([&] {
                                     const tarn::DecodedText decoded = tarn::read_and_decode(path);
                                     pane = std::make_unique<tarn::EditorPane>(path, decoded.text,
                                                                               decoded.newline);
                                 }));

        save_floor = std::min(save_floor, milliseconds([&] {
                                  QFile file(dir.filePath("plain.py"));
                                  file.open(QIODevice::WriteOnly);
                                  file.write(bytes);
                                  file.flush();
                                  fsync(file.handle());
                              }));
        save_measured =
            std::min(save_measured, milliseconds([&] {
                         tarn::save_utf8_document(pane->utf8_bytes(), path, pane->newline);
                     }));

        find_floor = std::min(find_floor, milliseconds([&] {
                                  int found = 0;
                                  for (int at = bytes.indexOf("count"); at >= 0;
                                       at = bytes.indexOf("count", at + 5))
                                      ++found;
                                  if (found == 0)
                                      std::abort();
                              }));
        find_measured = std::min(find_measured, milliseconds([&] {
                                     pane->setSelection(2, 8, 2, 13); // "count"
                                 }));
        if (pane->search_positions().isEmpty())
            std::abort();
        pane->setSelection(0, 0, 0, 0);
    }
    report("open 5 MB into a tab", open_floor, open_measured, 1.5);
    report("save 5 MB (atomic, synced)", save_floor, save_measured, 1.5);
    report("highlight a word in 5 MB", find_floor, find_measured, 3.0);
    return 0;
}
