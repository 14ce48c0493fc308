#pragma once

#include <QString>
#include <QStringList>

namespace tarn {

// The files of packages that pip installed into a module directory. Nothing
// outside the module directory is ever deleted: every path is resolved,
// symbolic links included, before it is removed.

// The metadata entries ("...dist-info", "...egg-info") directly inside the
// module directory, in name order.
QStringList metadata_entries(const QString &module_dir);

// The metadata entry of a package name: hyphens read as underscores, case
// ignored, the last match in listing order; empty when none matches.
QString match_metadata(const QString &package, const QStringList &entries);

// The first column of each row of a RECORD file's content.
QStringList record_paths(const QByteArray &record);

// The package name on the second line of METADATA or PKG-INFO content
// ("Name: tarn-demo"). Throws Error when there is no second line or the name
// is not UTF-8.
QString metadata_name(const QByteArray &metadata);

// True when `path` resolves to a place strictly inside `module_dir`; a path
// that does not exist (any more) counts by where it would lead.
bool lies_inside(const QString &module_dir, const QString &path);

// The paths listed in a dist-info entry's RECORD (first column, relative to the
// module directory) or an egg-info entry's installed-files.txt (relative to the
// entry). Throws Error when the list cannot be read.
QStringList installed_files(const QString &module_dir, const QString &entry);

// Deletes the listed files that lie inside the module directory; a file that
// cannot be deleted is logged and skipped.
void remove_files(const QString &module_dir, const QStringList &paths);

// Deletes a folder tree when it lies inside the module directory and is not
// itself a symbolic link; anything else is left alone.
void remove_tree_inside(const QString &module_dir, const QString &path);

// Removes one package: its listed files, its metadata entry and the folders
// named after it. Throws Error when its file list cannot be read.
void remove_package_files(const QString &module_dir, const QString &package, const QString &entry);

// After removals: deletes the folders directly inside the module directory
// that hold no file at any depth, and the "bin" folder of command scripts.
void clean_module_dir(const QString &module_dir);

// Moves what pip installed into the empty folder `staging` into the module
// directory. An entry the module directory already has stays as it is, as
// pip leaves it; only the folders that every package adds to ("bin" of
// command scripts, "__pycache__") take the new files beside the earlier
// packages' ones. Answers the entries left out.
QStringList merge_installed(const QString &staging, const QString &module_dir);

// Whether pip's output tells that it could not reach its package index.
bool pip_was_offline(const QByteArray &output);

} // namespace tarn
