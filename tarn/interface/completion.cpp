#include "interface/completion.h"

#include "interface/auto_indent.h"
#include "interface/completion_apis.h"
#include "interface/popup_fit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QSet>
#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace tarn {

namespace {

// The separator that the component's list box expects between entries: with
// it, the list box inserts an entry only up to its first blank.
constexpr char LIST_SEPARATOR = '\x03';

// Posted below the priority of the repaint that a keystroke asks for.
constexpr int LIST_PRIORITY = Qt::LowEventPriority - 1;
const QEvent::Type SHOW_LIST = QEvent::Type(QEvent::registerEventType());

QByteArray range_bytes(const QsciScintilla &editor, long start, long end)
{
    if (end <= start)
        return {};
    const auto *data = reinterpret_cast<const char *>(editor.SendScintilla(
        QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), end - start));
    return QByteArray(data, int(end - start));
}

// After "a.b.c", the members of "a.b" as the table knows them, or of "b"
// when it does not know "a" (a module imported under another name). Empty
// when the table knows neither: the object may then be anything.
QStringList known_members(QsciAbstractAPIs *apis, const QStringList &context)
{
    const auto *table = dynamic_cast<CompletionApis *>(apis);
    if (!table)
        return {};
    const QStringList path = context.mid(0, context.size() - 1);
    for (int first = 0; first < path.size(); ++first)
        if (QStringList members = table->members(path.mid(first).join(QLatin1Char('.')));
            !members.isEmpty())
            return members;
    return {};
}

} // namespace

Completion::Completion(QsciScintilla &editor) : QObject(&editor), m_editor(editor)
{
    connect(&editor, &QsciScintillaBase::SCN_CHARADDED, this, &Completion::character_added);
    editor.installEventFilter(this);
}

bool Completion::in_comment_or_string(const QByteArray &line, int open_style)
{
    char quote = 0;
    bool triple = false;
    switch (open_style) {
    case QsciLexerPython::TripleSingleQuotedString:
    case QsciLexerPython::TripleSingleQuotedFString:
        quote = '\'';
        triple = true;
        break;
    case QsciLexerPython::TripleDoubleQuotedString:
    case QsciLexerPython::TripleDoubleQuotedFString:
        quote = '"';
        triple = true;
        break;
    // A string continued by a backslash at the end of the line before.
    case QsciLexerPython::SingleQuotedString:
    case QsciLexerPython::SingleQuotedFString:
        quote = '\'';
        break;
    case QsciLexerPython::DoubleQuotedString:
    case QsciLexerPython::DoubleQuotedFString:
        quote = '"';
        break;
    default:
        break;
    }
    const int size = line.size();
    const auto three_quotes_at = [&line, size](int at, char mark) {
        return at + 2 < size && line[at] == mark && line[at + 1] == mark && line[at + 2] == mark;
    };
    for (int at = 0; at < size;) {
        const char character = line[at];
        if (!quote) {
            if (character == '#')
                return true;
            if (character == '\'' || character == '"') {
                quote = character;
                triple = three_quotes_at(at, character);
                at += triple ? 3 : 1;
                continue;
            }
        } else if (character == '\\') {
            at += 2;
            continue;
        } else if (character == quote && (!triple || three_quotes_at(at, quote))) {
            quote = 0;
            at += triple ? 3 : 1;
            continue;
        }
        ++at;
    }
    return quote != 0;
}

QStringList Completion::unique_entries(const QStringList &entries)
{
    // The list box inserts an entry up to its first blank.
    std::map<QString, QStringList> by_word;
    for (const QString &entry : entries) {
        QStringList &shown = by_word[entry.section(QLatin1Char(' '), 0, 0)];
        if (!shown.contains(entry))
            shown << entry;
    }
    QStringList unique;
    for (const auto &[word, shown] : by_word)
        unique << (shown.size() == 1 ? shown.first() : word);
    return unique;
}

void Completion::character_added(int character)
{
    const long caret = m_editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const QStringList word_separators =
        m_editor.lexer() ? m_editor.lexer()->autoCompletionWordSeparators() : QStringList();
    const bool separator = std::any_of(word_separators.cbegin(), word_separators.cend(),
                                       [character](const QString &word_separator) {
                                           return word_separator.endsWith(QChar(character));
                                       });
    const bool due = caret == m_editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND) &&
                     caret > 0 && !m_editor.isCallTipActive() &&
                     (separator || m_editor.isWordCharacter(char(character)));
    m_due_at = due ? caret : -1;
    if (due && !m_posted) {
        m_posted = true;
        QCoreApplication::postEvent(this, new QEvent(SHOW_LIST), LIST_PRIORITY);
    }
}

void Completion::customEvent(QEvent *event)
{
    if (event->type() != SHOW_LIST)
        return QObject::customEvent(event);
    m_posted = false;
    show_list();
}

void Completion::show_list()
{
    const long caret = m_editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (m_due_at < 0 || caret != m_due_at || m_editor.hasSelectedText() ||
        m_editor.isCallTipActive())
        return;
    m_due_at = -1;
    int context_start = 0;
    int last_word_start = 0;
    const QStringList context = m_editor.apiContext(int(caret), context_start, last_word_start);
    if (context.isEmpty())
        return;
    const QString &last_word = context.last();
    const int entered = last_word.toUtf8().size();
    // After a dotted name the list is due from the "." on, whether the
    // list of the "." came before the next letters or not.
    const bool dotted = context.size() > 1;
    if (!dotted &&
        (m_editor.autoCompletionThreshold() < 1 || entered < m_editor.autoCompletionThreshold()))
        return;
    if (caret_in_comment_or_string(caret)) {
        m_editor.cancelList();
        return;
    }

    QStringList entries;
    QsciAbstractAPIs *apis = m_editor.lexer() ? m_editor.lexer()->apis() : nullptr;
    const QStringList members = known_members(apis, context);
    if (!members.isEmpty()) {
        for (const QString &member : members)
            if (member.startsWith(last_word))
                entries << member;
    } else if (apis) {
        apis->updateAutoCompletionList(context, entries);
    }
    entries << document_words(context_start, caret, last_word);
    entries = unique_entries(entries);
    if (entries.isEmpty())
        return;
    const QByteArray list = entries.join(QLatin1Char(LIST_SEPARATOR)).toUtf8();
    // The component keeps the shown list's selection in step as characters
    // are typed; the same list again would only flicker.
    const long start = caret - entered;
    if (m_editor.isListActive() && list == m_shown && start == m_shown_at)
        return;
    // The component places the list on the screen of the word's start and
    // fails when there is none (a window moved partly off the screens).
    const QPoint word_start(
        int(m_editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, start)),
        int(m_editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, start)));
    if (!QGuiApplication::screenAt(m_editor.viewport()->mapToGlobal(word_start))) {
        m_editor.cancelList();
        return;
    }
    m_shown = list;
    m_shown_at = start;
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETCHOOSESINGLE, false);
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, long(LIST_SEPARATOR));
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXWIDTH, popup_columns(m_editor));
    m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCSHOW, static_cast<unsigned long>(entered),
                           list.constData());
    if (auto *shown = m_editor.findChild<QListWidget *>(); shown && shown->isVisible())
        keep_inside_window(m_editor, *shown);
}

bool Completion::caret_in_comment_or_string(long caret) const
{
    const long line = m_editor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret);
    const long line_start = m_editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    int open_style = 0;
    if (line > 0) {
        // Text is styled as it is painted; typing faster than that leaves
        // the lines before unstyled.
        AutoIndent::style_up_to(m_editor, line_start);
        open_style = int(m_editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, line_start - 1));
    }
    return in_comment_or_string(range_bytes(m_editor, line_start, caret), open_style);
}

QStringList Completion::document_words(long context_start, long caret,
                                       const QString &last_word) const
{
    const QByteArray context = range_bytes(m_editor, context_start, caret);
    if (context.isEmpty())
        return {};
    std::array<bool, 256> word_character{};
    for (int byte = 0; byte < 256; ++byte)
        word_character[size_t(byte)] = m_editor.isWordCharacter(char(byte));
    const auto is_word = [&word_character](char byte) {
        return word_character[static_cast<unsigned char>(byte)];
    };

    const long length = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long from = std::max(0L, caret - DOCUMENT_REACH);
    const long to = std::min(length, caret + DOCUMENT_REACH);
    const QByteArray text = range_bytes(m_editor, from, to);
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    const std::boyer_moore_horspool_searcher searcher(context.cbegin(), context.cend());

    QStringList words;
    const QByteArray last_word_bytes = last_word.toUtf8();
    for (const char *found = std::search(begin, end, searcher); found != end;
         found = std::search(found + 1, end, searcher)) {
        // Whole words only; the first one may be cut by the reach.
        if (found == begin ? from > 0 : is_word(found[-1]))
            continue;
        const char *rest = found + context.size();
        if (from + (rest - begin) == caret)
            continue;
        const char *word_end = rest;
        while (word_end != end && is_word(*word_end))
            ++word_end;
        if (word_end == end && to < length)
            continue;
        const QString word =
            QString::fromUtf8(last_word_bytes + QByteArray(rest, int(word_end - rest)));
        if (!word.isEmpty() && !words.contains(word))
            words << word;
    }
    return words;
}

bool Completion::accepting_adds_nothing() const
{
    const long caret = m_editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long word_start =
        m_editor.SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, caret, true);
    QByteArray selected(int(m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENTTEXT, 0UL,
                                                   static_cast<const char *>(nullptr))) +
                            1,
                        '\0');
    selected.resize(int(
        m_editor.SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENTTEXT, 0UL, selected.data())));
    return selected.isEmpty() || selected == range_bytes(m_editor, word_start, caret);
}

bool Completion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_editor || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // A key that the list takes acts on the list that the text before it
    // calls for, shown now if it is still due: what the key does must not
    // depend on whether the list came before it, that is on typing speed.
    static const QSet<int> list_keys{Qt::Key_Return,   Qt::Key_Enter, Qt::Key_Tab,
                                     Qt::Key_Up,       Qt::Key_Down,  Qt::Key_PageUp,
                                     Qt::Key_PageDown, Qt::Key_Home,  Qt::Key_End};
    if (m_due_at >= 0 && list_keys.contains(key->key()))
        show_list();
    if (m_editor.isListActive()) {
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            accepting_adds_nothing())
            m_editor.cancelList();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarn
