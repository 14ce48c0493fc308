/*
 * Works out how to install MicroPython libraries on a board, either through the board's own
 * installer or by fetching files from the mip package index. For the first way, the probe
 * command's output goes through parse_installer, whose result selects the install commands and how
 * install_failed judges what they printed. For the second, index_package_url gives the address of
 * a JSON description, parse_index_package checks it and lists files and dependencies,
 * index_file_url gives the address of each file, and matches_index_hash checks the content that
 * arrived. The functions only build and read text; they run and download nothing themselves.
 */
#include "logic/board_libraries.h"

#include "contrib/board_error.h"
#include "contrib/vornelfs.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <map>

namespace tarn {

namespace {

// Old upip names and the names the mip index lists the same libraries by.
const std::map<QString, QString> MIP_NAMES{
    {QStringLiteral("micropython-pyvornel"), QStringLiteral("pyvornel")},
    {QStringLiteral("micropython-vornel-iot"), QStringLiteral("vornel-iot")},
    {QStringLiteral("micropython-umqtt.simple"), QStringLiteral("umqtt.simple")},
    {QStringLiteral("micropython-umqtt.robust"), QStringLiteral("umqtt.robust")},
    {QStringLiteral("micropython-urequests"), QStringLiteral("requests")},
};

// The index asks for source files: they suit every MicroPython version,
// where compiled ones must match the board's bytecode version.
constexpr char SOURCE_FILES[] = "py";

// Marked noreturn because it always throws, so the checks in parse_index_package can call it and
// carry on as if the condition held.
[[noreturn]] void malformed(const QString &what)
{
    throw ParseError(QStringLiteral("Unreadable package description: ") + what);
}

// Accepts 8 to 64 lowercase hex digits, 64 being the length of a whole SHA-256. Uppercase is
// refused because matches_index_hash compares with the lowercase output of toHex. \A and \z tie
// the pattern to the whole text, where "$" would also let a trailing newline through.
bool is_short_hash(const QString &hash)
{
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{8,64}\\z"));
    return hex.match(hash).hasMatch();
}

QString without_slash(QString index)
{
    while (index.endsWith('/'))
        index.chop(1);
    return index;
}

} // namespace

QString installer_probe_command()
{
    // The indentation is part of the Python program: one blank per level, with the mip attempt
    // nested inside the handler of the failed upip import. Exactly one of the three words is
    // printed, and parse_installer compares with these same words.
    return QStringLiteral("try:\n"
                          " import upip\n"
                          " print('upip')\n"
                          "except ImportError:\n"
                          " try:\n"
                          "  import mip\n"
                          "  print('mip')\n"
                          " except ImportError:\n"
                          "  print('none')");
}

Installer parse_installer(const QByteArray &printed)
{
    // The board ends a printed line with a line break, so the answer is trimmed before it is
    // compared as a whole. Anything but the two exact words counts as no installer.
    const QByteArray answer = printed.trimmed();
    if (answer == "upip")
        return Installer::Upip;
    if (answer == "mip")
        return Installer::Mip;
    return Installer::None;
}

QString mip_name(const QString &library)
{
    const auto known = MIP_NAMES.find(library);
    return known == MIP_NAMES.end() ? library : known->second;
}

QStringList install_commands(Installer installer, const QString &library)
{
    // Only mip gets the translated name; upip is given the library as the caller named it.
    // string_literal turns the name into a Python literal, so quotes in it cannot end the argument
    // early.
    if (installer == Installer::Mip)
        return {QStringLiteral("import mip"),
                "mip.install(" + vornelfs::string_literal(mip_name(library)) + ")"};
    return {QStringLiteral("import upip"),
            "upip.install(" + vornelfs::string_literal(library) + ")"};
}

bool install_failed(Installer installer, const QByteArray &printed)
{
    if (printed.contains("Error"))
        return true;
    // mip tells of a package it cannot find, or of one left half installed,
    // without an error: only a finished install ends with "Done".
    return installer == Installer::Mip && !printed.trimmed().endsWith("Done");
}

bool is_safe_library_path(const QString &path)
{
    if (path.isEmpty() || path.startsWith('/') || path.contains('\\'))
        return false;
    // Control characters, such as a line break or a NUL, are refused anywhere in the path.
    for (const QChar character : path) {
        if (character.category() == QChar::Other_Control)
            return false;
    }
    // The split keeps empty parts, so "umqtt//simple.py" and "umqtt/" fail on an empty part, while
    // "umqtt/simple.py" passes as two ordinary names.
    const QStringList parts = path.split('/');
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

IndexPackage parse_index_package(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        malformed(QStringLiteral("not a JSON object"));
    const QJsonObject description = document.object();
    IndexPackage package;
    package.version = description.value(QStringLiteral("version")).toString();
    // A description without "hashes" gives an empty array here, and so a package without files
    // rather than an error. The same holds for "deps" below.
    for (const QJsonValue &entry : description.value(QStringLiteral("hashes")).toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
            malformed(QStringLiteral("a file entry is not a path and a hash"));
        const QString path = pair.at(0).toString();
        const QString hash = pair.at(1).toString();
        // Checked before the entry is stored, so every path in a returned package has passed
        // is_safe_library_path.
        if (!is_safe_library_path(path))
            malformed(QStringLiteral("a file path leaves the library folder"));
        if (!is_short_hash(hash))
            malformed(QStringLiteral("a file hash is not hexadecimal"));
        package.files.append({path, hash});
    }
    // Only the first element, the name, is read; further elements of a dependency entry are
    // ignored.
    for (const QJsonValue &entry : description.value(QStringLiteral("deps")).toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.isEmpty() || !pair.at(0).isString() || pair.at(0).toString().isEmpty())
            malformed(QStringLiteral("a dependency has no name"));
        package.dependencies << pair.at(0).toString();
    }
    // Refuses the whole package, since leaving such files out would give an incomplete library
    // without notice.
    if (!description.value(QStringLiteral("urls")).toArray().isEmpty())
        malformed(QStringLiteral("files outside the index are not supported"));
    return package;
}

QString index_package_url(const QString &index, const QString &library)
{
    // The old upip name is translated first, then percent-encoded: "micropython-urequests" ends up
    // as "/package/py/requests/latest.json" below the index.
    return without_slash(index) + QStringLiteral("/package/") + QLatin1String(SOURCE_FILES) + '/' +
           QString::fromLatin1(QUrl::toPercentEncoding(mip_name(library))) +
           QStringLiteral("/latest.json");
}

QString index_file_url(const QString &index, const QString &hash)
{
    // Files are grouped by the first two digits of their hash: "ab12cd34" becomes
    // "/file/ab/ab12cd34".
    return without_slash(index) + QStringLiteral("/file/") + hash.left(2) + '/' + hash;
}

bool matches_index_hash(const QByteArray &content, const QString &hash)
{
    // The index shortens its hashes, so the full digest only has to start with `hash`. An empty
    // hash would match any content; those from parse_index_package have at least 8 digits.
    return QString::fromLatin1(
               QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())
        .startsWith(hash);
}

} // namespace tarn
