#pragma once

#include "logic/check_feedback.h"
#include "logic/text_file.h"

#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <Qsci/qsciapis.h>
#include <Qsci/qsciscintilla.h>

#include <functional>
#include <optional>
#include <typeinfo>

namespace tarn {

class PythonLexer;
class Theme;

// One tab's text editor: Python colouring, completion from the mode's API
// list, the checker's findings, word-match highlights and comment toggling.
class EditorPane : public QsciScintilla
{
    Q_OBJECT

public:
    struct Range
    {
        int line_start = 0;
        int col_start = 0;
        int line_end = 0;
        int col_end = 0;
        bool operator==(const Range &other) const
        {
            return line_start == other.line_start && col_start == other.col_start &&
                   line_end == other.line_end && col_end == other.col_end;
        }
    };

    static constexpr int ERROR_INDICATOR = 19;
    static constexpr int STYLE_INDICATOR = 20;
    static constexpr int SEARCH_INDICATOR = 21;
    static constexpr int DEBUG_INDICATOR = 22;
    static constexpr int BREAKPOINT_MARKER = 23;

    EditorPane(const QString &path, const QString &text, const QString &newline = NEWLINE,
               QWidget *parent = nullptr);
    ~EditorPane() override;

    QString path;
    QString newline;
    // What the tab last read from or wrote to its file; nothing for a file
    // chosen in a save dialog and not written yet.
    std::optional<FileStamp> disk_stamp;
    // Whether the user has been told that the file's folder is gone.
    bool missing_folder_reported = false;
    // The name of the tab's recovery copies, once it has had one, and the
    // revision of the text last copied.
    QString recovery_name;
    std::optional<quint64> recovered_revision;
    bool has_annotations = false;
    QSet<int> breakpoint_handles;

    // Edited since the last save, or its file has vanished from the disk.
    bool is_unsaved() const { return isModified() || m_file_lost; }
    void mark_file_lost();
    void mark_saved();
    // Counts the edits: a copy of the text taken at one revision is the
    // latest text while the revision stays the same.
    quint64 revision() const { return m_revision; }

    QString label() const;
    // The tab text for a file: its name, or "untitled".
    static QString label_for(const QString &path);
    QString title() const;

    void set_theme(const Theme &theme);
    void set_api(const QStringList &api_definitions);
    // Replaces the whole text, NUL characters included, and forgets the undo
    // history.
    void set_document_text(const QString &text);
    // Replaces the whole text with UTF-8 bytes as one edit: the tab counts as
    // edited, and Undo brings back what it held.
    void replace_document(const QByteArray &utf8);
    // The document's UTF-8 bytes, without a copy; valid until the next edit.
    QByteArray utf8_bytes() const;
    // The whole text, NUL characters included (text() ends at the first NUL).
    QString document_text() const;
    void set_zoom(const QString &size = QStringLiteral("m"));
    // Points added to every style's font size for the zoom beyond what the
    // component zooms itself.
    int font_growth() const;
    void connect_margin(std::function<void(int margin, int line, Qt::KeyboardModifiers)> handler);

    void reset_annotations();
    void reset_check_indicators();
    void reset_search_indicators();
    void annotate_code(const CheckFeedback &feedback,
                       const QString &annotation_type = QStringLiteral("error"));
    void show_annotations();

    Range range_from_positions(int start_position, int end_position) const;
    void highlight_selected_matches();
    void selection_change_listener();

    static QString toggle_line(const QString &raw_line);
    void toggle_comments();

    // Emits open_file for each local file among dropped URLs; answers
    // whether there was one.
    bool open_dropped_files(const QMimeData &data);

    // The call tip for the caret, kept inside the window.
    void callTip() override;

    QsciAPIs *api() const { return m_api; }
    PythonLexer *lexer_() const { return m_lexer; }
    const std::map<int, std::vector<CheckRecord>> &markers(const QString &annotation_type) const;
    // The highlighted occurrences, as line and index ranges.
    QList<Range> search_positions() const;

signals:
    void open_file(const QString &path);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void schedule_api();
    void configure();
    int indicator_for(const QString &annotation_type) const;
    void mark_visible_matches();
    void grow_fonts();
    // Widens or narrows the line-number margin to its largest number.
    void fit_line_number_margin();
    // Sets the notes of show_annotations, their lines broken to fit the
    // text area's width.
    void draw_notes();
    int note_columns() const;

    PythonLexer *m_lexer;
    bool m_file_lost = false;
    quint64 m_revision = 0;
    const std::type_info *m_theme_type = nullptr;
    QPointer<QsciAPIs> m_api;
    QStringList m_pending_api;
    bool m_api_pending = false;
    bool m_api_scheduled = false;
    CheckFeedback m_error_markers;
    CheckFeedback m_style_markers;
    struct Note
    {
        QString text;
        int style;
    };
    // The notes shown, per line in the order first met, and the width in
    // characters they were drawn for.
    std::vector<std::pair<int, std::vector<Note>>> m_notes;
    int m_note_columns = 0;
    QList<std::pair<int, int>> m_search_positions; // byte offsets [start, end)
    std::vector<bool> m_search_marked;
    Range m_previous_selection;
    int m_font_growth = 0;
    int m_margin_digits = 0;
    int m_margin_zoom = 0;
    int m_margin_growth = 0;
};

} // namespace tarn
