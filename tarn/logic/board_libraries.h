#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>

namespace tarn {

// The micropython-lib index that mip uses.
constexpr char DEFAULT_PACKAGE_INDEX[] = "https://micropython.org/pi/v2";

// The package installer a board's MicroPython ships: upip up to 1.19, mip
// from 1.20 on.
enum class Installer
{
    Upip,
    Mip,
    None
};

// The command that prints which installer the board has, and its answer.
QString installer_probe_command();
Installer parse_installer(const QByteArray &printed);

// The name the mip index knows a library by: old upip names of the default
// list differ.
QString mip_name(const QString &library);

// The commands that install one library with the board's installer.
QStringList install_commands(Installer installer, const QString &library);

// Whether an install that printed `printed` without error output failed: the
// printed word "Error", and for mip also a missing closing "Done".
bool install_failed(Installer installer, const QByteArray &printed);

// A package of the micropython-lib index, as its JSON description lists it:
// the files to place below /lib (path, short SHA-256 hash) and its
// dependencies' names.
struct IndexPackage
{
    QString version;
    QVector<std::pair<QString, QString>> files;
    QStringList dependencies;
};

// Reads a package description of the index. Throws ParseError when it is no
// such description, or when a file path could leave /lib or a hash is not a
// short hex hash.
IndexPackage parse_index_package(const QByteArray &json);

// Whether `path` names a file below a folder when appended to it: relative,
// only "/" as separator, no empty, "." or ".." parts, no control characters.
bool is_safe_library_path(const QString &path);

// The addresses of a package's description and of one of its files.
QString index_package_url(const QString &index, const QString &library);
QString index_file_url(const QString &index, const QString &hash);

// Whether `content` is the file the index's short `hash` names.
bool matches_index_hash(const QByteArray &content, const QString &hash);

} // namespace tarn
