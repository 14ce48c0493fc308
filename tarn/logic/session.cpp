/*
 * Converts between the bytes of the session file and a Session, and replaces files in one step,
 * for recovery copies as well. parse_session() checks each known member by itself, so a bad one is
 * logged through ignored() and stays unset while the others still load. session_json() writes only
 * the members that are set, and ordered_json keeps them in the order of its statements. Members
 * that parse_session() does not know are not carried in Session, so reading and writing back drops
 * them.
 */
#include "logic/session.h"

#include "error.h"
#include "i18n.h"
#include "log.h"

#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace tarn {

namespace {

using Json = nlohmann::ordered_json;

// The caller must have checked is_string(): get() throws on another type.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

void ignored(const char *member)
{
    LOG_WARNING(
        format(QStringLiteral("Ignoring session member \"{}\": wrong type or out of range."),
               {QString::fromLatin1(member)}));
}

// Refuses 3.0, which JSON parsing stores as a floating-point number, and 2147483648, which is one
// past the largest int.
std::optional<int> whole_number(const Json &value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    const auto number = value.get<long long>();
    if (number < INT_MIN || number > INT_MAX)
        return std::nullopt;
    return int(number);
}

} // namespace

std::optional<Session> parse_session(const QByteArray &bytes)
{
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    Session session;
    // `json` is const, and looking up an absent key with [] is undefined there, so contains()
    // guards each lookup.
    if (json.contains("theme")) {
        if (json["theme"].is_string())
            session.theme = text(json["theme"]);
        else
            ignored("theme");
    }
    if (json.contains("mode")) {
        if (json["mode"].is_string())
            session.mode = text(json["mode"]);
        else
            ignored("mode");
    }
    if (json.contains("paths")) {
        const Json &paths = json["paths"];
        // All or nothing: one entry that is not a string drops the whole list. An empty array
        // passes and gives a list that is set but empty, unlike an absent member.
        if (paths.is_array() && std::all_of(paths.begin(), paths.end(),
                                            [](const Json &path) { return path.is_string(); })) {
            QStringList list;
            for (const Json &path : paths)
                list << text(path);
            session.paths = list;
        } else {
            ignored("paths");
        }
    }
    if (json.contains("envars")) {
        const Json &envars = json["envars"];
        // The size is tested before the elements, because indexing past the end of a const array
        // is undefined.
        const auto is_pair = [](const Json &pair) {
            return pair.is_array() && pair.size() == 2 && pair[0].is_string() &&
                   pair[1].is_string();
        };
        if (envars.is_array() && std::all_of(envars.begin(), envars.end(), is_pair)) {
            std::vector<std::pair<QString, QString>> pairs;
            for (const Json &pair : envars)
                pairs.emplace_back(text(pair[0]), text(pair[1]));
            session.envars = pairs;
        } else {
            ignored("envars");
        }
    }
    if (json.contains("minify")) {
        if (json["minify"].is_boolean())
            session.minify = json["minify"].get<bool>();
        else
            ignored("minify");
    }
    if (json.contains("microbit_runtime")) {
        if (json["microbit_runtime"].is_string())
            session.microbit_runtime = text(json["microbit_runtime"]);
        else
            ignored("microbit_runtime");
    }
    // Pairs each key with a pointer to its Session field, so both members share one check.
    for (const auto &[key, field] : {std::pair{"package_index", &Session::package_index},
                                     std::pair{"firmware_page", &Session::firmware_page}}) {
        if (!json.contains(key))
            continue;
        if (json[key].is_string())
            session.*field = text(json[key]);
        else
            ignored(key);
    }
    if (json.contains("zoom_level")) {
        const std::optional<int> zoom = whole_number(json["zoom_level"]);
        // Zoom level 7 or -1 is logged and left unset, not clamped to the nearest end.
        if (zoom && *zoom >= 0 && *zoom <= 6)
            session.zoom_level = zoom;
        else
            ignored("zoom_level");
    }
    if (json.contains("window")) {
        const Json &window = json["window"];
        if (window.is_object()) {
            Session::Geometry geometry;
            // The pointers lead into the local `geometry`, so each of the four values is set or
            // left out by itself; negative ones are accepted.
            for (const auto &[key, field] :
                 {std::pair{"x", &geometry.x}, std::pair{"y", &geometry.y},
                  std::pair{"w", &geometry.w}, std::pair{"h", &geometry.h}}) {
                if (!window.contains(key))
                    continue;
                *field = whole_number(window[key]);
                if (!*field)
                    ignored(key);
            }
            // Set even when none of the four was usable: an empty object gives a window with four
            // unset values, written back as an empty object.
            session.window = geometry;
        } else {
            ignored("window");
        }
    }
    return session;
}

QByteArray session_json(const Session &session)
{
    // Starts as an object because a default Json is null: a session with nothing set must give
    // "{}", which parse_session() accepts, not "null".
    Json json = Json::object();
    if (session.theme)
        json["theme"] = session.theme->toStdString();
    if (session.mode)
        json["mode"] = session.mode->toStdString();
    if (session.paths) {
        // Made an array up front, so an empty list is written as [] and reads back as set. For
        // "envars" below it also makes push_back add a two-element array; on an object the same
        // call would insert a key.
        json["paths"] = Json::array();
        for (const QString &path : *session.paths)
            json["paths"].push_back(path.toStdString());
    }
    if (session.envars) {
        json["envars"] = Json::array();
        for (const auto &[name, value] : *session.envars)
            json["envars"].push_back({name.toStdString(), value.toStdString()});
    }
    if (session.minify)
        json["minify"] = *session.minify;
    if (session.microbit_runtime)
        json["microbit_runtime"] = session.microbit_runtime->toStdString();
    if (session.package_index)
        json["package_index"] = session.package_index->toStdString();
    if (session.firmware_page)
        json["firmware_page"] = session.firmware_page->toStdString();
    if (session.zoom_level)
        json["zoom_level"] = *session.zoom_level;
    if (session.window) {
        Json window = Json::object();
        for (const auto &[key, field] :
             {std::pair{"x", session.window->x}, std::pair{"y", session.window->y},
              std::pair{"w", session.window->w}, std::pair{"h", session.window->h}})
            if (field)
                window[key] = *field;
        json["window"] = window;
    }
    QByteArray bytes =
        QByteArray::fromStdString(json.dump(2, ' ', true, Json::error_handler_t::replace));
#ifdef Q_OS_WIN
    // Line feeds inside strings are already escaped, so only the layout's own line ends change.
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

void write_file_atomically(const QString &path, const QByteArray &content)
{
    // QSaveFile writes to a temporary file and puts it in place of `path` at commit(); leaving the
    // function without a commit discards it. The folder must exist already, which is why
    // Recovery::write() creates it first.
    QSaveFile file(path);
    // The order matters: a failed open or a short write skips commit(), so the old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Error(format(_("Could not write {}: {}"), {path, file.errorString()}));
}

} // namespace tarn
