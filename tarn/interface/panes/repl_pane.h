#pragma once

#include <QByteArray>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <optional>

class QIODevice;

namespace tarn {

class ReplDocumentLayout;

// Which keyboard convention the key table follows. On macOS Qt reports the
// Command key as the control modifier and the Control key as the meta one.
enum class KeyPlatform
{
    MacOS,
    Other
};

KeyPlatform current_key_platform();

// What a key press in the REPL pane does: send bytes to the board (none for
// keys without text), copy the selection or paste the clipboard.
struct KeyAction
{
    enum class Kind
    {
        Send,
        Copy,
        Paste
    };
    Kind kind = Kind::Send;
    QByteArray bytes;
};

KeyAction map_key(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                  KeyPlatform platform);

// Pasted text as the board's REPL wants it. Several lines go through its
// paste mode (Ctrl-E, the lines ended by CR, Ctrl-D), so they run exactly as
// pasted, blank lines included; a single line is typed.
QByteArray paste_bytes(const QString &text);

// Text typed as the board's line editor wants it: LF becomes CR, and each
// pair of CRs from the start becomes one.
QByteArray typed_bytes(const QString &text);

// The lines that the REPL keeps: older lines leave from the top, so hours of
// output cost no more than this many lines.
inline constexpr int REPL_MAX_LINES = 1000;
// The longest line drawn: longer output goes on in a new line, which counts
// toward REPL_MAX_LINES.
inline constexpr int REPL_MAX_LINE_LENGTH = 2000;
// The smallest pane: this many lines of this many characters.
inline constexpr int REPL_MINIMUM_LINES = 5;
inline constexpr int REPL_MINIMUM_COLUMNS = 24;
// The most characters kept: long lines leave from the top sooner, so that
// output without line ends holds as little memory as lines of a usual length.
inline constexpr int REPL_MAX_CHARACTERS = 200000;

// A terminal on the board's REPL: keys go to the board as bytes, and only
// what the board echoes shows up. A plain-text edit, whose layout drops the
// oldest lines cheaply once the history is full. The board's output moves
// the pixels that still show the right text and paints only the lines that
// changed, so a board printing without pause costs a few lines a frame.
class MicroPythonREPLPane : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MicroPythonREPLPane(QIODevice *serial, const QString &theme = QStringLiteral("day"),
                                 QWidget *parent = nullptr);

    QIODevice *serial;
    KeyPlatform platform = current_key_platform();

    virtual void process_bytes(const QByteArray &data) = 0;
    void paste();
    void context_menu();
    // Types a program into the board's raw REPL and runs it, led by what the
    // board answers: the program goes once raw mode is on, and raw mode is
    // left only after the program has ended, so that the program's input()
    // reads what the user types. Nothing is sent, and the answer is false,
    // while an earlier program is still being typed.
    bool send_commands(const QStringList &commands);
    // A program is being typed and has not started on the board yet.
    bool typing() const;
    // Gives up typing the program, for a board that went away.
    void stop_run();
    // Each chunk from the board passes here before any pane draws it: Run's
    // typing follows the board's answers, and the answer is the chunk with
    // the blank lines that set a program's output apart added after the
    // board's "OK".
    QByteArray follow_run(const QByteArray &chunk);
    // Writes the first element now and each following one 10 ms after the
    // previous, on the event loop; then calls `done`.
    void execute(QList<QByteArray> commands, std::function<void()> done = {});
    // Empties the pane but for the line being typed; the board is not told.
    void clear();
    // The lines of the screen: the last ones of the text, as many as the
    // view shows. The board's cursor moves stay within them.
    int screen_rows() const;
    // A line of the editor's own below the board's output, such as a lost
    // connection.
    void show_notice(const QString &text);
    void set_font_size(int points = 14);
    void set_zoom(const QString &size);
    void set_theme(const QString &theme);

signals:
    // The board did not answer while a program was being typed.
    void run_stalled();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void paintEvent(QPaintEvent *event) override;
    // Shows the caret where the board draws, unless the user is selecting.
    void show_drawing_point();
    // The board's output is drawn between these two.
    void begin_output();
    void end_output();
    // Removes the oldest lines while the document holds more than
    // REPL_MAX_CHARACTERS, keeping the last line.
    void keep_character_budget();

    // Where the board's output is drawn: clicks move the widget's own
    // cursor for selecting, never this one.
    QTextCursor m_draw;

private:
    void send(const QByteArray &bytes);
    // Where the view paints the top of `block` now, in the viewport; none
    // when it is too far from the view to matter.
    std::optional<qreal> block_top(const QTextBlock &block) const;
    // The same for the line that holds `position`, and whether that
    // position starts its line.
    std::optional<qreal> line_top(int position, bool *starts_line = nullptr) const;
    // Paints again what output changed, or the whole view when the pixels
    // cannot be kept.
    void repaint_output(std::optional<qreal> kept_moved, int changed_from);

    ReplDocumentLayout *m_layout;
    // Where the user last clicked: a shift-click selects from there, even
    // after output has moved the widget's cursor back to the drawing point.
    QTextCursor m_clicked;
    // The first line shown when output began, kept on screen by moving its
    // pixels: its position in the document and its top in the viewport.
    int m_kept_position = -1;
    qreal m_kept_top = 0;
    // How far the view itself scrolled the pixels since output began.
    int m_view_scrolled = 0;
    // Run's typing: interrupt and enter raw mode, wait for raw mode's banner,
    // type the program and Ctrl-D, wait for "OK", wait for the program's end,
    // leave raw mode.
    enum class RunStage
    {
        Idle,
        Interrupting,
        Entering,
        Typing,
        Starting,
        Running
    };
    void set_run_stage(RunStage stage);
    // Finds `token` in what came since the stage began; the index just past
    // it in `chunk`, or -1.
    int find_in_run(const QByteArray &token, const QByteArray &chunk);
    RunStage m_run_stage = RunStage::Idle;
    QByteArrayList m_program;
    QByteArray m_run_carry;
    QTimer m_run_guard;
    // Counts stop_run calls: typing that began before the last one stops.
    int m_runs_stopped = 0;
};

// The Vornel's REPL pane: draws the escape sequences of MicroPython's line
// editor, and UTF-8 characters split between reads.
class VornelREPLPane : public MicroPythonREPLPane
{
    Q_OBJECT

public:
    explicit VornelREPLPane(QIODevice *serial, const QString &theme = QStringLiteral("day"),
                            QWidget *parent = nullptr);

    // Bytes held back from the previous chunk: an unfinished escape sequence.
    QByteArray prev_data;
    // The bytes of an unfinished UTF-8 character.
    QByteArray utf8data;

    void process_bytes(const QByteArray &data) override;
};

} // namespace tarn
