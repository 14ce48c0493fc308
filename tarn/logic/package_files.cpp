/*
 * Reads the metadata that pip leaves beside installed packages, and removes or merges package
 * files in a module directory. Removal starts from a metadata entry: installed_files turns its
 * list into paths, remove_files deletes them, and remove_tree_inside takes the folders that
 * remain. Those lists and names come from package data and may hold ".." or lead through links, so
 * both deleting functions ask lies_inside first, which compares resolved paths. merge_installed
 * works the other way, moving a fresh installation from a staging folder into place.
 */
#include "logic/package_files.h"

#include "error.h"
#include "log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <iterator>

namespace tarn {

namespace {

// The first field of one CSV row; a quoted field may hold commas and doubled
// quotes.
QString first_csv_field(const QString &row)
{
    // An unquoted row ends its first field at the first comma; a row without a comma is answered
    // whole.
    if (!row.startsWith('"'))
        return row.section(',', 0, 0);
    QString field;
    // Starts behind the opening quote. The row "a,b""c",x gives a,b"c: the comma is kept, the
    // doubled quote becomes one, and the next single quote ends the field.
    for (int i = 1; i < row.size(); ++i) {
        if (row.at(i) != '"') {
            field += row.at(i);
        } else if (i + 1 < row.size() && row.at(i + 1) == '"') {
            field += '"';
            ++i;
        } else {
            break;
        }
    }
    return field;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(path + ": " + file.errorString());
    return file.readAll();
}

// The lines as Python's splitlines gives them: "\n", "\r\n" and "\r" end a
// line, and a line end at the very end adds no empty line.
QList<QByteArray> split_lines(const QByteArray &content)
{
    QList<QByteArray> lines;
    int start = 0;
    // "a\r\n\nb" gives "a", "" and "b": the "\r\n" is skipped as one line end, and the "\n" after
    // it ends an empty line.
    for (int i = 0; i < content.size(); ++i) {
        const char c = content.at(i);
        if (c != '\n' && c != '\r')
            continue;
        lines << content.mid(start, i - start);
        if (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // After a final line end, start equals the size and nothing is added.
    if (start < content.size())
        lines << content.mid(start);
    return lines;
}

// Bytes that are not UTF-8 become replacement characters here instead of an error; metadata_name
// decodes strictly.
QStringList lines_of(const QByteArray &content)
{
    QStringList lines;
    for (const QByteArray &line : split_lines(content))
        lines << QString::fromUtf8(line);
    return lines;
}

// Where `path` leads, symbolic links resolved. Of a path that does not exist
// (a file already gone) the missing part is taken as written below the
// deepest folder that exists. The path is never cleaned before it is
// resolved: "link/.." leads where the link's target says.
QString resolved_path(const QString &path)
{
    QString existing = path;
    QStringList missing;
    // exists() follows links, so a link whose target is gone counts as missing and is placed by
    // its own name, not by its target.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // The top of a path is its own parent; without this stop the loop would not end. The empty
        // answer makes lies_inside say no.
        if (info.path() == existing)
            return {};
        missing.prepend(info.fileName());
        existing = info.path();
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    if (missing.isEmpty())
        return resolved;
    // Any ".." in the missing part is worked out only now: with /m existing and /m/gone not,
    // "/m/gone/../../x" becomes "/x", which lies outside /m.
    return QDir::cleanPath(resolved + "/" + missing.join('/'));
}

// Stops at the first hit. Hidden files and broken links count as files, and linked folders are not
// entered.
bool holds_no_file(const QString &folder)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    return !files.hasNext();
}

} // namespace

QStringList record_paths(const QByteArray &record)
{
    QStringList paths;
    for (const QString &row : lines_of(record)) {
        const QString path = first_csv_field(row);
        // An empty path, joined to the module directory in installed_files, would name that
        // directory itself.
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

QString metadata_name(const QByteArray &metadata)
{
    const QList<QByteArray> lines = split_lines(metadata);
    if (lines.size() < 2)
        throw Error(QStringLiteral("The metadata has fewer than two lines."));
    // Goes by position, not by the key: "Name: tarn-demo" splits at the colon, and the last part,
    // trimmed, is "tarn-demo".
    const QByteArray name = lines.at(1).split(':').last().trimmed();
    // A nameless entry would look like a package removed by hand at every check.
    if (name.isEmpty())
        throw Error(QStringLiteral("The metadata's second line names no package."));
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(name.constData(), name.size(), &state);
    // remainingChars catches a name that breaks off in the middle of a multi-byte character, which
    // invalidChars alone may not count.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw Error(QStringLiteral("The package name is not UTF-8."));
    return text;
}

// The name order matters to match_metadata, which keeps the last of several matches.
QStringList metadata_entries(const QString &module_dir)
{
    const QDir dir(module_dir);
    QStringList entries;
    for (const QString &name : dir.entryList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
        if (name.endsWith(QLatin1String("dist-info")) || name.endsWith(QLatin1String("egg-info")))
            entries << dir.filePath(name);
    }
    return entries;
}

QString match_metadata(const QString &package, const QStringList &entries)
{
    // "Tarn-Demo" becomes "tarn_demo-", which fits "tarn_demo-1.2.dist-info". The closing hyphen
    // keeps "tarn" from matching "tarn_demo-1.2.dist-info".
    const QString key = QString(package).replace('-', '_').toLower() + "-";
    QString match;
    for (const QString &entry : entries) {
        if (QFileInfo(entry).fileName().toLower().startsWith(key))
            match = entry;
    }
    return match;
}

bool lies_inside(const QString &module_dir, const QString &path)
{
    const QString root = QFileInfo(module_dir).canonicalFilePath();
    const QString resolved = resolved_path(path);
    // The added slash keeps "/data/mods2" from counting as inside "/data/mods", and the module
    // directory from counting as inside itself. When the module directory does not exist, root is
    // empty and nothing counts as inside.
    return !root.isEmpty() && !resolved.isEmpty() && resolved.startsWith(root + "/");
}

// The paths are joined but not checked: an absolute path or one with "..” stays in the answer, and
// remove_files sorts it out.
QStringList installed_files(const QString &module_dir, const QString &entry)
{
    QStringList paths;
    if (entry.endsWith(QLatin1String("dist-info"))) {
        const QByteArray record = read_file(QDir(entry).filePath(QStringLiteral("RECORD")));
        for (const QString &relative : record_paths(record))
            paths << QDir(module_dir).filePath(relative);
    } else {
        const QString list = QDir(entry).filePath(QStringLiteral("installed-files.txt"));
        for (const QString &line : lines_of(read_file(list))) {
            const QString relative = line.trimmed();
            // A line "../tarn/x.py" starts from the entry folder and so leads to "tarn/x.py" in
            // the module directory.
            if (!relative.isEmpty())
                paths << QDir(entry).filePath(relative);
        }
    }
    return paths;
}

void remove_files(const QString &module_dir, const QStringList &paths)
{
    for (const QString &path : paths) {
        // The check follows links, so a link inside the module directory whose target exists
        // outside it is left in place too.
        if (!lies_inside(module_dir, path)) {
            LOG_WARNING("Not removing a path outside the module directory: " + path);
            continue;
        }
        QFile file(path);
        if (!file.remove())
            LOG_ERROR("Unable to remove: " + path + "\n" + file.errorString());
    }
}

void remove_tree_inside(const QString &module_dir, const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder elsewhere in the module directory would pass
    // the other two tests.
    if (!info.isDir() || info.isSymLink() || !lies_inside(module_dir, path))
        return;
    QDir(path).removeRecursively();
}

void remove_package_files(const QString &module_dir, const QString &package, const QString &entry)
{
    // Comes first because the list lies within the entry that the next step deletes. An unreadable
    // list throws here, before anything is deleted.
    remove_files(module_dir, installed_files(module_dir, entry));
    remove_tree_inside(module_dir, entry);
    // The name comes from the package's metadata: "." or ".." must not reach
    // the module directory or the data folder above it, which the containment
    // rule of remove_tree_inside guarantees.
    remove_tree_inside(module_dir, QDir(module_dir).filePath(package));
    // For a package "Tarn" whose folder is "tarn". When both spellings are the same, the folder is
    // already gone and the call does nothing.
    remove_tree_inside(module_dir, QDir(module_dir).filePath(package.toLower()));
}

void clean_module_dir(const QString &module_dir)
{
    const QDir dir(module_dir);
    // The list is complete before the first deletion, so removing folders inside the loop does not
    // disturb it.
    for (const QString &name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString folder = dir.filePath(name);
        if (holds_no_file(folder))
            remove_tree_inside(module_dir, folder);
    }
    remove_tree_inside(module_dir, dir.filePath(QStringLiteral("bin")));
}

QStringList merge_installed(const QString &staging, const QString &module_dir)
{
    // Folders that every package adds to: command scripts and the compiled
    // top-level modules.
    static const QStringList SHARED_FOLDERS{QStringLiteral("bin"), QStringLiteral("__pycache__")};
    QStringList left_out;
    const QDir target(module_dir);
    for (const QFileInfo &entry :
         QDir(staging).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString destination = target.filePath(entry.fileName());
        const QFileInfo existing(destination);
        // exists() is false for a broken link, so isSymLink() is asked as well: such a link still
        // occupies the name.
        if (!existing.exists() && !existing.isSymLink()) {
            if (!QDir().rename(entry.filePath(), destination))
                left_out << entry.fileName();
            continue;
        }
        // A linked folder at the destination is left out, so no file is moved through a link to
        // another place.
        if (SHARED_FOLDERS.contains(entry.fileName()) && entry.isDir() && existing.isDir() &&
            !existing.isSymLink()) {
            for (const QFileInfo &script :
                 QDir(entry.filePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
                const QString placed = QDir(destination).filePath(script.fileName());
                // The rename does not replace an existing file, so an earlier file of the same
                // name goes first. Within these shared folders the newer file wins, unlike for
                // other entries.
                QFile::remove(placed);
                if (!QDir().rename(script.filePath(), placed))
                    left_out << entry.fileName() + "/" + script.fileName();
            }
            continue;
        }
        left_out << entry.fileName();
    }
    return left_out;
}

// One matching phrase anywhere in the raw output is enough. The phrases are English and case
// counts.
bool pip_was_offline(const QByteArray &output)
{
    static const char *const OFFLINE_SIGNS[] = {
        "Failed to establish a new connection",
        "Temporary failure in name resolution",
        "Name or service not known",
        "Network is unreachable",
        "ConnectTimeoutError",
        "ProxyError",
    };
    return std::any_of(std::begin(OFFLINE_SIGNS), std::end(OFFLINE_SIGNS),
                       [&output](const char *sign) { return output.contains(sign); });
}

} // namespace tarn
