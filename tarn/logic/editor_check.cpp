// The controller's Check and Tidy commands.

#include "i18n.h"
#include "interface/editor_pane.h"
#include "interface/main_window.h"
#include "log.h"
#include "logic/code_checks.h"
#include "logic/editor.h"
#include "logic/python_tools.h"
#include "logic/text_file.h"
#include "modes/base_mode.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <iterator>
#include <optional>

namespace tarn {

namespace {

// N_ only marks the texts for translation; the one picked is translated when it is shown.
const char *const CLEAN_CHECK_MESSAGES[] = {
    N_("Good job! No problems found."),      N_("Hurrah! Checker turned up no problems."),
    N_("Nice one! Zero problems detected."), N_("Well done! No problems here."),
    N_("Awesome! Zero problems found."),
};

// The wait cursor while a check or tidy blocks the window.
class BusyCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it on exceptions too, and copying is deleted because a copy would restore a second
    // time.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// A failure noted during the checks and shown once the wait cursor is gone and the findings are
// drawn.
struct Problem
{
    QString message;
    QString information;
};

// A tab without a path has not been saved yet and counts as Python.
bool is_python_tab(const EditorPane &tab)
{
    return tab.path.isEmpty() || tab.path.endsWith(QLatin1String(".py"));
}

QString describe(const CheckFeedback &feedback)
{
    QStringList lines;
    for (const auto &[line_no, records] : feedback) {
        QStringList findings;
        for (const CheckRecord &record : records)
            findings << QStringLiteral("(%1, %2) %3%4")
                            .arg(QString::number(record.line_no), QString::number(record.column),
                                 record.code.isEmpty() ? QString() : record.code + QLatin1Char(' '),
                                 record.message);
        lines << QString::number(line_no) + QStringLiteral(": ") +
                     findings.join(QStringLiteral("; "));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Check works as a toggle: a press while findings are shown only clears them, and the next one
// runs the checks. The source pass comes first, and the style pass runs only if the tools were
// available for it.
void Editor::check_code()
{
    EditorPane *tab = view.current_tab();
    if (!tab || !is_python_tab(*tab))
        return;
    // Flipped here to tell the two kinds of press apart, then set again from the actual findings
    // further down.
    tab->has_annotations = !tab->has_annotations;
    if (!tab->has_annotations) {
        view.reset_annotations();
        return;
    }
    LOG_INFO(QStringLiteral("Checking code."));
    view.reset_annotations();
    const QString filename = tab->path.isEmpty() ? _("untitled") : tab->path;
    const QString code = tab->document_text();

    CheckFeedback source_feedback;
    CheckFeedback style_feedback;
    std::optional<Problem> problem;
    {
        // The inner block ends the wait cursor before anything is drawn or a message is shown.
        const BusyCursor busy;
        try {
            source_feedback = check_source(python_tools(), filename, code, current_mode().builtins);
        } catch (const ToolsUnavailable &unavailable) {
            LOG_ERROR(unavailable.message());
            problem = Problem{unavailable.message(), unavailable.information()};
        }
        if (!problem) {
            // The style pass writes the text as it would be saved; a text that
            // its own coding declaration cannot encode, or a full temporary
            // folder, only costs the style findings.
            try {
                style_feedback = check_style_of_parsed_text(python_tools(), code, source_feedback);
            } catch (const EncodingError &failure) {
                LOG_ERROR(QStringLiteral("Could not check the style (encoding problem)") +
                          QLatin1Char('\n') + failure.message());
                problem = Problem{_("Could not check the style (encoding problem)"),
                                  _("Unable to convert all the characters. If you have an "
                                    "encoding line at the top of the file, remove it and try "
                                    "again.")};
            } catch (const ToolsUnavailable &unavailable) {
                LOG_ERROR(unavailable.message());
                problem = Problem{unavailable.message(), unavailable.information()};
            } catch (const Error &failure) {
                LOG_ERROR(failure.message());
                problem = Problem{_("Could not check the style."), failure.message()};
            }
        }
    }

    // Findings are shown even when a problem was noted, so a failed style pass does not hide what
    // the source pass found.
    if (!source_feedback.empty()) {
        LOG_INFO(describe(source_feedback));
        view.annotate_code(source_feedback, QStringLiteral("error"));
    }
    if (!style_feedback.empty()) {
        LOG_INFO(describe(style_feedback));
        view.annotate_code(style_feedback, QStringLiteral("style"));
    }
    view.show_annotations();
    // A check that found nothing leaves the flag false, so the next press checks again instead of
    // clearing an empty display.
    tab->has_annotations = !source_feedback.empty() || !style_feedback.empty();
    if (tab->has_annotations) {
        view.set_checker_icon(QStringLiteral("check-bad.png"));
    } else if (!problem) {
        // The upper bound is exclusive: five messages give picks from 0 to 4. This branch needs
        // both no findings and no problem, so a check that could not finish is not praised and
        // leaves the icon alone.
        const int pick = QRandomGenerator::global()->bounded(int(std::size(CLEAN_CHECK_MESSAGES)));
        show_status_message(_(CLEAN_CHECK_MESSAGES[pick]));
        view.set_checker_icon(QStringLiteral("check-good.png"));
    }
    if (problem)
        view.show_message(problem->message, problem->information);
}

// Replaces the tab's text with the formatted one and puts the caret and scroll position back. Both
// failures return before the text is touched.
void Editor::tidy_code()
{
    EditorPane *tab = view.current_tab();
    if (!tab || !is_python_tab(*tab))
        return;
    const QString code = tab->document_text();
    LOG_INFO(QStringLiteral("Tidy code."));
    LOG_INFO(code);
    QString tidied;
    try {
        // Declared inside the try so that the cursor is restored before a handler below shows its
        // message.
        const BusyCursor busy;
        tidied = format_code(python_tools(), code);
    } catch (const ToolsUnavailable &unavailable) {
        LOG_ERROR(unavailable.message());
        view.show_message(unavailable.message(), unavailable.information());
        return;
    } catch (const ToolFailed &failure) {
        LOG_ERROR(failure.message());
        view.show_message(_("Your code contains problems."),
                          _("These must be fixed before tidying will work. Please use the "
                            "'Check' button to highlight these problems."));
        return;
    }
    int line = 0;
    int index = 0;
    // Caret and scroll position are read now because replacing the whole text loses them.
    tab->getCursorPosition(&line, &index);
    const int first_visible_line = tab->firstVisibleLine();
    // SCI_SETTEXT is one undoable edit; QsciScintilla::setText would empty
    // the undo history.
    const QByteArray bytes = tidied.toUtf8();
    // Scintilla ignores the first argument and reads up to the closing zero byte; the named array
    // keeps the pointer valid during the call.
    tab->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, bytes.constData());
    // The findings belong to the text before, so they go, and the next
    // press of Check checks the new text.
    view.reset_annotations();
    tab->has_annotations = false;
    // The caret stays on its line, as far as the new text reaches.
    line = std::min(line, tab->lines() - 1);
    QString line_text = tab->text(line);
    // text() includes the line ending, which is cut off so that the column limit stops at the last
    // visible character. Column 12 on a line of 8 characters becomes 8.
    while (line_text.endsWith(QLatin1Char('\n')) || line_text.endsWith(QLatin1Char('\r')))
        line_text.chop(1);
    tab->setCursorPosition(line, std::min(index, int(line_text.size())));
    // Comes after the caret is placed, since moving the caret can scroll the view.
    tab->setFirstVisibleLine(first_visible_line);
    show_status_message(_("Successfully cleaned the code. Use CTRL-Z to undo."));
}

} // namespace tarn
