// Times a keystroke until the editor has painted it: in a 300-line file, in a
// 5 MB file and at the end of a line of 200 000 characters, with the editor
// pane of a tab (colouring, line numbers, brace matching, completion lists
// from the board's API table and the document's words, call tips) against a
// bare QScintilla editor with the same lexer, theme, font and text size as
// the floor. Both editors are shown and get the same 50 keys, one key to
// each in turn, so load from other programs affects both alike. This is
// done three times on fresh editors; each key counts with its fastest time,
// and the median and the worst of the 50 keys are printed. The pane builds its completion list
// after the typed character is painted; the time until that list is up (the event loop idle again)
// is printed for information.

#include "interface/editor_pane.h"
#include "interface/python_lexer.h"
#include "interface/themes.h"
#include "modes/api/shared.h"
#include "modes/api/vornel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarn;

namespace {

// A program as a beginner writes it; the files are this block repeated.
const QString BLOCK = QStringLiteral("from pyvornel import board\n"
                                     "import time\n"
                                     "\n"
                                     "\n"
                                     "def blink(pin, times):\n"
                                     "    # blink the LED on the given pin\n"
                                     "    for count in range(times):\n"
                                     "        board.display.show(board.Image.HEART)\n"
                                     "        time.sleep(0.5)\n"
                                     "        board.display.clear()\n"
                                     "\n"
                                     "\n"
                                     "score = 0\n"
                                     "while board.button_a.is_pressed():\n"
                                     "    score = score + 1\n");

// 50 keys: a line with words that bring up the completion list, a dotted
// name and a call tip, then the start of a second line.
const QString KEYS = QStringLiteral("\nvalue = board.display.get_pixel(count, 2) + score\nsc");

QString repeated_block(int lines, int bytes)
{
    const int block_lines = int(BLOCK.count(QLatin1Char('\n')));
    QString text;
    for (int count = 0; count < lines && text.size() < bytes; count += block_lines)
        text += BLOCK;
    return text;
}

// Notes when a watched widget has finished painting.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    QWidget *watched = nullptr;
    bool painted = false;
    QElapsedTimer clock;
    qint64 painted_at = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool paint = receiver == watched && event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (paint && !painted) {
            painted = true;
            painted_at = clock.nsecsElapsed();
        }
        return result;
    }
};

TimedApplication *application()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

struct Keystroke
{
    double painted; // ms from the key press to the end of the editor's paint
    double idle;    // ms until nothing is left to do
};

Keystroke press(QsciScintilla &editor, QChar key)
{
    TimedApplication &app = *application();
    app.watched = editor.viewport();
    app.painted = false;
    const qint64 start = app.clock.nsecsElapsed();
    if (key == QLatin1Char('\n'))
        QTest::keyClick(&editor, Qt::Key_Return);
    else
        QTest::keyClicks(&editor, QString(key));
    while (!app.painted)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return {(app.painted_at - start) / 1e6, (app.clock.nsecsElapsed() - start) / 1e6};
}

struct Figures
{
    double median;
    double worst;
};

Figures figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

void show(QsciScintilla &editor)
{
    // Within the screen: the completion list goes on the screen of the caret.
    editor.resize(700, 500);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        std::abort();
}

constexpr int ROUNDS = 3;

struct Round
{
    std::vector<double> floor_painted;
    std::vector<double> pane_painted;
    std::vector<double> pane_idle;
};

Round type_keys(const QString &text, int line, int index)
{
    QsciScintilla floor;
    PythonLexer floor_lexer;
    DayTheme().apply_to(floor_lexer);
    floor.setUtf8(true);
    floor.setFont(Font().load());
    floor.setLexer(&floor_lexer);
    floor.setText(text);
    floor.zoomTo(1); // the pane's default text size

    EditorPane pane({}, text);
    QStringList api;
    append_api_texts(api, SHARED_APIS);
    append_api_texts(api, VORNEL_APIS);
    pane.set_api(api);
    show(floor);
    show(pane);
    // The completion data is prepared on a worker thread once the tab shows; the word lists
    // are there only when it has ended.
    const auto prepared = [&pane] {
        QStringList words;
        if (pane.api())
            pane.api()->updateAutoCompletionList({QStringLiteral("abs")}, words);
        return !words.isEmpty();
    };
    QElapsedTimer waiting;
    waiting.start();
    while (!prepared() && waiting.elapsed() < 60000)
        QTest::qWait(10);
    if (!prepared())
        std::abort();

    for (QsciScintilla *editor :
         {static_cast<QsciScintilla *>(&floor), static_cast<QsciScintilla *>(&pane)}) {
        editor->setCursorPosition(line, index);
        editor->ensureCursorVisible();
    }
    QTest::qWait(50);
    Round round;
    for (const QChar key : KEYS) {
        round.floor_painted.push_back(press(floor, key).painted);
        const Keystroke keystroke = press(pane, key);
        round.pane_painted.push_back(keystroke.painted);
        round.pane_idle.push_back(keystroke.idle);
    }
    return round;
}

void keep_fastest(std::vector<double> &fastest, const std::vector<double> &times)
{
    if (fastest.empty())
        fastest = times;
    for (size_t key = 0; key < times.size(); ++key)
        fastest[key] = std::min(fastest[key], times[key]);
}

void run(const char *name, const QString &text, int line, int index)
{
    Round fastest;
    for (int round = 0; round < ROUNDS; ++round) {
        const Round times = type_keys(text, line, index);
        keep_fastest(fastest.floor_painted, times.floor_painted);
        keep_fastest(fastest.pane_painted, times.pane_painted);
        keep_fastest(fastest.pane_idle, times.pane_idle);
    }
    const Figures bare = figures(fastest.floor_painted);
    const Figures tab = figures(fastest.pane_painted);
    const Figures idle = figures(fastest.pane_idle);
    std::printf("%-18s median %8.2f ms  floor %8.2f ms  ratio %5.2f (target <= 1.5); "
                "list up after %.2f ms\n",
                name, tab.median, bare.median, tab.median / bare.median, idle.median);
    std::printf("%-18s worst  %8.2f ms  floor %8.2f ms  ratio %5.2f (target <= 1.5); "
                "list up after %.2f ms\n",
                name, tab.worst, bare.worst, tab.worst / bare.worst, idle.worst);
}

} // namespace

int main(int argc, char *argv[])
{
    TimedApplication application(argc, argv);
    application.clock.start();
    const QString small = repeated_block(300, 1 << 30);
    run("300 lines", small, 150, 0);
    const QString big = repeated_block(1 << 30, 5 * 1000 * 1000);
    run("5 MB", big, big.count(QLatin1Char('\n')) / 2, 0);
    const QString long_line = QStringLiteral("x = [") + QStringLiteral("1, ").repeated(66666) +
                              QStringLiteral("1]\n") + small;
    run("200 000-char line", long_line, 0, long_line.indexOf(QLatin1Char('\n')));
    return 0;
}
