#pragma once

#include <QObject>

class QsciScintilla;

namespace tarn {

// Indents each new line: as the line before, one level deeper when that
// line's code ends with ":" (a comment may follow it). A line broken at its
// very start keeps its own indentation.
//
// The component's own indentation reads the lexer's styles of the line
// before as they stand, and text is styled when it is painted: typed
// faster than the editor paints, ":" and Enter left the new line without
// its level. Here the line before is styled first, so the indentation
// follows from the text alone.
class AutoIndent : public QObject
{
    Q_OBJECT

public:
    explicit AutoIndent(QsciScintilla &editor);

    // Styles the text up to `position` where painting has not done so yet.
    static void style_up_to(QsciScintilla &editor, long position);

private:
    void character_added(int character);
    bool opens_block(int line) const;

    QsciScintilla &m_editor;
};

} // namespace tarn
