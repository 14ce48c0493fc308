/*
 * Turns a table entry, a head with optional English documentation, into the single string that the
 * completion takes, translating the documentation at the moment of the call.
 */
#include "modes/api/api_entry.h"

#include "i18n.h"

namespace tarn {

// The first line feed of the result parts head from documentation, so a head must not contain one
// itself; the documentation may, since it comes after. For example the head "abs(x) " gives
// "abs(x) ", a line feed and the translated text, with the blank at the end of the head kept.
QString api_text(const ApiEntry &entry)
{
    // A null head, as in a table slot that was left without an initialiser, becomes an empty
    // QString here rather than an error.
    const QString head = QString::fromUtf8(entry.head);
    if (!entry.documentation)
        return head;
    // The tables hold plain English, and the translation is looked up here on each call, so texts
    // built before a change of language keep the old one and have to be built again.
    return head + QLatin1Char('\n') + _(entry.documentation);
}

} // namespace tarn
