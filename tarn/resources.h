#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tarn {

// The installed data: images, css, fonts and the default workspace assets,
// found relative to the executable (bin/../share/tarn/resources).
QString resource_dir();
QString locale_dir();

// The path of resource `name` in `resource_dir` ("images/" by default).
QString path(const QString &name, const QString &resource_dir = QStringLiteral("images/"));

// Images by name; a name without extension is completed by the image loader.
// A missing image gives an empty icon or pixmap, never an error.
QIcon load_icon(const QString &name);
QPixmap load_pixmap(const QString &name);
// An image in the colours that suit a look: the dark looks ("night",
// "contrast") take the light copy in images/light where there is one.
QIcon load_theme_icon(const QString &name, const QString &theme);

// Throws tarn::Error when the file is missing or unreadable.
QString load_stylesheet(const QString &name);
QByteArray load_font_data(const QString &name);

// Registers the "images" and "css" file search prefixes.
void register_search_paths();

} // namespace tarn
