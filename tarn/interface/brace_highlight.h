#pragma once

#include <QObject>

class QsciScintilla;

namespace tarn {

// Lights the brace next to the caret (the character before it first, then
// the one after it) and its partner, or marks the brace as unmatched.
//
// The component's own brace matching searches for a partner up to the end
// of the document on every keystroke, which in a file of megabytes costs
// more than drawing the key. Here the search goes at most SEARCH_REACH
// bytes from the brace: a brace whose partner would lie further away is
// lit neither way. Like the component, only braces styled as the brace at
// the caret count, so brackets in strings and comments pair among
// themselves only.
class BraceHighlight : public QObject
{
    Q_OBJECT

public:
    static constexpr long SEARCH_REACH = 64 * 1024;

    explicit BraceHighlight(QsciScintilla &editor);

    // Where the partner of the brace at `position` is, -1 when it has none,
    // or -2 when the search reached SEARCH_REACH before deciding.
    long partner_of(long position) const;

private:
    void update();
    long brace_at_caret() const;
    bool is_brace(long position) const;

    QsciScintilla &m_editor;
};

} // namespace tarn
