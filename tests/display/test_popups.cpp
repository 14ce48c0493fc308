// Notes, call tips and the completion list at the largest zoom stay inside
// a window of a 1366 x 768 laptop screen (run under Xvfb).

#include "fixture.h"
#include "interface/editor_pane.h"
#include "modes/base_mode.h"

#include <QListWidget>
#include <Qsci/qscilexerpython.h>
#include <QtTest>

using namespace tarn;

// Opens an editor window of laptop size at a high zoom and checks that what pops up over the text
// does not run out of it. init() builds a new application and pane for each test and waits until
// the API table is ready, because call tips and completions are looked up there; cleanup()
// destroys them. The tests then add notes or type code, and compare widths in pixels or rectangles
// in global coordinates.
class TestPopups : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;
    // Set anew by init() for each test, and not to be used once cleanup() has reset the
    // application.
    EditorPane *pane = nullptr;

    // Uses the window's inside, without the frame. Global coordinates are needed because a popup
    // can be a window of its own, whose position is not relative to this one.
    QRect window_bounds() const
    {
        return QRect(app->window.mapToGlobal(QPoint(0, 0)), app->window.size());
    }

    static QRect global_geometry(const QWidget &popup)
    {
        return QRect(popup.mapToGlobal(QPoint(0, 0)), popup.size());
    }

    // The API table is prepared on a worker thread; its word lists show it.
    bool prepared() const
    {
        QStringList words;
        // The pane may not have its table yet, and init() polls this from the start, so a null
        // result counts as not prepared.
        if (pane->api())
            pane->api()->updateAutoCompletionList({"abs"}, words);
        return !words.isEmpty();
    }

private slots:
    void init()
    {
        app = std::make_unique<testing::Application>();
        // A maximised window on a 1366 x 768 screen, below a panel.
        app->window.setMinimumSize(0, 0);
        // The 28 pixels missing from the screen height of 768 are left to the panel.
        app->window.resize(1366, 740);
        app->window.move(0, 0);
        pane = app->window.add_tab({}, "from pyvornel import board\n",
                                   app->editor->current_mode().api(), "\n");
        // set_zoom() takes no argument, so the position has to be stored before the call.
        app->window.zoom_position = 6;
        app->window.set_zoom();
        app->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app->window));
        QTRY_VERIFY(prepared());
        pane->setFocus();
        pane->setCursorPosition(1, 0);
    }

    void cleanup() { app.reset(); }

    void notes_are_broken_to_the_text_area()
    {
        CheckRecord error;
        error.line_no = 0;
        error.column = 4;
        error.message =
            "Syntax error. Python cannot understand this line. Check for missing characters!";
        CheckRecord style = error;
        style.message = "Comparison to None should be 'if cond is None:'";
        app->window.annotate_code({{0, {error}}}, "error");
        app->window.annotate_code({{0, {style}}}, "style");
        app->window.show_annotations();
        // The viewport includes the margins, so the widths of margins 0 to 4 are taken off to get
        // the room for text.
        int text_area = pane->viewport()->width();
        for (int margin = 0; margin < 5; ++margin)
            text_area -= pane->marginWidth(margin);
        const QStringList lines = pane->annotation(0).split('\n');
        // Two notes fill at least two lines, so a third shows that one of them was broken.
        QVERIFY(lines.size() > 2);
        // Joining the lines with spaces must give back both messages, each after its arrow. A
        // break inside a word would leave a space there, and a lost word would show as well.
        QCOMPARE(lines.join(' ').simplified(),
                 QString("\u2191 " + error.message + " \u2191 " + style.message).simplified());
        for (const QString &line : lines) {
            // Measures the line in pixels in the given style, since a count of characters would
            // not tell how wide it is drawn.
            const int width = int(pane->SendScintilla(QsciScintilla::SCI_TEXTWIDTH,
                                                      QsciLexerPython::UnclosedString,
                                                      line.toUtf8().constData()));
            QVERIFY2(width < text_area, qPrintable(line));
        }
    }

    void call_tip_stays_inside()
    {
        QTest::keyClicks(pane, "board.display.scroll(");
        QTRY_VERIFY(pane->isCallTipActive());
        // The tip's class is internal to the editor component, so it is found by its class name.
        QWidget *tip = nullptr;
        for (QWidget *child : pane->findChildren<QWidget *>())
            if (child->inherits("QsciSciCallTip") && child->isVisible())
                tip = child;
        QVERIFY(tip);
        QVERIFY2(window_bounds().contains(global_geometry(*tip)),
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(tip->x())
                                .arg(tip->y())
                                .arg(tip->width())
                                .arg(tip->height())));
    }

    void completion_list_stays_inside()
    {
        // The statement in front moves the caret to the right, 28 characters in all, which leaves
        // the list less room before the window's edge.
        QTest::keyClicks(pane, "x = 1; board.p0.set_analog_p");
        QTRY_VERIFY(pane->isListActive());
        auto *list = pane->findChild<QListWidget *>();
        QVERIFY(list);
        // Retried, because the list may still be moved or resized after it has become active.
        QTRY_VERIFY(window_bounds().contains(global_geometry(*list)));
    }
};

QTEST_MAIN(TestPopups)
#include "test_popups.moc"
