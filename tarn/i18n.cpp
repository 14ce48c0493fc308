/*
 * Turns source texts into the user's language from a compiled gettext file. install_translation
 * tries the full language code, then the bare language, and hands the first catalogue that parses
 * to install_catalogue, which replaces the one shared instance that `_` looks up in. Each
 * replacement raises a counter, so callers can tell when texts they kept are out of date. Qt's own
 * texts take a separate path, through translators installed on the application, which must exist
 * by then.
 */
#include "i18n.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <atomic>
#include <cstring>
#include <utility>

namespace tarn {

namespace {

// Built on first use, so a lookup before any installation finds an empty catalogue and gives back
// the source text.
Catalogue &installed_catalogue()
{
    static Catalogue catalogue;
    return catalogue;
}

// The caller must have checked that four bytes follow `offset`. The copy avoids an unaligned read;
// swapping turns 0x11223344 into 0x44332211.
quint32 read_word(const QByteArray &data, qsizetype offset, bool swapped)
{
    quint32 word = 0;
    std::memcpy(&word, data.constData() + offset, sizeof word);
    if (swapped)
        word =
            ((word & 0xff) << 24) | ((word & 0xff00) << 8) | ((word >> 8) & 0xff00) | (word >> 24);
    return word;
}

} // namespace

bool Catalogue::parse(const QByteArray &data)
{
    m_messages.clear();
    constexpr quint32 magic = 0x950412de;
    constexpr qsizetype header_size = 28;
    if (data.size() < header_size)
        return false;
    const bool swapped = read_word(data, 0, false) != magic;
    if (swapped && read_word(data, 0, true) != magic)
        return false;
    // Held in 64 bits so that the range checks cannot wrap: a count of 0x20000000 times 8 would be
    // 0 in 32 bits and pass.
    const quint64 count = read_word(data, 8, swapped);
    const quint64 originals = read_word(data, 12, swapped);
    const quint64 translations = read_word(data, 16, swapped);
    const quint64 size = static_cast<quint64>(data.size());
    if (originals + count * 8 > size || translations + count * 8 > size)
        return false;

    // Filled aside, so a bad entry halfway through leaves m_messages empty, not half loaded.
    QHash<QByteArray, QString> messages;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 source_length = read_word(data, originals + i * 8, swapped);
        const quint64 source_offset = read_word(data, originals + i * 8 + 4, swapped);
        const quint64 target_length = read_word(data, translations + i * 8, swapped);
        const quint64 target_offset = read_word(data, translations + i * 8 + 4, swapped);
        if (source_offset + source_length > size || target_offset + target_length > size)
            return false;
        const QByteArray source = data.mid(source_offset, source_length);
        if (source.isEmpty() || source.contains('\0'))
            continue; // the header entry, and plural forms, which no text uses
        const QString target =
            QString::fromUtf8(data.constData() + target_offset, static_cast<int>(target_length));
        // An untranslated entry is left out, so lookup falls back to the source text instead of
        // showing nothing.
        if (!target.isEmpty())
            messages.insert(source, target);
    }
    m_messages = std::move(messages);
    return true;
}

bool Catalogue::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parse(file.readAll());
}

QString Catalogue::lookup(const char *source_text) const
{
    // The key borrows the caller's bytes without copying them, which is enough for the duration of
    // the search.
    const auto found = m_messages.constFind(
        QByteArray::fromRawData(source_text, static_cast<int>(std::strlen(source_text))));
    if (found == m_messages.constEnd())
        return QString::fromUtf8(source_text);
    return *found;
}

QString format(const QString &pattern, const QStringList &values)
{
    QString result;
    int from = 0;
    // The search resumes behind each placeholder in the pattern, not in the result: "{} of {}"
    // with "{}" and "5" gives "{} of 5". Surplus values are dropped, and surplus placeholders stay
    // as written.
    for (const QString &value : values) {
        const int at = pattern.indexOf(QStringLiteral("{}"), from);
        if (at < 0)
            break;
        result += pattern.mid(from, at - from) + value;
        from = at + 2;
    }
    return result + pattern.mid(from);
}

QString _(const char *source_text)
{
    return installed_catalogue().lookup(source_text);
}

namespace {
std::atomic<int> installed_generation{0};
}

void install_catalogue(Catalogue catalogue)
{
    installed_catalogue() = std::move(catalogue);
    ++installed_generation;
}

int catalogue_generation()
{
    return installed_generation;
}

QString install_translation(const QString &locale_dir, const QString &language_code)
{
    QStringList candidates{language_code};
    // "de_DE" gives "de"; a code without an underscore gives itself and is not tried twice.
    const QString bare_language = language_code.section(QLatin1Char('_'), 0, 0);
    if (bare_language != language_code)
        candidates << bare_language;
    for (const QString &code : candidates) {
        const QString path =
            locale_dir + QLatin1Char('/') + code + QStringLiteral("/LC_MESSAGES/tarn.mo");
        Catalogue catalogue;
        if (QFileInfo(path).isFile() && catalogue.load(path)) {
            install_catalogue(std::move(catalogue));
            return path;
        }
    }
    // Replaces a catalogue from an earlier call too, so the texts return to the source language.
    install_catalogue(Catalogue());
    return {};
}

int install_qt_translations(const QString &language_code)
{
    // Owned by the application; a second call replaces the first's.
    static QList<QPointer<QTranslator>> installed;
    // A translator the application has already destroyed reads as null here, and deleting null
    // does nothing.
    for (const QPointer<QTranslator> &translator : std::as_const(installed))
        delete translator.data();
    installed.clear();
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QLocale locale(language_code);
    for (const char *catalogue : {"qtbase", "qscintilla"}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            installed << translator;
        else
            delete translator;
    }
    return installed.size();
}

} // namespace tarn
