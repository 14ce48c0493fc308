#include "logic/package_files.h"

#include "error.h"
#include "log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

namespace tarn {

namespace {

// The first field of one CSV row; a quoted field may hold commas and doubled
// quotes.
QString first_csv_field(const QString &row)
{
    if (!row.startsWith('"'))
        return row.section(',', 0, 0);
    QString field;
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

QStringList lines_of(const QByteArray &content)
{
    QStringList lines;
    for (QString line : QString::fromUtf8(content).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
    }
    return lines;
}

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
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

QString metadata_name(const QByteArray &metadata)
{
    const QList<QByteArray> lines = metadata.split('\n');
    if (lines.size() < 2)
        throw Error(QStringLiteral("The metadata has fewer than two lines."));
    const QByteArray name = lines.at(1).split(':').last().trimmed();
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(name.constData(), name.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw Error(QStringLiteral("The package name is not UTF-8."));
    return text;
}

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
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !root.isEmpty() && !resolved.isEmpty() && resolved.startsWith(root + "/");
}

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
            if (!relative.isEmpty())
                paths << QDir(entry).filePath(relative);
        }
    }
    return paths;
}

void remove_files(const QString &module_dir, const QStringList &paths)
{
    for (const QString &path : paths) {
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
    if (!info.isDir() || info.isSymLink() || !lies_inside(module_dir, path))
        return;
    QDir(path).removeRecursively();
}

void remove_package_files(const QString &module_dir, const QString &package, const QString &entry)
{
    remove_files(module_dir, installed_files(module_dir, entry));
    remove_tree_inside(module_dir, entry);
    // The name comes from the package's metadata: "." or ".." must not reach
    // the module directory or the data folder above it, which the containment
    // rule of remove_tree_inside guarantees.
    remove_tree_inside(module_dir, QDir(module_dir).filePath(package));
    remove_tree_inside(module_dir, QDir(module_dir).filePath(package.toLower()));
}

void clean_module_dir(const QString &module_dir)
{
    const QDir dir(module_dir);
    for (const QString &name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString folder = dir.filePath(name);
        if (holds_no_file(folder))
            remove_tree_inside(module_dir, folder);
    }
    remove_tree_inside(module_dir, dir.filePath(QStringLiteral("bin")));
}

} // namespace tarn
