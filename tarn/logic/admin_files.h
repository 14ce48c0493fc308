#pragma once

#include <QString>

namespace tarn {

// "settings.json" and "session.json": beside the program when an
// administrator put one there, else in DATA_DIR (created as "{}").
// Looked up afresh on every call.
QString get_admin_file_path(const QString &filename);
QString get_session_path();
QString get_settings_path();

} // namespace tarn
