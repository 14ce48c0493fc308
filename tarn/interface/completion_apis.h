#pragma once

#include <QString>
#include <QStringList>
#include <Qsci/qsciapis.h>

namespace tarn {

// A pane's completion and call-tip data. Call tips follow the dotted name
// typed before the "(": the entries whose qualified name ends with it are
// the ones shown, so "board.display.on(" shows the display's on() and not the
// buzzer's. When no entry ends with it (an object the table cannot know,
// such as a variable), every entry of the function's name is shown, in the
// table's order.
class CompletionApis : public QsciAPIs
{
    Q_OBJECT

public:
    explicit CompletionApis(QsciLexer *lexer);

    // Adds the entries, in order; call prepare() afterwards.
    void add_entries(const QStringList &entries);

    QStringList callTips(const QStringList &context, int commas, QsciScintilla::CallTipsStyle style,
                         QList<int> &shifts) override;

    // The names one dot after the object `path` ("os", "board.display") in
    // the table, sorted: a path names an object by the whole of a qualified
    // name ("pyvornel.board.display") or by its end ("display"). Empty for
    // an object the table does not know.
    QStringList members(const QString &path) const;

    // Tips are broken into lines of at most `columns` characters and cut
    // after `rows` lines; 0 for tips as the table has them.
    void set_tip_size(int columns, int rows)
    {
        m_tip_columns = columns;
        m_tip_rows = rows;
    }
    // The lines of the first tip of the last call.
    int tip_rows() const { return m_shown_rows; }

private:
    struct Callable
    {
        QString qualified_name; // "pyvornel.board.display.on"
        QString name;           // "on"
        QString entry;          // the whole entry, documentation included
    };
    QList<Callable> m_callables;
    QStringList m_qualified_names;
    int m_tip_columns = 0;
    int m_tip_rows = 0;
    int m_shown_rows = 0;
};

} // namespace tarn
