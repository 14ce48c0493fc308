/*
 * Indents a new line in the editor as soon as its line end has been typed. The editor's character
 * signal leads to character_added, which copies the previous line's indentation and adds one step
 * when opens_block finds that this line ends in a block colon. That decision reads the Python
 * lexer's styles, so style_up_to must bring them up to date first.
 */
#include "interface/auto_indent.h"

#include <Qsci/qscilexerpython.h>
#include <Qsci/qsciscintilla.h>

namespace tarn {

AutoIndent::AutoIndent(QsciScintilla &editor) : QObject(&editor), m_editor(editor)
{
    connect(&editor, &QsciScintillaBase::SCN_CHARADDED, this, &AutoIndent::character_added);
}

// Styling restarts at the beginning of the line that holds the last styled position, so the lexer
// never starts in the middle of a line.
void AutoIndent::style_up_to(QsciScintilla &editor, long position)
{
    const long styled = editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    if (styled >= position)
        return;
    const long from =
        editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                             editor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, styled));
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, from, position);
}

void AutoIndent::character_added(int character)
{
    // A line end of two characters is announced one character at a time.
    const bool cr_only =
        m_editor.SendScintilla(QsciScintillaBase::SCI_GETEOLMODE) == QsciScintillaBase::SC_EOL_CR;
    if (character != (cr_only ? '\r' : '\n'))
        return;
    const long caret = m_editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    if (caret != m_editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND))
        return;
    const int line = int(m_editor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret));
    // The first line has nothing to copy from, and a previous line without characters is ignored.
    // One holding only blanks still passes its indentation on.
    if (line == 0 ||
        m_editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1) ==
            m_editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line - 1))
        return;
    const int indent =
        m_editor.indentation(line - 1) + (opens_block(line - 1) ? m_editor.indentationWidth() : 0);
    // Measured before and after because setIndentation shifts the text: with the caret and
    // `before` at 10 and four spaces added, `after` is 14 and the caret moves to 14.
    const long before = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLINEINDENTPOSITION, line);
    m_editor.setIndentation(line, indent);
    const long after = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLINEINDENTPOSITION, line);
    // The caret stays before the text it was before, after the indentation.
    const long moved = caret >= before ? caret + (after - before) : after;
    m_editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, moved, moved);
}

bool AutoIndent::opens_block(int line) const
{
    const long start = m_editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long end = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    style_up_to(m_editor, end);
    // Walks back over blanks and comments to the last character of code: "if x:  # note" ends at
    // the colon. The style check rules out a colon inside a string.
    for (long at = end - 1; at >= start; --at) {
        const char character = char(m_editor.SendScintilla(QsciScintillaBase::SCI_GETCHARAT, at));
        const int style = int(m_editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at));
        if (character == ' ' || character == '\t' || style == QsciLexerPython::Comment ||
            style == QsciLexerPython::CommentBlock)
            continue;
        return character == ':' && style == QsciLexerPython::Operator;
    }
    return false;
}

} // namespace tarn
