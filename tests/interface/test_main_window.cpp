/*
 * Drives a real Window through Qt Test: titles, zoom, tabs, the button bar, the status bar and
 * text replacement. init() builds a new testing::Application before each test and each data row,
 * and cleanup() destroys it, so no test works on a window that another has changed. Slots ending
 * in _data fill the table whose columns the slot of the same name fetches. Calls that open a modal
 * box block until it closes, so the answer is queued on a timer before the call is made. Effects
 * that arrive through the event loop are awaited with the QTRY macros.
 */
#include "fixture.h"
#include "interface/button_bar.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/panes/plotter_pane.h"
#include "interface/panes/repl_pane.h"
#include "interface/status_bar.h"
#include "resources.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMessageBox>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

using namespace tarn;

// Qt Test finds the tests as private slots. A _data slot runs before init(), while app is still
// empty, so it must not call window().
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;

    // The reference holds only until cleanup() resets app, so nothing may keep it beyond one test.
    Window &window() { return app->window; }

    // Answers the next modal box with `key` once it shows.
    static void press_in_next_box(Qt::Key key)
    {
        // A zero timer fires at the next turn of the event loop, and that is the loop the modal
        // box itself runs. It has to be queued before the call that opens the box, since that call
        // does not return until the box is answered. One call answers one box.
        QTimer::singleShot(0, [key] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            QTest::keyClick(box, key);
        });
    }

private slots:
    void init() { app = std::make_unique<testing::Application>(); }
    void cleanup() { app.reset(); }

    // A pane that opens takes the keyboard focus, so that typing goes to the
    // board at once; closing it hands the focus back to the current tab.
    void new_panes_take_the_keyboard_focus()
    {
        window().show();
        // Qt gives a widget the keyboard focus only inside the active window, so without this wait
        // hasFocus() could stay false.
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        // The pane talks to a QIODevice, so a buffer in memory can take the place of a board's
        // port.
        QBuffer serial;
        serial.open(QIODevice::ReadWrite);
        auto *repl = new VornelREPLPane(&serial);
        window().add_repl(repl, "Vornel");
        QTRY_VERIFY(repl->hasFocus());
#ifdef TARN_CHARTS
        auto *plotter = new PlotterPane;
        // The test has not closed the REPL pane, so this also covers the focus moving on to a pane
        // that opens later.
        window().add_plotter(plotter, "Vornel");
        QTRY_VERIFY(plotter->hasFocus());
#endif
    }

    void title_follows_current_tab()
    {
        const QString bare = "Vornel Tarn 1.0.2 (based on Tarn 1.1.0.alpha.2)";
        QCOMPARE(window().windowTitle(), bare);
        // The title shows the file name without its folder.
        EditorPane *pane = window().add_tab("/tmp/hello.py", "x = 1\n", {}, "\n");
        QCOMPARE(window().windowTitle(), bare + " - hello.py");
        pane->insert("y");
        // An edit adds the bullet to the window title, while the text of the tab itself stays as
        // it was.
        QCOMPARE(window().windowTitle(), bare + " - hello.py \u2022");
        QCOMPARE(window().tabs->tabText(0), QString("hello.py"));
        // Clearing the modified mark lets the tab close without a question; a modal box here would
        // block, as nothing is queued to answer it.
        pane->setModified(false);
        window().tabs->removeTab(0);
        QCOMPARE(window().windowTitle(), bare);
    }

    void zoom_ends_still_emit()
    {
        QSignalSpy in(&window(), &Window::_zoom_in);
        QSignalSpy out(&window(), &Window::_zoom_out);
        // Zoom starts at position 2, so four steps reach the top at 6. The fifth stays there but
        // still emits, which is why five signals are counted and the fourth, at(3), already says
        // "xxxl".
        for (int i = 0; i < 5; ++i)
            window().zoom_in();
        QCOMPARE(window().zoom_position, 6);
        QCOMPARE(in.size(), 5);
        QCOMPARE(in.last().first().toString(), QString("xxxl"));
        QCOMPARE(in.at(3).first().toString(), QString("xxxl"));
        // From 6, six steps reach 0 and the seventh emits "xs" once more without moving.
        for (int i = 0; i < 7; ++i)
            window().zoom_out();
        QCOMPARE(window().zoom_position, 0);
        QCOMPARE(out.size(), 7);
        QCOMPARE(out.last().first().toString(), QString("xs"));
    }

    void wheel_zoom_needs_exactly_ctrl_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("delta");
        // Each row starts from a fresh window at position 2, so 3 means one step in, 1 one step
        // out and 2 no change.
        QTest::addColumn<int>("position");
        QTest::newRow("ctrl up zooms in") << int(Qt::ControlModifier) << QPoint(0, 120) << 3;
        QTest::newRow("ctrl down zooms out") << int(Qt::ControlModifier) << QPoint(0, -120) << 1;
        // A sideways turn has a vertical delta of 0, and whatever is not upwards counts as zooming
        // out: 2 becomes 1.
        QTest::newRow("ctrl horizontal zooms out")
            << int(Qt::ControlModifier) << QPoint(120, 0) << 1;
        // The modifiers must equal Ctrl, not merely contain it, so a second key held down turns
        // zooming off.
        QTest::newRow("ctrl shift does nothing")
            << int(Qt::ControlModifier | Qt::ShiftModifier) << QPoint(0, 120) << 2;
        QTest::newRow("no modifier does nothing") << int(Qt::NoModifier) << QPoint(0, 120) << 2;
    }

    void wheel_zoom_needs_exactly_ctrl()
    {
        QFETCH(int, modifiers);
        QFETCH(QPoint, delta);
        QFETCH(int, position);
        // The pixel delta is left empty and the movement is in the angle delta, where 120 is one
        // notch of a common wheel.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), delta, Qt::NoButton,
                          Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        // sendEvent() delivers at once and leaves the event with the caller, so the event can live
        // on the stack and the position can be checked right after.
        QApplication::sendEvent(&window(), &event);
        QCOMPARE(window().zoom_position, position);
    }

    void pane_leaves_modified_wheel_to_parents()
    {
        // 500 lines are far more than the window can show, so a plain turn downwards would have
        // room to scroll. Only then does a first visible line of 0 prove that the pane left the
        // wheel alone.
        EditorPane *pane = window().add_tab({}, QString("line\n").repeated(500), {}, "\n");
        window().resize(800, 600);
        for (auto modifiers : {Qt::ControlModifier, Qt::ShiftModifier}) {
            QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pane->viewport(), &event);
            // An event that is not accepted is offered to the parent widgets, which is how a Ctrl
            // turn over the text can reach the window's zoom.
            QVERIFY(!event.isAccepted());
            QCOMPARE(pane->firstVisibleLine(), 0);
        }
    }

    // Enter must not confirm by accident: it gives the same answer as Escape. Each key press is
    // queued anew, because the first is used up by the first box.
    void confirmation_enter_answers_cancel()
    {
        press_in_next_box(Qt::Key_Return);
        QCOMPARE(window().show_confirmation("Sure?"), QMessageBox::Cancel);
        press_in_next_box(Qt::Key_Escape);
        QCOMPARE(window().show_confirmation("Sure?"), QMessageBox::Cancel);
    }

    void closing_modified_tab_asks()
    {
        EditorPane *clean = window().add_tab("/tmp/a.py", "a\n", {}, "\n");
        EditorPane *dirty = window().add_tab("/tmp/b.py", "b\n", {}, "\n");
        dirty->insert("x");
        QCOMPARE(window().tabs->state_image(dirty), QString("document-dirty.svg"));
        QCOMPARE(window().tabs->state_image(clean), QString("document.svg"));

        // Escape cancels the question, so the modified tab at index 1 must still be there
        // afterwards.
        press_in_next_box(Qt::Key_Escape);
        window().tabs->removeTab(1);
        QCOMPARE(window().tab_count(), 2);

        // press_in_next_box() will not do here, since Enter answers Cancel; the Ok button has to
        // be clicked itself.
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            box->button(QMessageBox::Ok)->click();
        });
        window().tabs->removeTab(1);
        QCOMPARE(window().tab_count(), 1);
        // No answer is queued for this call, so a box appearing here would hang the test instead
        // of passing unseen.
        window().tabs->removeTab(0); // unmodified: no question
        QCOMPARE(window().tab_count(), 0);
    }

    void close_button_follows_its_tab_after_reordering()
    {
        EditorPane *first = window().add_tab("/tmp/first.py", "1\n", {}, "\n");
        EditorPane *second = window().add_tab("/tmp/second.py", "2\n", {}, "\n");
        // The second tab moves from index 1 to 0. A close button that remembered the index it was
        // created with would now close the first tab.
        window().tabs->tabBar()->moveTab(1, 0);
        QCOMPARE(window().tabs->pane(0), second);
        // The tab bar's button widget is a container, and the QToolButton to click is a child of
        // it.
        auto *close =
            window().tabs->tabBar()->tabButton(0, QTabBar::RightSide)->findChild<QToolButton *>();
        close->click();
        QCOMPARE(window().widgets(), QList<EditorPane *>{first});
    }

    void state_image_returns_after_undo()
    {
        EditorPane *pane = window().add_tab("/tmp/u.py", "u\n", {}, "\n");
        pane->insert("z");
        QCOMPARE(window().tabs->state_image(pane), QString("document-dirty.svg"));
        // Undo brings the text back to where it was unmodified, so the dirty image must go without
        // any saving.
        pane->undo();
        QCOMPARE(window().tabs->state_image(pane), QString("document.svg"));
    }

    void compact_bar_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("label");
        // At width 1000 a height of 700 gives icons of 48, but 600 and 500 give 64, so a height of
        // exactly 600 still counts as short. Of these rows only 900 by 500 shrinks the labels too,
        // to 10 pixels.
        QTest::newRow("narrow and tall") << QSize(1000, 700) << 48 << 14;
        QTest::newRow("small") << QSize(900, 500) << 32 << 10;
        QTest::newRow("short but not narrow") << QSize(1000, 500) << 64 << 14;
        QTest::newRow("height exactly 600") << QSize(1000, 600) << 64 << 14;
        QTest::newRow("large") << QSize(1200, 800) << 64 << 14;
    }

    // With few buttons, all fit: the sizes for the window's shape hold.
    // (tests/display checks the whole bar in every language.)
    void compact_bar()
    {
        // This local variable hides the window() method for the rest of the slot; the bar below is
        // built on its own and does not need the main window.
        QFETCH(QSize, window);
        QFETCH(int, icon);
        QFETCH(int, label);
        ButtonBar bar(nullptr);
        for (const char *name : {"new", "load", "save"})
            bar.addAction(name, name, name);
        bar.set_responsive_mode(window.width(), window.height());
        QCOMPARE(bar.iconSize(), QSize(icon, icon));
        QCOMPARE(bar.styleSheet(), QString("QWidget{font-size: %1px;}").arg(label));
    }

    void bar_holds_fixed_and_mode_buttons()
    {
        const QStringList expected{"modes",   "new",          "load",         "save",
                                   "run",     "flash_vornel", "files_vornel", "repl",
                                   "plotter", "zoom-in",      "zoom-out",     "theme",
                                   "check",   "tidy",         "help",         "quit"};
        // The whole list is compared, so adding, dropping or moving a button means changing this
        // test. Separators are not in slot_order and are counted from the actions below.
        QCOMPARE(window().button_bar->slot_order, expected);
        int separators = 0;
        for (QAction *action : window().button_bar->actions())
            separators += action->isSeparator();
        QCOMPARE(separators, 5);
        QCOMPARE(window().button_bar->objectName(), QString("StandardToolBar"));
        // This policy also keeps the request from being passed on to the parent widget, which
        // NoContextMenu would allow.
        QCOMPARE(window().button_bar->contextMenuPolicy(), Qt::PreventContextMenu);
        QCOMPARE(window().button_bar->slot_map.value("repl")->toolTip(),
                 QString("Use the REPL to live-code on the Vornel."));
    }

    void theme_button_shows_next_theme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("icon");
        // The button shows where a click leads: night leads to contrast, contrast to day, and day
        // back to night, whose image is plain "theme".
        QTest::newRow("night") << "night"
                               << "theme_contrast";
        QTest::newRow("contrast") << "contrast"
                                  << "theme_day";
        QTest::newRow("day") << "day"
                             << "theme";
        QTest::newRow("unknown means day") << "sepia"
                                           << "theme";
        QTest::newRow("empty means day") << ""
                                         << "theme";
    }

    void theme_button_shows_next_theme()
    {
        QFETCH(QString, theme);
        QFETCH(QString, icon);
        QSignalSpy loaded(&window(), &Window::load_theme);
        window().set_theme(theme);
        // The signal carries the name exactly as given. For "sepia" it says "sepia", although the
        // button treats the theme as day.
        QCOMPARE(loaded.last().first().toString(), theme);
        // QIcon has no equality operator, so the icons are compared as drawn pixels.
        const QImage shown =
            window().button_bar->slot_map.value("theme")->icon().pixmap(32).toImage();
        // The dark looks draw the light copy of the image.
        QCOMPARE(shown, load_theme_icon(icon, theme).pixmap(32).toImage());
        // Equal cache keys mean that both calls gave the same icon. That holds for day, "sepia"
        // and the empty name, while night and contrast get an icon of their own.
        QCOMPARE(load_theme_icon(icon, theme).cacheKey() == load_icon(icon).cacheKey(),
                 theme != "night" && theme != "contrast");
    }

    void checker_icon_returns_after_half_a_second()
    {
        QAction *check = window().button_bar->slot_map.value("check");
        const QImage idle = load_icon("check.png").pixmap(32).toImage();
        window().set_checker_icon("check-bad.png");
        // Checked before the event loop runs again, so the timer that brings the idle icon back
        // cannot have fired yet.
        QCOMPARE(check->icon().pixmap(32).toImage(),
                 load_icon("check-bad.png").pixmap(32).toImage());
        QTRY_COMPARE_WITH_TIMEOUT(check->icon().pixmap(32).toImage(), idle, 2000);
    }

    void status_message_is_replaced_and_expires()
    {
        window().status_bar->set_message("first", 5000);
        window().status_bar->set_message("second", 100);
        QCOMPARE(window().status_bar->currentMessage(), QString("second"));
        // The wait of 2000 ms is shorter than the first message's 5000, so only the second
        // message's own 100 ms can clear the bar in time. The first must not come back either.
        QTRY_COMPARE_WITH_TIMEOUT(window().status_bar->currentMessage(), QString(), 2000);
    }

    void logs_label_and_shortcut_call_handler()
    {
        int calls = 0;
        window().status_bar->connect_logs([&calls] { ++calls; }, "Ctrl+Shift+D");
        QCOMPARE(window().status_bar->logs_label->objectName(), QString("AdministrationLabel"));
        // The handler has to answer the right button too, and once per click, not for press and
        // release separately.
        QTest::mouseClick(window().status_bar->logs_label, Qt::RightButton);
        QCOMPARE(calls, 1);
    }

    void replace_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("regular_expression");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("result");
        QTest::newRow("every letter") << "aaa"
                                      << "a"
                                      << "b" << false << 3 << "bbb";
        QTest::newRow("brackets as written") << "y = x[0] + x[0]"
                                             << "x[0]"
                                             << "x[1]" << false << 2 << "y = x[1] + x[1]";
        // Read as a pattern, "a+b" would match "aab" and miss the literal "a+b", giving "a+b c".
        // The expected "c aab" shows that the target is taken as written.
        QTest::newRow("plus as written") << "a+b aab"
                                         << "a+b"
                                         << "c" << false << 1 << "c aab";
        QTest::newRow("dot as written") << "abc a.c"
                                        << "a.c"
                                        << "X" << false << 1 << "abc X";
        QTest::newRow("regular expression") << "abc adc"
                                            << "a.c"
                                            << "X" << true << 2 << "X X";
        QTest::newRow("no match") << "abc"
                                  << "z"
                                  << "X" << false << 0 << "abc";
        // Empty matches: the loop steps past them and ends.
        QTest::newRow("empty matches end") << "ab"
                                           << "x*"
                                           << "-" << true << 2 << "-a-b";
        // The text ends with a line break, so the empty last line has a start as well: three
        // matches, at offsets 0, 2 and 4.
        QTest::newRow("line starts end") << "a\nb\n"
                                         << "^"
                                         << "#" << true << 3 << "#a\n#b\n#";
    }

    void replace_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QString, replacement);
        QFETCH(bool, regular_expression);
        QFETCH(int, count);
        QFETCH(QString, result);
        EditorPane *pane = window().add_tab({}, text, {}, "\n");
        // The third argument asks for all matches, and the return value is how many were replaced.
        QCOMPARE(window().replace_text(target, replacement, true, regular_expression), count);
        QCOMPARE(pane->text(), result);
        // One undo step takes back every replacement.
        pane->undo();
        // In the "no match" row there is no replacement to undo, so this also shows that loading
        // the text into the tab is not an undo step.
        QCOMPARE(pane->text(), text);
    }

    void single_replace_wraps_to_start()
    {
        EditorPane *pane = window().add_tab({}, "cat dog", {}, "\n");
        // Column 6 is the "g" of "dog", so "cat" lies behind the cursor and is found only if the
        // search goes on from the start.
        pane->setCursorPosition(0, 6);
        QCOMPARE(window().replace_text("cat", "cow", false), 1);
        QCOMPARE(pane->text(), QString("cow dog"));
        // A failed search returns false, and the next one must still work and select its match.
        QVERIFY(!window().highlight_text("bird"));
        QVERIFY(window().highlight_text("dog"));
        QCOMPARE(pane->selectedText(), QString("dog"));
    }
};

// QTEST_MAIN supplies main() with the application object. The moc output is included after it
// because the class is declared in this source file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
