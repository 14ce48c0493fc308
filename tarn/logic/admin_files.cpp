/*
 * Finds the settings and session files, creating a missing one in the data directory. A file
 * beside the program wins just by existing. A path comes back even when creation failed, so
 * callers must cope with an absent file.
 */
#include "logic/admin_files.h"

#include "i18n.h"
#include "log.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarn {

namespace {

QString executable_dir()
{
    QDir dir(QCoreApplication::applicationDirPath());
#ifdef Q_OS_MACOS
    // Inside an application bundle (Tarn.app/Contents/MacOS), the folder
    // that holds the bundle.
    if (dir.path().endsWith(QLatin1String(".app/Contents/MacOS"))) {
        // Up through MacOS, Contents and the .app folder: /Applications/Tarn.app/Contents/MacOS
        // ends at /Applications.
        dir.cdUp();
        dir.cdUp();
        dir.cdUp();
    }
#endif
    return dir.path();
}

} // namespace

QString get_admin_file_path(const QString &filename)
{
    const QString beside_program = QDir(executable_dir()).filePath(filename);
    if (QFileInfo::exists(beside_program))
        return beside_program;
    const QString path = QDir(data_locations().data_dir).filePath(filename);
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // mkpath() runs first because open() creates no folders; write() must report both bytes of
        // "{}".
        if (QDir().mkpath(data_locations().data_dir) && file.open(QIODevice::WriteOnly) &&
            file.write("{}") == 2) {
            LOG_DEBUG(format(QStringLiteral("Creating admin file: {}"), {path}));
        } else {
            LOG_ERROR(format(QStringLiteral("Unable to create admin file: {}"), {path}));
        }
    }
    return path;
}

QString get_session_path()
{
    return get_admin_file_path(QStringLiteral("session.json"));
}

QString get_settings_path()
{
    return get_admin_file_path(QStringLiteral("settings.json"));
}

} // namespace tarn
