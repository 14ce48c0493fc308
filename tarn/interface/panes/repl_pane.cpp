#include "interface/panes/repl_pane.h"

#include "i18n.h"
#include "interface/panes/panes.h"
#include "interface/themes.h"
#include "log.h"
#include "logic/codecs.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHash>
#include <QIODevice>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace tarn {

namespace {

constexpr char ESC = 0x1B;
// An escape sequence whose final byte has not come within this many bytes
// after its "[" is not one: it is dropped up to there and the rest drawn.
constexpr int MAX_ESCAPE_LENGTH = 256;
// Cursor moves beyond any text that the pane holds.
constexpr int MAX_MOVE_COUNT = 1000000;
constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The control bytes the pane does not act on, tab aside.
bool is_invisible_control(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// How long Run's typing waits for each answer of the board.
constexpr int RUN_ANSWER_TIMEOUT_MS = 5000;

// Python's repr of bytes, for the log.
QString printable(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\')
            text += QLatin1Char(byte);
        else if (value == '\\')
            text += QStringLiteral("\\\\");
        else
            text += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("b'") + text + QLatin1Char('\'');
}

// Whether `byte` may follow `sequence`, a lead byte and perhaps continuation
// bytes.
bool continues(const QByteArray &sequence, unsigned char byte)
{
    if (sequence.size() > 1)
        return (byte & 0xC0) == 0x80;
    return utf8_second_byte_fits(static_cast<unsigned char>(sequence.at(0)), byte);
}

char32_t decode_utf8(const QByteArray &sequence)
{
    const auto lead = static_cast<unsigned char>(sequence.at(0));
    char32_t code = lead & (0xFF >> (sequence.size() + 1));
    for (int index = 1; index < sequence.size(); ++index)
        code = (code << 6) | (static_cast<unsigned char>(sequence.at(index)) & 0x3F);
    return code;
}

// A control sequence: ESC "[", parameter bytes, intermediate bytes and one
// final byte.
struct EscapeSequence
{
    int end = -1;       // index just past the sequence; -1 while it is unfinished
    char command = 0;   // the final byte; 0 for a malformed sequence, dropped
    bool plain = false; // neither private parameters ("?25l") nor intermediates
    QList<QByteArray> parameters;
};

bool is_parameter_byte(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x3F;
}

bool is_intermediate_byte(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x2F;
}

bool is_final_byte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

// Reads the control sequence whose parameters start at `start`, just past
// the "[". A byte that cannot be part of a sequence ends it as malformed;
// that byte is drawn as usual.
EscapeSequence read_control_sequence(const QByteArray &data, int start, int limit)
{
    int index = start;
    while (index < limit && is_parameter_byte(static_cast<unsigned char>(data.at(index))))
        ++index;
    const int parameters_end = index;
    while (index < limit && is_intermediate_byte(static_cast<unsigned char>(data.at(index))))
        ++index;
    if (index == limit)
        return {};
    EscapeSequence sequence;
    const auto byte = static_cast<unsigned char>(data.at(index));
    if (!is_final_byte(byte)) {
        sequence.end = index;
        return sequence;
    }
    sequence.end = index + 1;
    sequence.command = char(byte);
    const QByteArray parameters = data.mid(start, parameters_end - start);
    static const QByteArray private_markers("<=>?");
    sequence.plain = parameters_end == index &&
                     (parameters.isEmpty() || !private_markers.contains(parameters.at(0)));
    sequence.parameters = parameters.split(';');
    return sequence;
}

// Operating-system commands (window titles), device control and the like:
// text up to BEL or ESC "\".
bool starts_string(unsigned char byte)
{
    return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}

// The end of the string that starts at `start`, or -1 while it is unfinished.
// Another ESC ends the string and begins a sequence of its own.
int string_end(const QByteArray &data, int start, int limit)
{
    for (int index = start; index < limit; ++index) {
        const char byte = data.at(index);
        if (byte == '\a')
            return index + 1;
        if (byte == ESC) {
            if (index + 1 == data.size())
                return -1;
            return data.at(index + 1) == '\\' ? index + 2 : index;
        }
    }
    return -1;
}

// Reads the escape sequence whose ESC is at `at`. Only control sequences
// ("[") can act; the others are read to their end and dropped whole. While
// the sequence is unfinished its end is -1, until MAX_ESCAPE_LENGTH bytes
// have come: it is not one then, and is dropped up to there.
EscapeSequence read_escape(const QByteArray &data, int at)
{
    const int start = at + 2;
    const bool given_up = data.size() - start >= MAX_ESCAPE_LENGTH;
    const int limit = std::min(data.size(), start + MAX_ESCAPE_LENGTH);
    const auto unfinished = [given_up, limit] {
        EscapeSequence sequence;
        if (given_up)
            sequence.end = limit;
        return sequence;
    };
    if (at + 1 == data.size())
        return {};
    const auto kind = static_cast<unsigned char>(data.at(at + 1));
    if (kind == '[') {
        const EscapeSequence sequence = read_control_sequence(data, start, limit);
        return sequence.end < 0 ? unfinished() : sequence;
    }
    EscapeSequence dropped;
    if (starts_string(kind)) {
        dropped.end = string_end(data, start, limit);
        return dropped.end < 0 ? unfinished() : dropped;
    }
    // Character sets ("(B"), index, save and restore: intermediate bytes and
    // a final one. Any other byte ends the sequence and is drawn as usual.
    int index = at + 1;
    while (index < limit && is_intermediate_byte(static_cast<unsigned char>(data.at(index))))
        ++index;
    if (index == limit)
        return unfinished();
    const auto byte = static_cast<unsigned char>(data.at(index));
    dropped.end = byte >= 0x30 && byte <= 0x7E ? index + 1 : index;
    return dropped;
}

// The sequence's `index`th number, or `fallback` when it is missing or empty.
int parameter(const EscapeSequence &sequence, int index, int fallback)
{
    if (index >= sequence.parameters.size())
        return fallback;
    const QByteArray &text = sequence.parameters.at(index);
    if (text.isEmpty())
        return fallback;
    long long value = 0;
    for (const char digit : text) {
        if (!std::isdigit(static_cast<unsigned char>(digit)))
            break;
        value = std::min<long long>(value * 10 + (digit - '0'), MAX_MOVE_COUNT);
    }
    return int(value);
}

// Moves `count` lines up or down, no higher than the line `top` and no
// lower than the last, keeping the column where the line is long enough,
// else to the line's end.
void move_lines(QTextCursor &cursor, int count, bool up, int top)
{
    const int column = cursor.positionInBlock();
    QTextBlock block = cursor.block();
    for (; count > 0; --count) {
        const QTextBlock next = up ? block.previous() : block.next();
        if (!next.isValid() || (up && next.blockNumber() < top))
            break;
        block = next;
    }
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
}

// Moves `count` characters along the cursor's line, stopping at its ends.
void move_in_line(QTextCursor &cursor, int count)
{
    const int column = std::clamp(cursor.positionInBlock() + count, 0, cursor.block().length() - 1);
    cursor.setPosition(cursor.block().position() + column);
}

// Writes `text` over what follows the cursor, one character for each of its
// `characters`; at a line's end the next line is joined, as a terminal's
// delete-then-insert does.
void overwrite(QTextCursor &cursor, const QString &text, int characters)
{
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, characters);
    cursor.insertText(text);
}

// Acts on the sequences that MicroPython's line editor and common programs
// send; the rest draw nothing. As on a terminal, moves stay within the
// screen, the last `rows` lines: the history above it is never written.
void apply_escape_sequence(QTextCursor &cursor, const EscapeSequence &sequence, int rows)
{
    QTextDocument *text = cursor.document();
    const int top = std::max(0, text->blockCount() - rows);
    const int count = parameter(sequence, 0, 1);
    switch (sequence.command) {
    case 'A':
        move_lines(cursor, count, true, top);
        break;
    case 'B':
        move_lines(cursor, count, false, top);
        break;
    case 'C':
        move_in_line(cursor, count);
        break;
    case 'D':
        move_in_line(cursor, -count);
        break;
    case 'K':
        if (sequence.parameters.constFirst().isEmpty()) {
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        break;
    case 'J':
        // 2 and 3 clear the screen and its history; 0 what follows the cursor.
        switch (parameter(sequence, 0, 0)) {
        case 0:
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 2:
        case 3:
            cursor.select(QTextCursor::Document);
            cursor.removeSelectedText();
            break;
        default:
            break;
        }
        break;
    case 'H':
    case 'f': {
        // Rows and columns count from the screen's first line, from 1.
        const int row =
            std::min(top + std::max(parameter(sequence, 0, 1), 1) - 1, text->blockCount() - 1);
        const QTextBlock block = text->findBlockByNumber(row);
        const int column = std::clamp(parameter(sequence, 1, 1), 1, block.length()) - 1;
        cursor.setPosition(block.position() + column);
        break;
    }
    default:
        break;
    }
}

constexpr int NOTHING_CHANGED = INT_MAX;

} // namespace

// The pane's plain-text layout. While output is drawn it holds back its
// requests to repaint and to resize the scroll range, and notes instead
// where the text changed, so that the pane can paint only that.
class ReplDocumentLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // `watched` is a position whose text the pane would keep on screen, or
    // -1.
    void hold(int watched)
    {
        m_holding = true;
        m_watched = watched;
        m_changed_from = NOTHING_CHANGED;
    }

    // Tells the views the document's size once for all the held changes.
    void release()
    {
        m_holding = false;
        emit documentSizeChanged(documentSize());
    }

    // The watched position after the changes; -1 once its text changed.
    int watched() const { return m_watched; }

    // The first changed position after the watched one, or NOTHING_CHANGED.
    int changed_from() const { return m_changed_from; }

protected:
    void documentChanged(int from, int removed, int added) override
    {
        if (!m_holding) {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            return;
        }
        const QTextBlock changed = document()->findBlock(from);
        // Lines are wrapped greedily: the lines before the one that holds
        // the change keep their text unless that line now starts earlier.
        const int in_block = from - changed.position();
        const int old_line_start = line_start(changed, in_block);
        const QSignalBlocker blocker(this);
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
        // A block whose layout was cleared is laid out again here, at once.
        blockBoundingRect(changed);
        const int new_line_start = line_start(changed, in_block);
        const int first_line_changed =
            old_line_start < 0 || new_line_start < 0
                ? changed.position()
                : changed.position() + std::min(old_line_start, new_line_start);
        note(from, removed, added, std::min(from, first_line_changed));
    }

private:
    // The start of the line that holds `position` in the block's present
    // lines, or -1. The lines are read as they are: before the layout is
    // done again they are those of the text before the change.
    static int line_start(const QTextBlock &block, int position)
    {
        if (!block.isValid())
            return -1;
        const QTextLayout *layout = block.layout();
        int start = -1;
        for (int index = 0; index < layout->lineCount(); ++index) {
            const int line = layout->lineAt(index).textStart();
            if (line > position)
                break;
            start = line;
        }
        return start;
    }

    void note(int from, int removed, int added, int first_changed)
    {
        if (m_watched < 0)
            return;
        if (from < m_watched && from + removed <= m_watched) {
            // Before the watched text, such as the oldest lines leaving:
            // what follows only moves.
            m_watched += added - removed;
            if (m_changed_from != NOTHING_CHANGED)
                m_changed_from += added - removed;
        } else if (from < m_watched) {
            m_watched = -1;
        } else {
            m_changed_from = std::min(m_changed_from, std::max(first_changed, m_watched));
        }
    }

    bool m_holding = false;
    int m_watched = -1;
    int m_changed_from = NOTHING_CHANGED;
};

KeyPlatform current_key_platform()
{
#ifdef Q_OS_MACOS
    return KeyPlatform::MacOS;
#else
    return KeyPlatform::Other;
#endif
}

KeyAction map_key(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                  KeyPlatform platform)
{
    static const QHash<int, QByteArray> fixed{
        {Qt::Key_Backspace, QByteArray("\x08")}, {Qt::Key_Delete, QByteArray("\x1b[3~")},
        {Qt::Key_Up, QByteArray("\x1b[A")},      {Qt::Key_Down, QByteArray("\x1b[B")},
        {Qt::Key_Right, QByteArray("\x1b[C")},   {Qt::Key_Left, QByteArray("\x1b[D")},
        {Qt::Key_Home, QByteArray("\x1b[H")},    {Qt::Key_End, QByteArray("\x1b[F")}};
    if (const auto found = fixed.find(key); found != fixed.end())
        return {KeyAction::Kind::Send, *found};
    const bool mac = platform == KeyPlatform::MacOS;
    const Qt::KeyboardModifiers control = mac ? Qt::MetaModifier : Qt::ControlModifier;
    if (modifiers == control && key >= Qt::Key_A && key <= Qt::Key_Z)
        return {KeyAction::Kind::Send, QByteArray(1, char(key - Qt::Key_A + 1))};
    const bool clipboard_keys = modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ||
                                (mac && modifiers == Qt::ControlModifier);
    if (clipboard_keys) {
        if (key == Qt::Key_C)
            return {KeyAction::Kind::Copy, {}};
        if (key == Qt::Key_V)
            return {KeyAction::Kind::Paste, {}};
    }
    return {KeyAction::Kind::Send, text.toUtf8()};
}

QByteArray paste_bytes(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A text of one line, with or without its line end, is typed.
    const int line_end = lines.indexOf(QLatin1Char('\n'));
    if (line_end < 0 || line_end == lines.size() - 1)
        return typed_bytes(text);
    lines.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return "\x05" + lines.toUtf8() + "\x04";
}

QByteArray typed_bytes(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    lines.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
    return lines.toUtf8();
}

MicroPythonREPLPane::MicroPythonREPLPane(QIODevice *serial, const QString &theme, QWidget *parent)
    : QPlainTextEdit(parent), serial(serial)
{
    auto *text = new QTextDocument(this);
    m_layout = new ReplDocumentLayout(text);
    text->setDocumentLayout(m_layout);
    setDocument(text);
    m_draw = QTextCursor(document());
    // The viewport paints its own background, so that scrolling it moves
    // the pixels instead of painting them again.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect &, int scrolled) { m_view_scrolled += scrolled; });
    setFont(Font().load());
    setReadOnly(false);
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this] { context_menu(); });
    m_run_guard.setSingleShot(true);
    m_run_guard.setInterval(RUN_ANSWER_TIMEOUT_MS);
    connect(&m_run_guard, &QTimer::timeout, this, [this] {
        LOG_ERROR(QStringLiteral("The board did not answer while a program was being typed."));
        set_run_stage(RunStage::Idle);
        emit run_stalled();
    });
    setObjectName(QStringLiteral("replpane"));
    document()->setMaximumBlockCount(REPL_MAX_LINES);
    set_theme(theme);
}

void MicroPythonREPLPane::send(const QByteArray &bytes)
{
    if (serial && !bytes.isEmpty())
        serial->write(bytes);
}

void MicroPythonREPLPane::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = map_key(event->key(), event->modifiers(), event->text(), platform);
    switch (action.kind) {
    case KeyAction::Kind::Copy:
        copy();
        break;
    case KeyAction::Kind::Paste:
        paste();
        break;
    case KeyAction::Kind::Send:
        send(action.bytes);
        break;
    }
}

void MicroPythonREPLPane::mousePressEvent(QMouseEvent *event)
{
    const bool left = event->button() == Qt::LeftButton;
    if (left && event->modifiers() == Qt::ShiftModifier && !m_clicked.isNull()) {
        QTextCursor selection = m_clicked;
        selection.setPosition(cursorForPosition(event->pos()).position(), QTextCursor::KeepAnchor);
        setTextCursor(selection);
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
    if (left) {
        m_clicked = QTextCursor(document());
        m_clicked.setPosition(textCursor().anchor());
    }
}

void MicroPythonREPLPane::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        send(paste_bytes(text));
}

bool MicroPythonREPLPane::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void MicroPythonREPLPane::insertFromMimeData(const QMimeData *source)
{
    // A middle click or a drop goes to the board like a paste; only what the
    // board echoes shows up.
    if (source->hasText() && !source->text().isEmpty())
        send(paste_bytes(source->text()));
}

void MicroPythonREPLPane::show_notice(const QString &text)
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (end.positionInBlock() > 0)
        end.insertBlock();
    end.insertText(text);
    end.insertBlock();
    end.endEditBlock();
    m_draw.movePosition(QTextCursor::End);
    show_drawing_point();
}

void MicroPythonREPLPane::show_drawing_point()
{
    // A selection being made for copying stays where it is.
    if (textCursor().hasSelection())
        return;
    setTextCursor(m_draw);
    ensureCursorVisible();
}

void MicroPythonREPLPane::paintEvent(QPaintEvent *event)
{
    QPainter background(viewport());
    background.fillRect(event->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
    background.end();
    QPlainTextEdit::paintEvent(event);
}

std::optional<qreal> MicroPythonREPLPane::block_top(const QTextBlock &target) const
{
    QTextBlock block = firstVisibleBlock();
    if (!target.isValid() || !block.isValid())
        return std::nullopt;
    // The view paints from its first block on, each block below the last.
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const qreal reach = 2.0 * viewport()->height();
    qreal top = contentOffset().y();
    const int number = target.blockNumber();
    while (block.blockNumber() < number) {
        top += layout->blockBoundingRect(block).height();
        block = block.next();
        if (top > reach)
            return std::nullopt;
    }
    while (block.blockNumber() > number) {
        block = block.previous();
        top -= layout->blockBoundingRect(block).height();
        if (top < -reach)
            return std::nullopt;
    }
    return top;
}

std::optional<qreal> MicroPythonREPLPane::line_top(int position, bool *starts_line) const
{
    const QTextBlock block = document()->findBlock(position);
    const std::optional<qreal> top = block_top(block);
    if (!top)
        return std::nullopt;
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return std::nullopt;
    if (starts_line)
        *starts_line = line.textStart() == position - block.position();
    return *top + line.y();
}

void MicroPythonREPLPane::begin_output()
{
    m_kept_position = -1;
    m_view_scrolled = 0;
    const QTextBlock top = firstVisibleBlock();
    const std::optional<qreal> block = viewport()->isVisible() ? block_top(top) : std::nullopt;
    if (block) {
        const QTextLayout *layout = top.layout();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            if (*block + line.y() + line.height() > 0) {
                m_kept_position = top.position() + line.textStart();
                m_kept_top = *block + line.y();
                break;
            }
        }
    }
    m_layout->hold(m_kept_position);
}

void MicroPythonREPLPane::keep_character_budget()
{
    QTextDocument *text = document();
    int excess = text->characterCount() - REPL_MAX_CHARACTERS;
    int end = 0;
    for (QTextBlock block = text->firstBlock(); excess > 0 && block != text->lastBlock();
         block = block.next()) {
        excess -= block.length();
        end = block.position() + block.length();
    }
    if (end == 0)
        return;
    QTextCursor oldest(text);
    oldest.setPosition(end, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
}

void MicroPythonREPLPane::end_output()
{
    // Lines that leave from the top move the text under a view that counts
    // its first line by number: its pixels follow to where it is painted now.
    std::optional<qreal> kept_moved;
    const int kept = m_layout->watched();
    bool starts_line = false;
    const std::optional<qreal> kept_top =
        m_kept_position >= 0 && kept >= 0 ? line_top(kept, &starts_line) : std::nullopt;
    if (kept_top && starts_line) {
        const qreal moved = *kept_top - m_kept_top;
        const int pixels = qRound(moved);
        if (std::abs(moved - pixels) < 0.01 && std::abs(pixels) < viewport()->height()) {
            viewport()->scroll(0, pixels);
            kept_moved = pixels;
        }
    }
    m_layout->release();
    show_drawing_point();
    repaint_output(kept_moved, m_layout->changed_from());
}

void MicroPythonREPLPane::repaint_output(std::optional<qreal> kept_moved, int changed_from)
{
    if (!viewport()->isVisible())
        return;
    const std::optional<qreal> kept_top = kept_moved ? line_top(m_layout->watched()) : std::nullopt;
    if (!kept_top || std::abs(*kept_top - (m_kept_top + *kept_moved + m_view_scrolled)) > 0.01) {
        viewport()->update();
        return;
    }
    const int width = viewport()->width();
    const int height = viewport()->height();
    QRegion region;
    if (*kept_top > 0)
        region += QRect(0, 0, width, qCeil(*kept_top));
    if (changed_from != NOTHING_CHANGED) {
        const QTextBlock block =
            document()->findBlock(std::min(changed_from, document()->characterCount() - 1));
        const std::optional<qreal> top = block_top(block);
        if (!top) {
            viewport()->update();
            return;
        }
        // The layout tells where the first changed line starts.
        const QTextLayout *layout = block.layout();
        const QTextLine line = layout->lineForTextPosition(changed_from - block.position());
        const int changed_top = qFloor(*top + (line.isValid() ? line.y() : 0));
        if (changed_top < height)
            region += QRect(0, changed_top, width, height - changed_top);
    }
    viewport()->update(region);
}

void MicroPythonREPLPane::context_menu()
{
    const bool mac = platform == KeyPlatform::MacOS;
    QMenu menu(this);
    QAction *copy_action = menu.addAction(_("Copy"));
    copy_action->setShortcut(
        QKeySequence(mac ? QStringLiteral("Ctrl+C") : QStringLiteral("Ctrl+Shift+C")));
    connect(copy_action, &QAction::triggered, this, &QPlainTextEdit::copy);
    QAction *paste_action = menu.addAction(_("Paste"));
    paste_action->setShortcut(
        QKeySequence(mac ? QStringLiteral("Ctrl+V") : QStringLiteral("Ctrl+Shift+V")));
    connect(paste_action, &QAction::triggered, this, &MicroPythonREPLPane::paste);
    menu.addSeparator();
    QAction *clear_action = menu.addAction(_("Clear"));
    connect(clear_action, &QAction::triggered, this, &MicroPythonREPLPane::clear);
    menu.exec(QCursor::pos());
}

bool MicroPythonREPLPane::send_commands(const QStringList &commands)
{
    if (typing()) {
        LOG_INFO(QStringLiteral("A program is still being typed; the new one is not sent."));
        return false;
    }
    m_program.clear();
    for (const QString &line : commands)
        m_program << line.toUtf8() + '\r';
    m_program << QByteArray("\x04");
    set_run_stage(RunStage::Interrupting);
    // Ctrl-B leaves raw mode, if the board is in it, and the Ctrl-Cs stop
    // whatever runs, an earlier program included.
    QList<QByteArray> entering{QByteArray("\x02")};
    for (int repeat = 0; repeat < 3; ++repeat)
        entering << QByteArray("\r\x03");
    entering << QByteArray("\r\x01");
    execute(entering, [this] { set_run_stage(RunStage::Entering); });
    return true;
}

bool MicroPythonREPLPane::typing() const
{
    return m_run_stage != RunStage::Idle && m_run_stage != RunStage::Running;
}

void MicroPythonREPLPane::stop_run()
{
    ++m_runs_stopped;
    set_run_stage(RunStage::Idle);
}

void MicroPythonREPLPane::set_run_stage(RunStage stage)
{
    m_run_stage = stage;
    m_run_carry.clear();
    if (stage == RunStage::Entering || stage == RunStage::Starting)
        m_run_guard.start();
    else
        m_run_guard.stop();
}

int MicroPythonREPLPane::find_in_run(const QByteArray &token, const QByteArray &chunk)
{
    const QByteArray seen = m_run_carry + chunk;
    const int found = seen.indexOf(token);
    if (found < 0) {
        m_run_carry = seen.right(token.size() - 1);
        return -1;
    }
    m_run_carry.clear();
    return found + token.size() - (seen.size() - chunk.size());
}

QByteArray MicroPythonREPLPane::follow_run(const QByteArray &chunk)
{
    static const QByteArray raw_banner("raw REPL; CTRL-B to exit\r\n>");
    static const QByteArray started("OK");
    static const QByteArray ended("\x04>");
    switch (m_run_stage) {
    case RunStage::Entering:
        if (find_in_run(raw_banner, chunk) >= 0) {
            set_run_stage(RunStage::Typing);
            execute(m_program, [this] { set_run_stage(RunStage::Starting); });
        }
        return chunk;
    case RunStage::Starting: {
        const int after = find_in_run(started, chunk);
        if (after < 0)
            return chunk;
        set_run_stage(RunStage::Running);
        // The program's output starts on a line of its own, after a blank one.
        QByteArray shown = chunk.left(after) + "\r\n\r\n";
        return shown + follow_run(chunk.mid(after));
    }
    case RunStage::Running:
        if (find_in_run(ended, chunk) >= 0) {
            set_run_stage(RunStage::Idle);
            send(QByteArray("\x02"));
            LOG_DEBUG(QStringLiteral("The program ended; back to the interactive prompt."));
        }
        return chunk;
    case RunStage::Idle:
    case RunStage::Interrupting:
    case RunStage::Typing:
        return chunk;
    }
    return chunk;
}

void MicroPythonREPLPane::execute(QList<QByteArray> commands, std::function<void()> done)
{
    if (commands.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QByteArray command = commands.takeFirst();
    send(command);
    LOG_DEBUG(format(QStringLiteral("Sending command {}"), {printable(command)}));
    if (commands.isEmpty()) {
        if (done)
            done();
        return;
    }
    QTimer::singleShot(
        10, this, [this, rest = std::move(commands), done = std::move(done), run = m_runs_stopped] {
            if (run == m_runs_stopped)
                execute(rest, done);
        });
}

void MicroPythonREPLPane::clear()
{
    // The board does not draw its prompt again: the line being typed stays.
    QTextCursor earlier(document());
    earlier.setPosition(document()->lastBlock().position(), QTextCursor::KeepAnchor);
    earlier.removeSelectedText();
    show_drawing_point();
}

int MicroPythonREPLPane::screen_rows() const
{
    return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void MicroPythonREPLPane::set_font_size(int points)
{
    QFont pane_font = font();
    pane_font.setPointSize(points);
    setFont(pane_font);
    // A few lines stay readable however little room the window has.
    const int frame = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    setMinimumSize(REPL_MINIMUM_COLUMNS * fontMetrics().averageCharWidth(),
                   REPL_MINIMUM_LINES * fontMetrics().lineSpacing() + frame +
                       int(2 * document()->documentMargin()));
    // Larger lines push the prompt down, out of the view.
    show_drawing_point();
}

void MicroPythonREPLPane::set_zoom(const QString &size)
{
    set_font_size(PANE_ZOOM_SIZES.value(size, DEFAULT_FONT_SIZE));
}

void MicroPythonREPLPane::set_theme(const QString &)
{
    // The colours come from the application's style sheet ("replpane").
}

VornelREPLPane::VornelREPLPane(QIODevice *serial, const QString &theme, QWidget *parent)
    : MicroPythonREPLPane(serial, theme, parent)
{
}

void VornelREPLPane::process_bytes(const QByteArray &chunk)
{
    const QByteArray data = prev_data.isEmpty() ? chunk : prev_data + chunk;
    prev_data.clear();
    QTextCursor &cursor = m_draw;
    cursor.clearSelection();
    begin_output();
    // One edit for the whole chunk: the layout and the scroll bars follow once.
    cursor.beginEditBlock();
    const QTextBlock last = document()->lastBlock();
    cursor.setPosition(last.position() + std::min(cursor.positionInBlock(), last.length() - 1));

    // Plain characters are gathered and written in one edit.
    QString run;
    int run_characters = 0;
    const auto flush = [&] {
        if (run_characters == 0)
            return;
        overwrite(cursor, run, run_characters);
        run.clear();
        run_characters = 0;
    };
    const auto add = [&](char32_t code) {
        // A line is laid out whole at every change: output without line
        // ends is broken into lines of a bounded length.
        if (cursor.positionInBlock() + run_characters >= REPL_MAX_LINE_LENGTH) {
            flush();
            cursor.insertBlock();
        }
        run += QString::fromUcs4(&code, 1);
        ++run_characters;
    };

    const int size = data.size();
    int index = 0;
    while (index < size) {
        const auto byte = static_cast<unsigned char>(data.at(index));
        if (!utf8data.isEmpty()) {
            if (continues(utf8data, byte)) {
                utf8data += char(byte);
                ++index;
                if (utf8data.size() ==
                    utf8_lead_length(static_cast<unsigned char>(utf8data.at(0)))) {
                    add(decode_utf8(utf8data));
                    utf8data.clear();
                }
                continue;
            }
            // The character was cut short; the byte that cut it is read afresh.
            add(REPLACEMENT_CHARACTER);
            utf8data.clear();
        }
        if (byte == 0x08) {
            flush();
            move_in_line(cursor, -1);
            ++index;
        } else if (byte == '\r') {
            // Back to the line's start: progress lines write over themselves.
            flush();
            cursor.movePosition(QTextCursor::StartOfBlock);
            ++index;
        } else if (byte == ESC) {
            const EscapeSequence sequence = read_escape(data, index);
            if (sequence.end < 0) {
                prev_data = data.mid(index);
                break;
            }
            flush();
            if (sequence.plain)
                apply_escape_sequence(cursor, sequence, screen_rows());
            index = sequence.end;
        } else if (byte == '\n') {
            flush();
            cursor.movePosition(QTextCursor::End);
            cursor.insertBlock();
            ++index;
        } else if (utf8_lead_length(byte) > 0) {
            utf8data += char(byte);
            ++index;
        } else if (is_invisible_control(byte)) {
            // A terminal draws nothing for these; the raw REPL ends every
            // answer of Run with two 0x04.
            ++index;
        } else {
            add(byte < 0x80 ? char32_t(byte) : REPLACEMENT_CHARACTER);
            ++index;
        }
    }
    flush();
    keep_character_budget();
    cursor.endEditBlock();
    end_output();
}

} // namespace tarn
