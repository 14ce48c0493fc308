/*
 * Works out where this user's data and logs live on the platform and keeps one copy for the whole
 * process. The environment is read once, on the first call of either the getter or the setter, so
 * later changes to it have no effect. Setting new locations overwrites that same object, so
 * references handed out earlier stay valid and show the new values.
 */
#include "paths.h"

#include <QDir>
#include <QStandardPaths>

namespace tarn {

namespace {

DataLocations &current_locations()
{
    static DataLocations locations = DataLocations::from_environment();
    return locations;
}

QString environment_folder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // A variable set to an empty string counts as unset and takes the fallback.
    return value.isEmpty() ? fallback : value;
}

} // namespace

DataLocations DataLocations::from_environment()
{
    DataLocations locations;
    locations.home_directory = QDir::homePath();
    const QDir home(locations.home_directory);
#if defined(Q_OS_WIN)
    const QString local_app_data =
        environment_folder("LOCALAPPDATA", home.filePath(QStringLiteral("AppData/Local")));
    locations.data_dir = QDir(local_app_data).filePath(QStringLiteral("python/tarn"));
    locations.log_dir = QDir(locations.data_dir).filePath(QStringLiteral("Logs"));
#elif defined(Q_OS_MACOS)
    locations.data_dir = home.filePath(QStringLiteral("Library/Application Support/tarn"));
    locations.log_dir = home.filePath(QStringLiteral("Library/Logs/tarn"));
#else
    const QString data_home =
        environment_folder("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")));
    const QString cache_home =
        environment_folder("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")));
    locations.data_dir = QDir(data_home).filePath(QStringLiteral("tarn"));
    locations.log_dir = QDir(cache_home).filePath(QStringLiteral("tarn/log"));
#endif
    // Cleaned before module_dir and log_file are built from them: a data home of /a/../b gives
    // /b/tarn and /b/tarn/site-packages.
    locations.data_dir = QDir::cleanPath(locations.data_dir);
    locations.log_dir = QDir::cleanPath(locations.log_dir);
    locations.module_dir = QDir(locations.data_dir).filePath(QStringLiteral("site-packages"));
    locations.log_file = QDir(locations.log_dir).filePath(QStringLiteral("tarn.log"));
    return locations;
}

const DataLocations &data_locations()
{
    return current_locations();
}

void set_data_locations(const DataLocations &locations)
{
    current_locations() = locations;
}

} // namespace tarn
