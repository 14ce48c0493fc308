/*
 * Keeps API entries in two forms beside the base class's own table: dotted names without
 * arguments, from which members() tells what can follow a path, and records of callables, from
 * which callTips() builds its tips. add_entries() fills all of them together, so an entry passed
 * to add() alone is missing from both lookups. A path also matches in the middle of a longer name.
 */
#include "interface/completion_apis.h"

#include "interface/popup_fit.h"

namespace tarn {

namespace {

// Whether the argument list of `entry` has room for the `commas` typed so far.
bool has_room_for(const QString &entry, int commas)
{
    // "f(a, b)" holds one comma and so has room for 0 or 1 typed; an entry without ")" has room
    // for none.
    const int end = entry.indexOf(QLatin1Char(')'));
    return end >= 0 && entry.left(end).count(QLatin1Char(',')) >= commas;
}

} // namespace

CompletionApis::CompletionApis(QsciLexer *lexer) : QsciAPIs(lexer) {}

void CompletionApis::add_entries(const QStringList &entries)
{
    for (const QString &entry : entries) {
        add(entry);
        const QString head = entry.section(QLatin1Char('\n'), 0, 0);
        const int open = head.indexOf(QLatin1Char('('));
        const QString qualified_name = (open < 0 ? head : head.left(open)).trimmed();
        if (!m_qualified_names.contains(qualified_name))
            m_qualified_names << qualified_name;
        // A name without "(" serves members() only and gives no call tip.
        if (open < 0)
            continue;
        // Without a dot lastIndexOf() gives -1, and mid(0) keeps the whole name.
        const QString name = qualified_name.mid(qualified_name.lastIndexOf(QLatin1Char('.')) + 1);
        m_callables.append({qualified_name, name, entry});
    }
}

QStringList CompletionApis::members(const QString &path) const
{
    const QString prefix = path + QLatin1Char('.');
    // The leading dot makes the path match whole words: for "b", the name "a.b.c" yields "c",
    // while "a.xb.c" yields nothing.
    const QString inner = QLatin1Char('.') + prefix;
    QStringList names;
    for (const QString &qualified_name : m_qualified_names) {
        int rest = -1;
        if (qualified_name.startsWith(prefix))
            rest = prefix.size();
        else if (const int at = qualified_name.lastIndexOf(inner); at >= 0)
            rest = at + inner.size();
        if (rest < 0)
            continue;
        // Deeper names are cut to the next word: "b.c.d" gives "c" for the path "b".
        const QString member = qualified_name.mid(rest).section(QLatin1Char('.'), 0, 0);
        if (!member.isEmpty() && !names.contains(member))
            names << member;
    }
    names.sort();
    return names;
}

QStringList CompletionApis::callTips(const QStringList &context, int commas,
                                     QsciScintilla::CallTipsStyle style, QList<int> &shifts)
{
    // The context is the dotted name before the "(", word by word, and an
    // empty last word.
    QStringList words = context;
    while (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    if (words.isEmpty())
        return {};
    const QString path = words.join(QLatin1Char('.'));
    const QString dotted_path = QLatin1Char('.') + path;
    const QString &name = words.last();

    QList<const Callable *> matching;
    // Callables of the same name under another path, used only when none fits the typed one, as
    // when the object is a variable.
    QList<const Callable *> others;
    for (const Callable &callable : std::as_const(m_callables)) {
        if (callable.name != name || !has_room_for(callable.entry, commas))
            continue;
        if (callable.qualified_name == path || callable.qualified_name.endsWith(dotted_path))
            matching << &callable;
        else
            others << &callable;
    }

    QStringList tips;
    for (const Callable *callable : matching.isEmpty() ? others : matching) {
        const int open = callable->entry.indexOf(QLatin1Char('('));
        QString tip;
        int shift = 0;
        if (style == QsciScintilla::CallTipsNoContext) {
            tip = name + callable->entry.mid(open);
        } else {
            tip = callable->entry;
            // Counts the characters before the bare name: in "a.b(x)" the "(" is at 3 and the name
            // has one character, so the shift is 2.
            shift = open - name.size();
        }
        if (m_tip_columns > 0)
            tip = wrap_lines(tip, m_tip_columns, QString());
        // The ellipsis takes up one of the rows: with 4 allowed, a tip of 6 lines keeps its first
        // 3.
        if (m_tip_rows > 0 && tip.count(QLatin1Char('\n')) >= m_tip_rows)
            tip = tip.section(QLatin1Char('\n'), 0, m_tip_rows - 2) + QStringLiteral("\n\u2026");
        // Skipped before either list grows, as tips and shifts must stay in step.
        if (tips.contains(tip))
            continue;
        if (tips.isEmpty())
            m_shown_rows = int(tip.count(QLatin1Char('\n'))) + 1;
        tips << tip;
        shifts << shift;
    }
    return tips;
}

} // namespace tarn
