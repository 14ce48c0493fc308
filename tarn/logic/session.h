#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tarn {

// The content of "session.json". Members absent from the file, or of the
// wrong type, stay unset and are not applied.
struct Session
{
    struct Geometry
    {
        std::optional<int> x, y, w, h;
    };

    std::optional<QString> theme;
    std::optional<QString> mode;
    std::optional<QStringList> paths;
    std::optional<std::vector<std::pair<QString, QString>>> envars;
    std::optional<bool> minify;
    std::optional<QString> microbit_runtime;
    std::optional<QString> package_index;
    std::optional<QString> firmware_page;
    std::optional<int> zoom_level;
    std::optional<Geometry> window;
};

// Parses the session file's bytes; no value when they are not a JSON object.
// Unusable members are dropped with a log line naming them.
std::optional<Session> parse_session(const QByteArray &bytes);

// The file's text: two-blank indentation, non-ASCII as \u escapes, the
// platform's line ends and no line end after the closing brace.
QByteArray session_json(const Session &session);

// Replaces `path`'s content so that a crash leaves the old file or the new
// one, never half of one. Throws tarn::Error on failure.
void write_file_atomically(const QString &path, const QByteArray &content);

} // namespace tarn
