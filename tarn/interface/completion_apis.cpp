#include "interface/completion_apis.h"

namespace tarn {

namespace {

// Whether the argument list of `entry` has room for the `commas` typed so far.
bool has_room_for(const QString &entry, int commas)
{
    const int end = entry.indexOf(QLatin1Char(')'));
    return end >= 0 && entry.left(end).count(QLatin1Char(',')) >= commas;
}

} // namespace

CompletionApis::CompletionApis(QsciLexer *lexer) : QsciAPIs(lexer) {}

void CompletionApis::add_entries(const QStringList &entries)
{
    for (const QString &entry : entries) {
        add(entry);
        const int open = entry.indexOf(QLatin1Char('('));
        const int line_end = entry.indexOf(QLatin1Char('\n'));
        if (open < 0 || (line_end >= 0 && line_end < open))
            continue;
        const QString qualified_name = entry.left(open).trimmed();
        const QString name = qualified_name.mid(qualified_name.lastIndexOf(QLatin1Char('.')) + 1);
        m_callables.append({qualified_name, name, entry});
    }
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
            shift = open - name.size();
        }
        if (tips.contains(tip))
            continue;
        tips << tip;
        shifts << shift;
    }
    return tips;
}

} // namespace tarn
