#include "interface/editor_pane.h"

#include "i18n.h"
#include "interface/auto_indent.h"
#include "interface/brace_highlight.h"
#include "interface/completion.h"
#include "interface/completion_apis.h"
#include "interface/popup_fit.h"
#include "interface/python_lexer.h"
#include "interface/themes.h"
#include "log.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimer>
#include <QWheelEvent>
#include <Qsci/qsciapis.h>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscistyledtext.h>

namespace tarn {

namespace {

int zoom_offset(const QString &size)
{
    static const QHash<QString, int> offsets{{"xs", -4}, {"s", -2},   {"m", 1},    {"l", 4},
                                             {"xl", 8},  {"xxl", 16}, {"xxxl", 48}};
    return offsets.value(size, 1);
}

// The component's own zoom stops at these many points.
constexpr int COMPONENT_ZOOM_MIN = -10;
constexpr int COMPONENT_ZOOM_MAX = 20;
// The line-number margin is never narrower than this.
constexpr int LINE_NUMBER_MARGIN_MIN = 50;

bool is_word(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("^\\w+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return word.match(text).hasMatch();
}

} // namespace

EditorPane::EditorPane(const QString &path, const QString &text, const QString &newline,
                       QWidget *parent)
    : QsciScintilla(parent), path(path), newline(newline), m_lexer(new PythonLexer(this))
{
    setUtf8(true);
    configure();
    // The text goes in after the lexer: installing a lexer on a long text
    // styles all of it at once, while new text is styled as it is shown.
    set_document_text(text);
    setModified(false);
}

void EditorPane::set_document_text(const QString &text)
{
    // QsciScintilla::setText passes a C string, which ends at the first NUL.
    const QByteArray bytes = text.toUtf8();
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

void EditorPane::replace_document(const QByteArray &utf8)
{
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
    SendScintilla(SCI_ENDUNDOACTION);
}

// The completion data is prepared on a worker thread that calls back into
// the lexer: stop it while the lexer is still whole.
EditorPane::~EditorPane()
{
    delete m_api;
}

void EditorPane::configure()
{
    setFont(Font().load());
    setUtf8(true);
    // New lines are indented by AutoIndent, from the text alone.
    setAutoIndent(false);
    new AutoIndent(*this);
    setIndentationsUseTabs(false);
    setIndentationWidth(4);
    setIndentationGuides(true);
    setBackspaceUnindents(true);
    setTabWidth(4);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, LINE_NUMBER_MARGIN_MIN);
    // Zooming goes through the window, so that every pane follows and the
    // level is kept: the component's own zoom keys are taken off.
    for (QsciCommand::Command zoom : {QsciCommand::ZoomIn, QsciCommand::ZoomOut})
        if (QsciCommand *command = standardCommands()->find(zoom)) {
            command->setKey(0);
            command->setAlternateKey(0);
        }
    // The pane lights braces itself, searching near the caret only.
    setBraceMatching(NoBraceMatch);
    new BraceHighlight(*this);
    SendScintilla(SCI_SETHSCROLLBAR, 0);
    set_theme(DayTheme());
    setMarginSensitivity(0, true);
    markerDefine(Circle, BREAKPOINT_MARKER);
    setMarginSensitivity(1, true);
    setMarginWidth(4, 8);
    setMarginSensitivity(4, true);
    SendScintilla(SCI_SETINDICATORCURRENT, ERROR_INDICATOR);
    for (int indicator : {ERROR_INDICATOR, STYLE_INDICATOR, SEARCH_INDICATOR, DEBUG_INDICATOR})
        setIndicatorDrawUnder(true, indicator);
    indicatorDefine(SquiggleIndicator, ERROR_INDICATOR);
    indicatorDefine(SquiggleIndicator, STYLE_INDICATOR);
    indicatorDefine(StraightBoxIndicator, SEARCH_INDICATOR);
    indicatorDefine(FullBoxIndicator, DEBUG_INDICATOR);
    setAnnotationDisplay(AnnotationBoxed);
    // A list pops up after 2 typed characters of a word, from the API
    // entries and the document's words; Completion shows it, not the
    // component (whose own list scans the whole document on every key).
    setAutoCompletionThreshold(2);
    setAutoCompletionSource(AcsNone);
    new Completion(*this);
    // Nothing listens for indicator changes; without this, marking thousands
    // of matches sends thousands of notifications.
    SendScintilla(SCI_SETMODEVENTMASK,
                  SendScintilla(SCI_GETMODEVENTMASK) & ~long(SC_MOD_CHANGEINDICATOR));
    connect(this, &QsciScintilla::selectionChanged, this, &EditorPane::selection_change_listener);
    connect(this, &QsciScintilla::textChanged, this, [this] { ++m_revision; });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (SC_UPDATE_V_SCROLL | SC_UPDATE_CONTENT))
            mark_visible_matches();
    });
    connect(this, &QsciScintilla::linesChanged, this, &EditorPane::fit_line_number_margin);
    set_zoom();
}

void EditorPane::mark_file_lost()
{
    if (is_unsaved())
        return;
    m_file_lost = true;
    emit modificationChanged(true);
}

void EditorPane::mark_saved()
{
    const bool was_lost = m_file_lost && !isModified();
    m_file_lost = false;
    setModified(false);
    if (was_lost)
        emit modificationChanged(false);
}

QString EditorPane::label() const
{
    return label_for(path);
}

QString EditorPane::label_for(const QString &path)
{
    if (path.isEmpty())
        return _("untitled");
    return QFileInfo(path).fileName();
}

QString EditorPane::title() const
{
    return is_unsaved() ? label() + QStringLiteral(" \u2022") : label();
}

void EditorPane::set_theme(const Theme &theme)
{
    // Each look is a class of its own; applying the one the pane wears again
    // changes nothing, and opening a session would otherwise do it three times.
    if (m_theme_type && *m_theme_type == typeid(theme))
        return;
    m_theme_type = &typeid(theme);
    const ThemeColours &colours = theme.colours();
    theme.apply_to(*m_lexer);
    m_lexer->setDefaultPaper(colours.Paper);
    setCaretForegroundColor(colours.Caret);
    setIndicatorForegroundColor(colours.IndicatorError, ERROR_INDICATOR);
    setIndicatorForegroundColor(colours.IndicatorStyle, STYLE_INDICATOR);
    setIndicatorForegroundColor(colours.DebugStyle, DEBUG_INDICATOR);
    setIndicatorForegroundColor(colours.IndicatorWordMatch, SEARCH_INDICATOR);
    setMarkerBackgroundColor(colours.BreakpointMarker, BREAKPOINT_MARKER);
    if (lexer() != m_lexer)
        setLexer(m_lexer);
    setMarginsBackgroundColor(colours.Margin);
    setMarginsForegroundColor(colours.Caret);
    setMatchedBraceBackgroundColor(colours.BraceBackground);
    setMatchedBraceForegroundColor(colours.BraceForeground);
    setUnmatchedBraceBackgroundColor(colours.UnmatchedBraceBackground);
    setUnmatchedBraceForegroundColor(colours.UnmatchedBraceForeground);
    setCaretLineVisible(true);
    SendScintilla(SCI_SETCARETLINEVISIBLEALWAYS, true);
    setCaretLineBackgroundColor(colours.CaretLine);
    setCallTipsBackgroundColor(colours.CallTipBackground);
    setCallTipsForegroundColor(colours.CallTipForeground);
    setCallTipsHighlightColor(colours.CallTipHighlight);
    SendScintilla(SCI_SETCARETLINEFRAME, colours.CaretLineFrame);
    if (m_font_growth != 0)
        grow_fonts();
    fit_line_number_margin();
}

void EditorPane::set_api(const QStringList &api_definitions)
{
    // The entries are prepared when the tab first shows, on the next turn of
    // the event loop, so that a new tab shows at once and a session of many
    // tabs opens quickly; the old data is replaced so completion never mixes
    // two modes' entries.
    m_pending_api = api_definitions;
    m_api_pending = true;
    if (isVisible())
        schedule_api();
}

void EditorPane::showEvent(QShowEvent *event)
{
    QsciScintilla::showEvent(event);
    if (m_api_pending)
        schedule_api();
}

void EditorPane::schedule_api()
{
    if (m_api_scheduled)
        return;
    m_api_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_api_scheduled = false;
        m_api_pending = false;
        delete m_api;
        auto *api = new CompletionApis(m_lexer);
        api->add_entries(m_pending_api);
        m_api = api;
        m_pending_api.clear();
        m_api->prepare();
    });
}

QByteArray EditorPane::utf8_bytes() const
{
    const auto *data = reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return QByteArray::fromRawData(data, int(SendScintilla(SCI_GETLENGTH)));
}

QString EditorPane::document_text() const
{
    const QByteArray bytes = utf8_bytes();
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

void EditorPane::set_zoom(const QString &size)
{
    // Beyond the component's own range, the styles' font sizes take the rest.
    const int offset = zoom_offset(size);
    const int component = std::clamp(offset, COMPONENT_ZOOM_MIN, COMPONENT_ZOOM_MAX);
    if (offset - component != m_font_growth) {
        m_font_growth = offset - component;
        grow_fonts();
    }
    zoomTo(component);
    fit_line_number_margin();
    if (!m_notes.empty())
        draw_notes();
}

int EditorPane::font_growth() const
{
    return m_font_growth;
}

void EditorPane::grow_fonts()
{
    const int size = DEFAULT_FONT_SIZE + m_font_growth;
    for (int style = 0; style < 128; ++style)
        if (!m_lexer->description(style).isEmpty()) {
            QFont font = m_lexer->font(style);
            font.setPointSize(size);
            m_lexer->setFont(font, style);
        }
    SendScintilla(SCI_STYLESETSIZE, STYLE_LINENUMBER, size);
}

void EditorPane::fit_line_number_margin()
{
    // Room for the largest line number and one digit more, at the current
    // zoom: measured only when either changes.
    const int digits = int(QString::number(std::max(lines(), 1)).size());
    const int zoom = int(SendScintilla(SCI_GETZOOM));
    if (digits == m_margin_digits && zoom == m_margin_zoom && m_font_growth == m_margin_growth)
        return;
    m_margin_digits = digits;
    m_margin_zoom = zoom;
    m_margin_growth = m_font_growth;
    const QByteArray sample(digits + 1, '9');
    const int width = int(SendScintilla(SCI_TEXTWIDTH, STYLE_LINENUMBER, sample.constData()));
    setMarginWidth(0, std::max(LINE_NUMBER_MARGIN_MIN, width));
}

void EditorPane::connect_margin(
    std::function<void(int margin, int line, Qt::KeyboardModifiers)> handler)
{
    connect(this, &QsciScintilla::marginClicked, this,
            [handler = std::move(handler)](int margin, int line, Qt::KeyboardModifiers modifiers) {
                if (margin != 4)
                    handler(margin, line, modifiers);
            });
}

void EditorPane::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    QsciScintilla::wheelEvent(event);
}

void EditorPane::dropEvent(QDropEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        if (open_dropped_files(*event->mimeData())) {
            event->accept();
            return;
        }
    }
    QsciScintilla::dropEvent(event);
}

bool EditorPane::open_dropped_files(const QMimeData &data)
{
    QStringList files;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    for (const QString &file : files)
        emit open_file(file);
    return !files.isEmpty();
}

int EditorPane::indicator_for(const QString &annotation_type) const
{
    return annotation_type == QLatin1String("style") ? STYLE_INDICATOR : ERROR_INDICATOR;
}

const CheckFeedback &EditorPane::markers(const QString &annotation_type) const
{
    return annotation_type == QLatin1String("style") ? m_style_markers : m_error_markers;
}

void EditorPane::reset_annotations()
{
    clearAnnotations();
    m_notes.clear();
    markerDeleteAll();
    reset_search_indicators();
    reset_check_indicators();
}

void EditorPane::reset_check_indicators()
{
    for (const QString &type : {QStringLiteral("error"), QStringLiteral("style")}) {
        CheckFeedback &stored = type == QLatin1String("style") ? m_style_markers : m_error_markers;
        SendScintilla(SCI_SETINDICATORCURRENT, indicator_for(type));
        for (const auto &[line, records] : stored) {
            const int record_line = records.empty() ? line : records.front().line_no;
            // The whole line with its line end, by byte positions:
            // clearIndicatorRange would step to a far index one character
            // at a time, a second per hundred lines of findings.
            const long start = SendScintilla(SCI_POSITIONFROMLINE, record_line);
            const long end = record_line + 1 < lines()
                                 ? SendScintilla(SCI_POSITIONFROMLINE, record_line + 1)
                                 : SendScintilla(SCI_GETLENGTH);
            if (start >= 0 && end > start)
                SendScintilla(SCI_INDICATORCLEARRANGE, start, end - start);
        }
        stored.clear();
    }
}

void EditorPane::reset_search_indicators()
{
    SendScintilla(SCI_SETINDICATORCURRENT, SEARCH_INDICATOR);
    for (int index = 0; index < m_search_positions.size(); ++index)
        if (m_search_marked[size_t(index)])
            SendScintilla(SCI_INDICATORCLEARRANGE, m_search_positions[index].first,
                          m_search_positions[index].second - m_search_positions[index].first);
    m_search_positions.clear();
    m_search_marked.clear();
}

QList<EditorPane::Range> EditorPane::search_positions() const
{
    QList<Range> ranges;
    for (const auto &[start, end] : m_search_positions)
        ranges << range_from_positions(start, end);
    return ranges;
}

void EditorPane::annotate_code(const CheckFeedback &feedback, const QString &annotation_type)
{
    CheckFeedback &stored =
        annotation_type == QLatin1String("style") ? m_style_markers : m_error_markers;
    const int indicator = indicator_for(annotation_type);
    for (const auto &[line, records] : feedback) {
        stored[line] = records;
        for (const CheckRecord &record : records)
            if (record.column != 0)
                fillIndicatorRange(line, record.column - 1, line, record.column + 1, indicator);
    }
    if (!feedback.empty())
        ensureLineVisible(feedback.begin()->first);
}

void EditorPane::show_annotations()
{
    // Errors and style findings differ in their notes too, not only in their
    // squiggles: an error's note takes the look of an unclosed string (a
    // tinted box in every theme), a style note that of a number.
    m_notes.clear();
    std::map<int, std::size_t> index_of_line;
    for (const auto &[stored, style] :
         {std::pair{&m_error_markers, int(QsciLexerPython::UnclosedString)},
          std::pair{&m_style_markers, int(QsciLexerPython::Number)}})
        for (const auto &[line, records] : *stored)
            for (const CheckRecord &record : records) {
                const auto [entry, added] = index_of_line.emplace(record.line_no, m_notes.size());
                if (added)
                    m_notes.emplace_back(record.line_no, std::vector<Note>());
                m_notes[entry->second].second.push_back(
                    {QStringLiteral("\u2191 ") + record.message, style});
            }
    // Every note starts with the arrow, so trimming a line's notes as a
    // whole leaves only the end of the last one to trim.
    for (auto &[line, notes] : m_notes)
        while (!notes.back().text.isEmpty() && notes.back().text.back().isSpace())
            notes.back().text.chop(1);
    draw_notes();
}

int EditorPane::note_columns() const
{
    int text_area = viewport()->width();
    for (int margin = 0; margin < 5; ++margin)
        text_area -= int(SendScintilla(SCI_GETMARGINWIDTHN, margin));
    int character = 1;
    for (int style : {int(QsciLexerPython::UnclosedString), int(QsciLexerPython::Number)})
        character = std::max(character, int(SendScintilla(SCI_TEXTWIDTH, style, "M")));
    // One character each side for the note's frame.
    return text_area / character - 2;
}

void EditorPane::draw_notes()
{
    m_note_columns = note_columns();
    for (const auto &[line, notes] : m_notes) {
        QList<QsciStyledText> parts;
        for (const Note &note : notes) {
            if (!parts.isEmpty())
                parts.last() =
                    QsciStyledText(parts.last().text() + QLatin1Char('\n'), parts.last().style());
            // Broken-off lines start under the text after the arrow.
            parts << QsciStyledText(wrap_lines(note.text, m_note_columns, QStringLiteral("  ")),
                                    note.style);
        }
        annotate(line, parts);
    }
}

void EditorPane::resizeEvent(QResizeEvent *event)
{
    QsciScintilla::resizeEvent(event);
    if (!m_notes.empty() && note_columns() != m_note_columns)
        draw_notes();
}

void EditorPane::callTip()
{
    auto *api = qobject_cast<CompletionApis *>(m_api.data());
    if (api)
        api->set_tip_size(popup_columns(*this), popup_rows(*this));
    // Each tip is a window of its own, made anew for every tip shown: the
    // newest is the last child.
    const auto shown_tip = [this]() -> QWidget * {
        QWidget *newest = nullptr;
        if (isCallTipActive())
            for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (child->inherits("QsciSciCallTip") && child->isVisible())
                    newest = child;
        return newest;
    };
    QsciScintilla::callTip();
    QWidget *tip = shown_tip();
    if (!tip)
        return;
    // The tip's own font may set its lines further apart than estimated:
    // measured, a tip taller than the window is shown again with fewer.
    if (api && tip->height() > window()->height() && api->tip_rows() > 1) {
        const int line = std::max(1, tip->height() / api->tip_rows());
        api->set_tip_size(popup_columns(*this), std::max(2, window()->height() / line - 1));
        QsciScintilla::callTip();
        tip = shown_tip();
    }
    if (tip)
        keep_inside_window(*this, *tip);
}

EditorPane::Range EditorPane::range_from_positions(int start_position, int end_position) const
{
    Range range;
    lineIndexFromPosition(start_position, &range.line_start, &range.col_start);
    lineIndexFromPosition(end_position, &range.line_end, &range.col_end);
    return range;
}

void EditorPane::selection_change_listener()
{
    Range selection;
    getSelection(&selection.line_start, &selection.col_start, &selection.line_end,
                 &selection.col_end);
    if (selection == m_previous_selection)
        return;
    m_previous_selection = selection;
    reset_search_indicators();
    highlight_selected_matches();
}

void EditorPane::highlight_selected_matches()
{
    Range selection;
    getSelection(&selection.line_start, &selection.col_start, &selection.line_end,
                 &selection.col_end);
    if (selection.line_start < 0 || selection.line_start != selection.line_end)
        return;
    const QString word = selectedText();
    if (!is_word(word))
        return;
    const long start = positionFromLineIndex(selection.line_start, selection.col_start);
    const long end = positionFromLineIndex(selection.line_end, selection.col_end);
    const long word_start = SendScintilla(SCI_WORDSTARTPOSITION, start, true);
    const long word_end = SendScintilla(SCI_WORDENDPOSITION, end, true);
    if (word_start != start || word_end != end)
        return;
    // Search the component's own UTF-8 buffer and mark by byte offsets:
    // converting the whole text, or each match, to line and index is what
    // makes this slow on long files.
    const auto *buffer = reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    const QByteArray text = QByteArray::fromRawData(buffer, int(SendScintilla(SCI_GETLENGTH)));
    const QByteArray needle = word.toUtf8();
    for (int at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size())) {
        if (at == start && at + needle.size() == end)
            continue;
        m_search_positions.append({at, at + int(needle.size())});
    }
    m_search_marked.assign(m_search_positions.size(), false);
    mark_visible_matches();
}

void EditorPane::mark_visible_matches()
{
    // Only what can be seen is marked; scrolling marks the rest as it comes
    // into view. A long file may hold tens of thousands of matches.
    if (m_search_positions.isEmpty())
        return;
    const int first_line = int(SendScintilla(SCI_GETFIRSTVISIBLELINE));
    const int shown_lines = int(SendScintilla(SCI_LINESONSCREEN)) + 1;
    const int from =
        int(SendScintilla(SCI_POSITIONFROMLINE, SendScintilla(SCI_DOCLINEFROMVISIBLE, first_line)));
    const int to = int(SendScintilla(
        SCI_GETLINEENDPOSITION, SendScintilla(SCI_DOCLINEFROMVISIBLE, first_line + shown_lines)));
    auto match = std::lower_bound(m_search_positions.cbegin(), m_search_positions.cend(),
                                  std::pair<int, int>{from, from});
    SendScintilla(SCI_SETINDICATORCURRENT, SEARCH_INDICATOR);
    for (; match != m_search_positions.cend() && match->first <= to; ++match) {
        const auto index = size_t(match - m_search_positions.cbegin());
        if (m_search_marked[index])
            continue;
        m_search_marked[index] = true;
        SendScintilla(SCI_INDICATORFILLRANGE, match->first, match->second - match->first);
    }
}

QString EditorPane::toggle_line(const QString &raw_line)
{
    const QString clean = raw_line.trimmed();
    if (clean.isEmpty() || clean.startsWith(QLatin1String("##")))
        return raw_line;
    QString toggled = raw_line;
    if (clean.startsWith(QLatin1String("# ")))
        return toggled.remove(toggled.indexOf(QLatin1String("# ")), 2);
    if (clean.startsWith(QLatin1Char('#')))
        return toggled.remove(toggled.indexOf(QLatin1Char('#')), 1);
    return QStringLiteral("# ") + raw_line;
}

void EditorPane::toggle_comments()
{
    if (hasSelectedText()) {
        LOG_INFO(QStringLiteral("Toggling comments"));
        int line_from, index_from, line_to, index_to;
        getSelection(&line_from, &index_from, &line_to, &index_to);
        const QStringList parts = selectedText().split(QLatin1Char('\n'));
        QStringList toggled;
        for (const QString &part : parts)
            toggled << toggle_line(part);
        replaceSelectedText(toggled.join(QLatin1Char('\n')));
        const int change = toggled.last().size() - parts.last().size();
        setSelection(line_from, index_from, line_to, index_to + change);
        return;
    }
    int line, index;
    getCursorPosition(&line, &index);
    LOG_INFO(QStringLiteral("Toggling line %1").arg(line));
    const QString new_line = toggle_line(text(line));
    setSelection(line, 0, line, lineLength(line) > 0 ? text(line).size() : 0);
    replaceSelectedText(new_line);
    QString visible = new_line;
    while (visible.endsWith(QLatin1Char('\n')) || visible.endsWith(QLatin1Char('\r')))
        visible.chop(1);
    setSelection(line, 0, line, visible.size());
}

} // namespace tarn
