#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tarn {

// The translation of a source text of the "tarn" domain, or the text itself
// when no catalogue holds it. The name `_` lets xgettext find the texts.
QString _(const char *source_text);

// Marks a text for extraction without translating it (tables built before
// the catalogue is installed translate each entry with `_` where it is shown).
constexpr const char *N_(const char *source_text)
{
    return source_text;
}

// Fills the "{}" placeholders of `pattern` in order, as the texts of this
// program are written; the values are never scanned for placeholders.
QString format(const QString &pattern, const QStringList &values);

// A compiled gettext catalogue (.mo), read by this program itself so that
// translation does not depend on which C locales the system has generated.
class Catalogue
{
public:
    // Parses .mo bytes; answers false (and stays empty) on malformed data.
    bool parse(const QByteArray &data);
    bool load(const QString &path);
    QString lookup(const char *source_text) const;
    int size() const { return m_messages.size(); }

private:
    QHash<QByteArray, QString> m_messages;
};

// Picks the catalogue of `language_code` (for example de_DE), then of its bare
// language (de), below `locale_dir` in gettext's layout and installs it.
// Returns the path of the catalogue in use, or an empty text for English.
QString install_translation(const QString &locale_dir, const QString &language_code);

// Installs Qt's own catalogues (its dialogs' buttons and labels, the editor
// component's menu) for `language_code` on the running application, from
// Qt's translations folder; languages without one keep Qt's English. Returns
// how many catalogues were installed.
int install_qt_translations(const QString &language_code);

// Replaces the installed catalogue; used by start-up and tests.
void install_catalogue(Catalogue catalogue);
// Counts the catalogues installed so far, so that texts translated once can be
// kept until the language changes.
int catalogue_generation();

} // namespace tarn
