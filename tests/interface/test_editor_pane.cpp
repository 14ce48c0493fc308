/*
 * Builds editor panes from short texts, acts on them as a user or the main window would, and reads
 * the result back through the widget's own methods or through raw Scintilla messages. The raw
 * messages are needed for what the widget does not expose, such as indicators at a position,
 * annotation styles and the real font size. Raw positions count bytes of the UTF-8 text, while
 * line and index pairs count characters, so the tests convert between them with
 * positionFromLineIndex(). Each test makes its own panes, so no state passes from one to the next.
 * Most panes are never shown; the test for marks in view shows its pane because it depends on a
 * real visible area.
 */
#include "interface/brace_highlight.h"
#include "interface/editor_pane.h"
#include "interface/themes.h"

#include <QMimeData>
#include <QSignalSpy>
#include <Qsci/qscilexerpython.h>
#include <QtTest>

using namespace tarn;

class TestEditorPane : public QObject
{
    Q_OBJECT

    static QList<EditorPane::Range> select_and_collect(EditorPane &pane, int line, int from, int to)
    {
        pane.setSelection(line, from, line, to);
        return pane.search_positions();
    }

private slots:
    void label_and_title()
    {
        EditorPane pane({}, "x = 1\n");
        QCOMPARE(pane.label(), QString("untitled"));
        QCOMPARE(pane.title(), QString("untitled"));
        pane.insert("y");
        // The bullet follows the modified state, not the number of edits: undoing back to the
        // starting text takes it away again. It belongs to the title only.
        QCOMPARE(pane.title(), QString("untitled \u2022"));
        pane.undo();
        QCOMPARE(pane.title(), QString("untitled"));
        EditorPane named("/home/ana/blink.py", "");
        QCOMPARE(named.label(), QString("blink.py"));
    }

    void toggle_line_data()
    {
        // A new comment sign goes to column 0, in front of the indentation. Taking one away
        // removes the hash and at most one blank after it and leaves the indentation alone. Lines
        // with two hashes or with blanks only come back unchanged.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("toggled");
        QTest::newRow("indented code") << "    x = 1\n"
                                       << "#     x = 1\n";
        QTest::newRow("indented comment") << "    # x = 1\n"
                                          << "    x = 1\n";
        QTest::newRow("hash without blank") << "#x\n"
                                            << "x\n";
        QTest::newRow("double hash kept") << "## heading\n"
                                          << "## heading\n";
        QTest::newRow("blank line kept") << "    \n"
                                         << "    \n";
    }

    void toggle_line()
    {
        QFETCH(QString, line);
        QFETCH(QString, toggled);
        QCOMPARE(EditorPane::toggle_line(line), toggled);
    }

    void toggle_selection_keeps_its_end()
    {
        EditorPane pane({}, "a\n# b\nc\nd\n");
        pane.setSelection(0, 0, 3, 0);
        pane.toggle_comments();
        QCOMPARE(pane.text(), QString("# a\nb\n# c\nd\n"));
        int line_from, index_from, line_to, index_to;
        pane.getSelection(&line_from, &index_from, &line_to, &index_to);
        QCOMPARE(QList<int>({line_from, index_from, line_to, index_to}), QList<int>({0, 0, 3, 0}));
    }

    void toggle_last_line_without_line_end()
    {
        EditorPane pane({}, "a\nlast");
        // With only a cursor the whole line is toggled and then selected. The last line has no
        // line end, so the selection must stop at the end of the text.
        pane.setCursorPosition(1, 2);
        pane.toggle_comments();
        QCOMPARE(pane.text(), QString("a\n# last"));
        QCOMPARE(pane.selectedText(), QString("# last"));
    }

    void whole_words_highlight_other_occurrences()
    {
        EditorPane pane({}, "pin = pin2 + pin\n");
        // The selection has to be a whole word, but a match need not be: the "pin" at the start of
        // "pin2" counts, at column 6. The selected occurrence at column 0 is left out, so two of
        // the three remain.
        const auto ranges = select_and_collect(pane, 0, 0, 3);
        QCOMPARE(ranges.size(), 2);
        QCOMPARE(ranges[0].col_start, 6);
        QCOMPARE(ranges[1].col_start, 13);
        QVERIFY(select_and_collect(pane, 0, 1, 3).isEmpty()); // part of a word
        QVERIFY(select_and_collect(pane, 0, 0, 4).isEmpty()); // word and blank
    }

    void highlights_count_characters_not_bytes()
    {
        EditorPane pane({}, "é = 1\nx = é + é\n");
        // "é" takes two bytes in UTF-8. In the second line the first match is at column 4 either
        // way, but the second would be at 9 if bytes were counted, not at 8.
        const auto ranges = select_and_collect(pane, 0, 0, 1);
        QCOMPARE(ranges.size(), 2);
        QCOMPARE(ranges[0].line_start, 1);
        QCOMPARE(ranges[0].col_start, 4);
        QCOMPARE(ranges[1].col_start, 8);
    }

    void matches_are_marked_as_they_come_into_view()
    {
        EditorPane pane({}, QString("pin = 1\n").repeated(3000));
        pane.resize(400, 300);
        pane.show();
        // The marks depend on which lines are visible, so the pane needs its real size on screen
        // before anything is selected.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setSelection(0, 0, 0, 3);
        // The search itself covers the whole text at once: 3000 lines less the selected
        // occurrence. Only the drawing of the marks is put off until a line is in view.
        QCOMPARE(pane.search_positions().size(), 2999);
        const long last = pane.positionFromLineIndex(2999, 0);
        const auto marked = [&pane](long position) {
            return pane.SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT,
                                      EditorPane::SEARCH_INDICATOR, position) != 0;
        };
        QVERIFY(marked(pane.positionFromLineIndex(1, 0)));
        QVERIFY(!marked(last));
        pane.setFirstVisibleLine(2990);
        // The marks after scrolling may come with a later event, so this check is retried.
        // Dropping the selection below has to clear them at once, and that one is checked
        // directly.
        QTRY_VERIFY(marked(last));
        pane.setSelection(0, 4, 0, 4);
        QVERIFY(!marked(last));
    }

    void findings_give_squiggles_and_notes()
    {
        EditorPane pane({}, QString("x = 1\n").repeated(10));
        // The map's keys and the records' lines count from 0, like the pane's own lines, so 3 is
        // the fourth line.
        CheckFeedback errors{{3, {CheckRecord{3, 5, "undefined name", "F821"}}}};
        CheckFeedback style{{3, {CheckRecord{3, 0, "too long", "E501"}}},
                            {7, {CheckRecord{7, 2, "blank", "W291"}}}};
        pane.annotate_code(errors, "error");
        pane.annotate_code(style, "style");
        pane.show_annotations();
        // Findings from both calls on the same line share one note, one finding to a row, in the
        // order in which they were added. The second call must not replace the note of the first.
        QCOMPARE(pane.annotation(3), QString("\u2191 undefined name\n\u2191 too long"));
        QCOMPARE(pane.annotation(7), QString("\u2191 blank"));
        // An error's note looks unlike a style note: its own style, byte by byte.
        QByteArray styles(int(pane.SendScintilla(QsciScintilla::SCI_ANNOTATIONGETSTYLES, 3UL,
                                                 static_cast<const char *>(nullptr))),
                          '\0');
        pane.SendScintilla(QsciScintilla::SCI_ANNOTATIONGETSTYLES, 3UL, styles.data());
        // The arrow takes three bytes in UTF-8, so this part is 19 bytes long although it has 17
        // characters. Counting characters would put the border between the two styles too early.
        const int error_part = QString("\u2191 undefined name\n").toUtf8().size();
        QCOMPARE(styles.left(error_part),
                 QByteArray(error_part, char(QsciLexerPython::UnclosedString)));
        QCOMPARE(styles.mid(error_part),
                 QByteArray(styles.size() - error_part, char(QsciLexerPython::Number)));
        const long line_start = pane.positionFromLineIndex(3, 0);
        const auto has = [&pane](long position, int indicator) {
            return pane.SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, indicator, position) !=
                   0;
        };
        // "x = 1" fills positions 0 to 4 and its line end is at 5. The error at column 5 marks 4
        // and 5, so a finding at the end of a line still has a visible character under its
        // squiggle. Position 6 already belongs to the next line.
        QVERIFY(!has(line_start + 3, EditorPane::ERROR_INDICATOR));
        QVERIFY(has(line_start + 4, EditorPane::ERROR_INDICATOR));
        QVERIFY(has(line_start + 5, EditorPane::ERROR_INDICATOR));
        QVERIFY(!has(line_start + 6, EditorPane::ERROR_INDICATOR));
        pane.reset_annotations();
        QCOMPARE(pane.annotation(3), QString());
        QVERIFY(!has(line_start + 4, EditorPane::ERROR_INDICATOR));
    }

    void dropped_local_files_open_in_order()
    {
        EditorPane pane({}, "");
        QSignalSpy opened(&pane, &EditorPane::open_file);
        QMimeData data;
        // The web address in the middle must be skipped without stopping the files after it. One
        // local file is enough for the call to return true; with none it returns false and sends
        // no signal.
        data.setUrls({QUrl::fromLocalFile("/tmp/a.py"), QUrl("https://example.org/x.py"),
                      QUrl::fromLocalFile("/tmp/b.py")});
        QVERIFY(pane.open_dropped_files(data));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0][0].toString(), QString("/tmp/a.py"));
        QCOMPARE(opened[1][0].toString(), QString("/tmp/b.py"));
        QMimeData web;
        web.setUrls({QUrl("https://example.org/x.py")});
        QVERIFY(!pane.open_dropped_files(web));
        QCOMPARE(opened.size(), 2);
    }

    // "xxxl" adds 48 points although the component itself zooms by 20 at most.
    void every_zoom_level_adds_its_points_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("points");
        for (const auto &[level, points] :
             QList<QPair<QString, int>>{{"xs", -4}, {"m", 1}, {"xxl", 16}, {"xxxl", 48}})
            QTest::newRow(qPrintable(level)) << level << points;
    }

    void every_zoom_level_adds_its_points()
    {
        QFETCH(QString, level);
        QFETCH(int, points);
        EditorPane pane({}, "x = 1\n");
        // Going through the largest level first shows that a level sets its size afresh and does
        // not add to what the last one left behind.
        pane.set_zoom("xxxl");
        pane.set_zoom(level);
        // What shows on screen is the style's own size plus the component's zoom, so only the sum
        // is checked and not how it is split. For "xxxl" at least 28 of the 48 points have to come
        // from the style's size.
        for (int style : {int(QsciLexerPython::Default), int(QsciLexerPython::Keyword),
                          int(QsciScintilla::STYLE_LINENUMBER)})
            QCOMPARE(pane.SendScintilla(QsciScintilla::SCI_STYLEGETSIZE, style) +
                         pane.SendScintilla(QsciScintilla::SCI_GETZOOM),
                     long(DEFAULT_FONT_SIZE + points));
        // A new theme keeps the size.
        pane.set_theme(NightTheme());
        QCOMPARE(pane.SendScintilla(QsciScintilla::SCI_STYLEGETSIZE, QsciLexerPython::Default) +
                     pane.SendScintilla(QsciScintilla::SCI_GETZOOM),
                 long(DEFAULT_FONT_SIZE + points));
    }

    // The line-number margin holds the largest number at the current zoom.
    void line_number_margin_fits_the_largest_number()
    {
        // Measures the number in pixels in the margin's own style at the current zoom, so the same
        // helper serves all levels.
        const auto needed = [](EditorPane &pane, const char *number) {
            return int(pane.SendScintilla(QsciScintilla::SCI_TEXTWIDTH,
                                          QsciScintilla::STYLE_LINENUMBER, number));
        };
        // The last line end opens one more, empty line, so 9998 repeats give 9999 lines, the most
        // that four digits can number.
        EditorPane pane({}, QString("x\n").repeated(9998));
        QCOMPARE(pane.lines(), 9999);
        QVERIFY(pane.marginWidth(0) >= 50);
        QVERIFY(pane.marginWidth(0) > needed(pane, "9999"));
        pane.set_zoom("l");
        QVERIFY(pane.marginWidth(0) > needed(pane, "9999"));
        pane.set_zoom("xxxl");
        const int xxxl = pane.marginWidth(0);
        QVERIFY2(xxxl > needed(pane, "9999"), qPrintable(QString::number(xxxl)));
        // A fifth digit widens it, and taking the line away narrows it again.
        pane.append("\n");
        QCOMPARE(pane.lines(), 10000);
        QVERIFY(pane.marginWidth(0) > needed(pane, "10000"));
        QVERIFY(pane.marginWidth(0) > xxxl);
        // Removes the last byte, the line end just appended. It goes through the raw message, so
        // the margin has to follow the text itself and not only edits made by the widget's
        // methods.
        pane.SendScintilla(QsciScintilla::SCI_DELETERANGE, pane.length() - 1, 1);
        QCOMPARE(pane.lines(), 9999);
        QCOMPARE(pane.marginWidth(0), xxxl);
        // Undoing a line that added a digit narrows it too.
        pane.setCursorPosition(pane.lines() - 1, 0);
        pane.insert("\n");
        QVERIFY(pane.marginWidth(0) > xxxl);
        pane.undo();
        QCOMPARE(pane.lines(), 9999);
        QCOMPARE(pane.marginWidth(0), xxxl);
        pane.set_zoom("m");
        QVERIFY(pane.marginWidth(0) < xxxl);
    }

    // Where the partner of the brace at a position is: -1 for none, -2 when
    // the search stops at its reach before it decides.
    void brace_partner_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("brace");
        QTest::addColumn<int>("partner");
        // Positions count from 0. In this text the outer bracket opens at 1 and closes at 16, and
        // the inner pair around the 3 is at 12 and 14, so nested brackets of other kinds have to
        // be passed over.
        QTest::newRow("opening, nested") << "f(a[1], {2: (3)})" << 1 << 16;
        QTest::newRow("closing, nested") << "f(a[1], {2: (3)})" << 14 << 12;
        QTest::newRow("square") << "f(a[1], {2: (3)})" << 3 << 5;
        // The quoted brackets at 3 and 8 do not count, which leaves the last character, at 10, as
        // the partner.
        QTest::newRow("brackets in a string skipped") << "f(')', \"(\")" << 1 << 10;
        QTest::newRow("bracket in a comment pairs with none") << "x = 1  # (\ny = (2)\n" << 9 << -1;
        QTest::newRow("unmatched at the end") << "print((1)" << 5 << -1;
        QTest::newRow("unmatched at the start") << "x = 1)" << 5 << -1;
        // 120000 characters lie between the brackets here and 600 in the text below, so the reach
        // has to fall between the two. The nearer partner stands just before the final line end,
        // hence the size less 2.
        const QString far = "x = (" + QString("y = 1\n").repeated(20000) + ")\n";
        QTest::newRow("partner beyond the reach") << far << 4 << -2;
        const QString near = "x = (" + QString("y = 1\n").repeated(100) + ")\n";
        QTest::newRow("partner within the reach") << near << 4 << int(near.size()) - 2;
    }

    void brace_partner()
    {
        QFETCH(QString, text);
        QFETCH(int, brace);
        QFETCH(int, partner);
        EditorPane pane({}, text);
        // Styles the whole text now, -1 standing for its end. Scintilla otherwise leaves styling
        // until it paints, and this pane is never shown, so strings and comments could not be told
        // from code.
        pane.SendScintilla(QsciScintilla::SCI_COLOURISE, 0, -1);
        auto *highlight = pane.findChild<BraceHighlight *>();
        QVERIFY(highlight);
        QCOMPARE(highlight->partner_of(brace), long(partner));
    }

    void day_theme_keyword_is_semibold_teal()
    {
        EditorPane pane({}, "");
        pane.set_theme(theme_for_name("day"));
        // The pointer is used again after the switch to the night theme, so set_theme() has to
        // recolour the pane's lexer in place and not put a new one there.
        QsciLexer *lexer = pane.lexer();
        QCOMPARE(lexer->color(QsciLexerPython::Keyword), QColor("#005050"));
        QCOMPARE(lexer->font(QsciLexerPython::Keyword).styleName(), QString("Semibold"));
        QCOMPARE(lexer->font(QsciLexerPython::Keyword).family(), QString("Source Code Pro"));
        pane.set_theme(theme_for_name("night"));
        QCOMPARE(lexer->paper(QsciLexerPython::UnclosedString), QColor("#c93827"));
        QCOMPARE(lexer->color(QsciLexerPython::UnclosedString), QColor("#181818"));
        QVERIFY(lexer->eolFill(QsciLexerPython::UnclosedString));
    }
};

QTEST_MAIN(TestEditorPane)
#include "test_editor_pane.moc"
