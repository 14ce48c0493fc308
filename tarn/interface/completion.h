#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QsciScintilla;

namespace tarn {

// The completion list of an editor: the API entries of its lexer and the
// words of the document that start with what is typed before the caret,
// from the threshold's number of characters on, or at once after a ".".
// After a dotted name of an object that the API table knows, its entries
// are that object's own members only, so the first entry is never another
// object's member of a like name.
//
// Unlike the component's own list it offers each word once ("random", not
// also "random (random)"), pops up in neither comments nor strings, and
// lets Enter start a new line when the entry it would accept adds nothing
// to what is typed. It reads the document's words near the caret only, so
// a keystroke costs the same in a file of 5 MB as in one of 5 KB, and it is
// built after the typed character has been painted.
class Completion : public QObject
{
    Q_OBJECT

public:
    // The document's words are read this far before and after the caret.
    static constexpr long DOCUMENT_REACH = 128 * 1024;

    explicit Completion(QsciScintilla &editor);

    // Whether the text before `position` leaves it inside a comment or a
    // string; `open_style` is the lexer's style at the end of the line
    // before (a string that goes on over lines).
    static bool in_comment_or_string(const QByteArray &line_before_position, int open_style);
    // One entry per word that the list would insert: an entry with a
    // context, "word (context)", stays only while it is the word's one entry.
    static QStringList unique_entries(const QStringList &entries);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void character_added(int character);
    void show_list();
    bool caret_in_comment_or_string(long caret) const;
    QStringList document_words(long context_start, long caret, const QString &last_word) const;
    bool accepting_adds_nothing() const;

    QsciScintilla &m_editor;
    // The caret at which a list is due, or -1.
    long m_due_at = -1;
    bool m_posted = false;
    QByteArray m_shown;
    long m_shown_at = -1;
};

} // namespace tarn
