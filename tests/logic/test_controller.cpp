/*
 * Drives the editor's commands through a complete application and checks what they leave in the
 * window, the tabs and the log. Each test gets an Application from init, and cleanup destroys it.
 * The find and replace dialog blocks its caller, so its answer is queued before find_replace is
 * called. The zoom tests send real key and wheel events, so the whole path from the shortcut to
 * the level of each tab is covered.
 */
#include "fixture.h"
#include "i18n.h"
#include "interface/button_bar.h"
#include "interface/dialogs/find_replace_dialog.h"
#include "interface/editor_pane.h"
#include "interface/status_bar.h"
#include "log.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

using namespace tarn;

class TestController : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::Application> app;

    // Fills the next find/replace dialog and presses OK.
    static void answer_find_replace(const QString &find, const QString &replace, bool all)
    {
        // A timer of 0 fires when the event loop next runs, which is inside the dialog that the
        // caller opens right after this. The values are captured as copies, because the arguments
        // may be gone by then.
        QTimer::singleShot(0, [=] {
            auto *dialog = qobject_cast<FindReplaceDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->find_term->setText(find);
            dialog->replace_term->setText(replace);
            dialog->replace_all_flag->setChecked(all);
            dialog->accept();
        });
    }

private slots:
    void init() { app = std::make_unique<testing::Application>(true); }
    void cleanup() { app.reset(); }

    void theme_cycles_and_unknown_becomes_day()
    {
        QStringList seen;
        // The cycle starts at day, so three steps visit every theme and end where they began.
        for (int i = 0; i < 3; ++i) {
            app->editor->toggle_theme();
            seen << app->editor->theme;
        }
        QCOMPARE(seen, (QStringList{"night", "contrast", "day"}));
        // An unknown theme has no place in the cycle. The next step leads to day and not to the
        // theme that follows it.
        app->editor->theme = "sepia";
        app->editor->toggle_theme();
        QCOMPARE(app->editor->theme, QString("day"));
    }

    void help_address_has_language_and_short_version()
    {
        QVERIFY(Editor::help_address("de_DE").endsWith("/de/help/1.1"));
        QVERIFY(Editor::help_address("ja_JP").startsWith("https://"));
        // Locale names that carry no language fall back to the English help.
        for (const char *no_language : {"C", "POSIX", ""})
            QVERIFY2(Editor::help_address(no_language).endsWith("/en/help/1.1"), no_language);
    }

    void find_replace_messages_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << "cat cat cat"
                             << "cat"
                             << "dog" << false << "Replaced \"cat\" with \"dog\"."
                             << "dog cat cat";
        QTest::newRow("all") << "cat cat cat"
                             << "cat"
                             << "dog" << true << "Replaced 3 matches of \"cat\" with \"dog\"."
                             << "dog dog dog";
        QTest::newRow("none") << "cat cat cat"
                              << "cow"
                              << "dog" << true << "Could not find \"cow\"."
                              << "cat cat cat";
        // An empty replacement means a plain search. Even with "all" set the matches are only
        // highlighted, not deleted.
        QTest::newRow("highlight only") << "cat cat cat"
                                        << "cat"
                                        << "" << true << "Highlighting matches for \"cat\"."
                                        << "cat cat cat";
        // As a regular expression "t[0]" would look for "t0", which is not in the text. Finding it
        // shows that the brackets are taken literally.
        QTest::newRow("brackets found as written")
            << "cat[0] cat"
            << "t[0]"
            << "" << false << "Highlighting matches for \"t[0]\"."
            << "cat[0] cat";
    }

    void find_replace_messages()
    {
        QFETCH(QString, before);
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(bool, all);
        QFETCH(QString, message);
        QFETCH(QString, text);
        EditorPane *tab = app->window.current_tab();
        tab->setText(before);
        // The search goes on from the cursor, so it is put at the start for the single replacement
        // to hit the first "cat".
        tab->setCursorPosition(0, 0);
        answer_find_replace(find, replace, all);
        app->editor->find_replace();
        QCOMPARE(app->window.status_bar->currentMessage(), message);
        QCOMPARE(tab->text(), text);
        // The term is kept in the editor, whether or not it was found.
        QCOMPARE(app->editor->find, find);
    }

    void empty_find_is_refused()
    {
        testing::MessageRecorder messages;
        answer_find_replace("", "x", false);
        app->editor->find_replace();
        QCOMPARE(messages.texts, QStringList{"You must provide something to find."});
    }

    void mode_change_rebuilds_and_clears()
    {
        EditorPane *tab = app->window.current_tab();
        tab->annotate_code({{0, {CheckRecord{0, 0, "note", "E1"}}}}, "error");
        tab->show_annotations();
        app->editor->change_mode("vornel");
        QCOMPARE(tab->annotation(0), QString());
        QCOMPARE(app->window.status_bar->currentMessage(),
                 QString("Changed to Ostrel Vornel MicroPython mode."));
        QCOMPARE(app->window.status_bar->mode_label->text(), QString("Ostrel Vornel MicroPython"));
        // Changing to this mode also leaves the window with a timer, set to five seconds.
        QVERIFY(app->window.timer());
        QCOMPARE(app->window.timer()->interval(), 5000);
    }

    void board_mode_offers_the_completion_tables()
    {
        const QStringList api = app->editor->current_mode().api();
        // The exact number guards against entries lost or doubled in the tables, so it has to be
        // changed along with them.
        QCOMPARE(api.size(), 485);
        QVERIFY(api.first().startsWith("find(sub, start, end) \nReturn the lowest index"));
        // An entry is the signature, a line end and the documentation. Cutting at the first line
        // end leaves the signature alone.
        QCOMPARE(api.at(81).left(api.at(81).indexOf('\n')),
                 QString("pyvornel.board.button_a.is_pressed() "));
        QVERIFY(api.contains("pyvornel.board.display.BLACK"));

        // the documentation in the user's language, the code as it is
        install_translation(TARN_BINARY_DIR "/share/locale", "de_DE");
        // The tables are asked for again, because the list fetched above keeps the texts it was
        // made with.
        const QStringList german = app->editor->current_mode().api();
        // The empty catalogue takes the translation away before the checks. A failed check leaves
        // the function at once, and later tests would otherwise meet German messages.
        install_catalogue(Catalogue());
        QVERIFY2(german.first().startsWith("find(sub, start, end) \nGibt "),
                 qPrintable(german.first()));
        // This entry consists of the name alone, with no documentation to translate, so it is the
        // same in both languages.
        QVERIFY(german.contains("pyvornel.board.display.BLACK"));
    }

    void zoom_keys_go_through_the_program_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("wheel");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("record");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << QPoint() << -1 << "Zoom out";
        QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << ctrl << QPoint() << 1 << "Zoom in";
        // On many keyboards + is the shifted =, so Ctrl with the unshifted key has to zoom in as
        // well.
        QTest::newRow("Ctrl+= (+ without Shift)")
            << int(Qt::Key_Equal) << ctrl << QPoint() << 1 << "Zoom in";
        // Keypad keys arrive with a modifier of their own, which a shortcut for plain Ctrl and
        // minus would not match.
        QTest::newRow("Ctrl and keypad -")
            << int(Qt::Key_Minus) << int(Qt::ControlModifier | Qt::KeypadModifier) << QPoint() << -1
            << "Zoom out";
        // A key of 0 marks the wheel rows. 120 is the angle of one notch, counted in eighths of a
        // degree.
        QTest::newRow("Ctrl+wheel up") << 0 << ctrl << QPoint(0, 120) << 1 << "Zoom in";
        QTest::newRow("Ctrl+wheel down") << 0 << ctrl << QPoint(0, -120) << -1 << "Zoom out";
    }

    // Every zoom key pressed in an editor moves the window's level (which
    // the session keeps), writes its record and zooms every tab alike.
    void zoom_keys_go_through_the_program()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, wheel);
        QFETCH(int, step);
        QFETCH(QString, record);
        QTemporaryDir logs;
        log::attach_file(logs.filePath("tarn.log"));
        // Two tabs, of which only the second gets the event. The first shows whether the level
        // reaches tabs in the background.
        EditorPane *other = app->window.add_tab({}, "x = 1\n", {}, "\n");
        EditorPane *pane = app->window.add_tab({}, "y = 2\n", {}, "\n");
        app->window.activateWindow();
        // Shortcuts work only in the active window, so a key sent too early would be lost.
        QVERIFY(QTest::qWaitForWindowActive(&app->window));
        pane->setFocus();
        const int before = app->window.zoom_position;
        if (key) {
            QTest::keyClick(pane, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            // The pane leaves it to the window (tests/interface).
            QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), wheel, Qt::NoButton,
                              Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
            QApplication::sendEvent(&app->window, &event);
        }
        log::detach_file();
        QCOMPARE(app->window.zoom_position, before + step);
        const long zoom = pane->SendScintilla(QsciScintilla::SCI_GETZOOM);
        QCOMPARE(other->SendScintilla(QsciScintilla::SCI_GETZOOM), zoom);
        QCOMPARE(zoom, step > 0 ? 4L : -2L); // the levels "l" and "s"
        // The key must act as a shortcut only and not also type its character into the text.
        QCOMPARE(pane->text(), QString("y = 2\n"));
        QFile log_file(logs.filePath("tarn.log"));
        QVERIFY(log_file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log_file.readAll()).contains("INFO: " + record + "\n"));
    }

    void disabled_button_shortcut_does_not_fire()
    {
        QAction *zoom = app->window.button_bar->slot_map.value("zoom-in");
        QCOMPARE(zoom->shortcut(), QKeySequence("Ctrl++"));
        app->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app->window));
        zoom->setEnabled(false);
        const int before = app->window.zoom_position;
        // Goes through the keyboard and not through trigger(), since the point is whether Qt still
        // takes the shortcut of a disabled action.
        QTest::keySequence(&app->window, QKeySequence("Ctrl++"));
        QCOMPARE(app->window.zoom_position, before);
        // The same keys have to work once the action is enabled. Without this the check above
        // would also pass if they never reached the window.
        zoom->setEnabled(true);
        QTest::keySequence(&app->window, QKeySequence("Ctrl++"));
        QCOMPARE(app->window.zoom_position, before + 1);
    }
};

QTEST_MAIN(TestController)
#include "test_controller.moc"
