#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tarn {

// What the administration dialog shows and hands back.
struct AdminSettings
{
    QString envars; // one "NAME=VALUE" line per variable
    bool minify = false;
    QString microbit_runtime;
    QString packages;      // one package name per line
    QString package_index; // where libraries for the board are downloaded from
    QString firmware_page; // where the board's firmware images are published
    // What the two above are when no setting names another, shown beside them.
    QString default_package_index;
    QString default_firmware_page;
};

// The names of the packages in the module directory, from their metadata,
// sorted by code point. Entries whose metadata cannot be read are logged and
// left out.
QStringList installed_packages();

// The (name, value) pairs of "NAME=VALUE" lines; lines without "=" are skipped.
std::vector<std::pair<QString, QString>> extract_envars(const QString &text);

} // namespace tarn
