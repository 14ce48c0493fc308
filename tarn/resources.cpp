/*
 * Finds the installed data relative to the executable and loads images, style sheets and fonts
 * from it. Names become file paths through path(), and images also go through a search for a
 * fitting extension. A missing image gives an empty result, while a style sheet or font that
 * cannot be opened throws. Icons are kept for the life of the process; pixmaps, style sheets and
 * fonts are read again on each call.
 */
#include "resources.h"

#include "error.h"
#include "i18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

namespace tarn {

namespace {

// The executable's folder; works before the application object exists,
// since translations and style sheets are read before it is created.
QString executable_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // This is a symbolic link, so it must be resolved first; its own folder would be /proc/self.
    // Without it, the current directory stands in.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).path();
    return QDir::currentPath();
}

QString installed_dir(const char *relative)
{
    const QString exe_dir = executable_dir();
    // Cleaning folds the "..": /opt/bin with ../share/tarn/resources gives
    // /opt/share/tarn/resources.
    return QDir::cleanPath(QDir(exe_dir).filePath(QString::fromUtf8(relative)));
}

QByteArray read_resource(const QString &file_path)
{
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(format(_("Could not read {}: {}"), {file_path, file.errorString()}));
    return file.readAll();
}

// The file of an image: the name as given, else with the first extension
// the image loader supports that exists.
QString image_file(const QString &name)
{
    const QString base = path(name);
    // A folder does not count: "light" names one under images, so the search goes on to light.svg.
    if (QFileInfo(base).isFile())
        return base;
    // These two come first, so a.svg wins over a.png, and both win over the loader's other
    // formats.
    for (const char *extension : {"svg", "png"}) {
        const QString candidate = base + QLatin1Char('.') + QLatin1String(extension);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString candidate = base + QLatin1Char('.') + QString::fromLatin1(format);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

QString resource_dir()
{
    return installed_dir(TARN_RELATIVE_DATA_DIR "/resources");
}

QString locale_dir()
{
    return installed_dir(TARN_RELATIVE_LOCALE_DIR);
}

QString path(const QString &name, const QString &resource_dir_name)
{
    // The folder and name are simply joined, so the folder needs its trailing slash. An empty name
    // gives the folder itself.
    return QDir(resource_dir()).filePath(resource_dir_name + name);
}

QIcon load_icon(const QString &name)
{
    // Tabs and bars ask for the same few images again and again.
    static QHash<QString, QIcon> loaded;
    auto found = loaded.constFind(name);
    if (found == loaded.constEnd()) {
        const QString file = image_file(name);
        // A miss is stored too, as an empty icon, so a file added later is not noticed.
        found = loaded.insert(name, file.isEmpty() ? QIcon() : QIcon(file));
    }
    return *found;
}

QIcon load_theme_icon(const QString &name, const QString &theme)
{
    if (theme == QLatin1String("night") || theme == QLatin1String("contrast")) {
        // The "light/" prefix is part of the cache key, so both copies of an icon can be cached
        // side by side.
        const QIcon light = load_icon(QStringLiteral("light/") + name);
        if (!light.isNull())
            return light;
    }
    return load_icon(name);
}

QPixmap load_pixmap(const QString &name)
{
    const QString file = image_file(name);
    return file.isEmpty() ? QPixmap() : QPixmap(file);
}

QString load_stylesheet(const QString &name)
{
    return QString::fromUtf8(read_resource(path(name, QStringLiteral("css/"))));
}

QByteArray load_font_data(const QString &name)
{
    return read_resource(path(name, QStringLiteral("fonts/")));
}

void register_search_paths()
{
    // Replaces the prefix's earlier list, so calling this again adds no duplicates.
    QDir::setSearchPaths(QStringLiteral("images"), {path(QString())});
    QDir::setSearchPaths(QStringLiteral("css"), {path(QString(), QStringLiteral("css/"))});
}

} // namespace tarn
