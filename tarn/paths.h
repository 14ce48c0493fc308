#pragma once

#include <QString>

namespace tarn {

// Where this user's data lives, per platform convention for the application
// "tarn" of the author "python".
struct DataLocations
{
    QString home_directory;
    QString data_dir;   // DATA_DIR
    QString module_dir; // MODULE_DIR, DATA_DIR/site-packages
    QString log_dir;    // LOG_DIR
    QString log_file;   // LOG_FILE, LOG_DIR/tarn.log

    // Worked out from the environment of this process.
    static DataLocations from_environment();
};

inline constexpr char WORKSPACE_NAME[] = "tarn_code";

// The locations in use, set once at start-up (tests may set their own).
const DataLocations &data_locations();
void set_data_locations(const DataLocations &locations);

} // namespace tarn
