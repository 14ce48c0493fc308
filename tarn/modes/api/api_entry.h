#pragma once

#include <QString>
#include <QStringList>

namespace tarn {

// One completion and call-tip entry: the head (a name, with the argument list of
// a function, often ending in one blank) and its English documentation, marked for
// translation. A constant has no documentation.
struct ApiEntry
{
    const char *head;
    const char *documentation;
};

// The entry as the completion takes it: the head alone, or the head, a line feed
// and the documentation in the user's language.
QString api_text(const ApiEntry &entry);

template <typename Table> void append_api_texts(QStringList &texts, const Table &table)
{
    for (const ApiEntry &entry : table)
        texts.append(api_text(entry));
}

} // namespace tarn
