/*
 * Reacts to the editor's update notification by looking for a brace beside the caret, searching
 * for its partner and telling Scintilla to light the pair, mark a lone brace or light nothing.
 * Positions are byte offsets into the document, and no result is kept between updates, so each one
 * starts again from the caret. The search reads the text through Scintilla's own pointer, which
 * holds only until the document changes; nothing here edits the text meanwhile.
 */
#include "interface/brace_highlight.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace tarn {

namespace {

constexpr long UNDECIDED = -2;

// Gives 0 for a character that is no bracket, which is_brace() uses as its test.
char partner_character(char brace)
{
    switch (brace) {
    case '(':
        return ')';
    case ')':
        return '(';
    case '[':
        return ']';
    case ']':
        return '[';
    case '{':
        return '}';
    case '}':
        return '{';
    default:
        return 0;
    }
}

bool is_opening(char brace)
{
    return brace == '(' || brace == '[' || brace == '{';
}

} // namespace

BraceHighlight::BraceHighlight(QsciScintilla &editor) : QObject(&editor), m_editor(editor)
{
    connect(&editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        // Scrolling raises this notification too, but moves neither text nor caret, so it is left
        // out.
        if (updated &
            (QsciScintillaBase::SC_UPDATE_CONTENT | QsciScintillaBase::SC_UPDATE_SELECTION))
            update();
    });
}

void BraceHighlight::update()
{
    const long brace = brace_at_caret();
    if (brace < 0) {
        // Two positions of -1 clear the earlier highlight, which would otherwise stay on braces
        // that the caret has left.
        m_editor.SendScintilla(QsciScintillaBase::SCI_BRACEHIGHLIGHT, -1L, -1L);
        return;
    }
    const long partner = partner_of(brace);
    if (partner >= 0)
        m_editor.SendScintilla(QsciScintillaBase::SCI_BRACEHIGHLIGHT, brace, partner);
    else if (partner == UNDECIDED)
        m_editor.SendScintilla(QsciScintillaBase::SCI_BRACEHIGHLIGHT, -1L, -1L);
    else
        m_editor.SendScintilla(QsciScintillaBase::SCI_BRACEBADLIGHT, brace);
}

long BraceHighlight::brace_at_caret() const
{
    const long caret = m_editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (caret > 0 && is_brace(caret - 1))
        return caret - 1;
    if (is_brace(caret))
        return caret;
    return -1;
}

bool BraceHighlight::is_brace(long position) const
{
    const long length = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (position < 0 || position >= length)
        return false;
    const char character = char(m_editor.SendScintilla(QsciScintillaBase::SCI_GETCHARAT, position));
    if (!partner_character(character))
        return false;
    // Brackets count as braces only where the lexer styles them as operators.
    const QsciLexer *lexer = m_editor.lexer();
    // A style of -1 means no lexer, or a lexer without a brace style; every bracket then counts.
    const int brace_style = lexer ? lexer->braceStyle() : -1;
    return brace_style < 0 ||
           m_editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position) == brace_style;
}

long BraceHighlight::partner_of(long position) const
{
    const long length = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const char brace = char(m_editor.SendScintilla(QsciScintillaBase::SCI_GETCHARAT, position));
    const char partner = partner_character(brace);
    const long style = m_editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position);
    const bool forward = is_opening(brace);
    // The range leaves out the brace itself, as depth starts at 1 for it. In a long document, an
    // opening brace at 100 is searched from 101 up to, not including, 65637; a closing one at 100
    // from 0 up to 100.
    const long start = forward ? position + 1 : std::max(0L, position - SEARCH_REACH);
    const long end = forward ? std::min(length, position + 1 + SEARCH_REACH) : position;
    // The text is read in one piece; only its brackets have their style looked up.
    const char *text = reinterpret_cast<const char *>(
        m_editor.SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, start, end - start));
    if (!text)
        return UNDECIDED;
    int depth = 1;
    for (long offset = 0; offset < end - start; ++offset) {
        const long index = forward ? offset : end - start - 1 - offset;
        const char character = text[index];
        if (character != brace && character != partner)
            continue;
        const long at = start + index;
        if (m_editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at) != style)
            continue;
        // In "(a(b))" from position 0, depth goes to 2 at position 2, to 1 at 4 and to 0 at 5, so
        // 5 is the partner.
        depth += character == brace ? 1 : -1;
        if (depth == 0)
            return at;
    }
    // Only a range that ran to the document's edge proves that there is no partner; one cut short
    // by SEARCH_REACH leaves it open.
    const bool reached_document_end = forward ? end == length : start == 0;
    return reached_document_end ? -1 : UNDECIDED;
}

} // namespace tarn
